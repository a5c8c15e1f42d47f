#pragma once
// Design mode's palette: a dock of every kind of object a form file makes and
// every sample of the table of samples, each with its catalogue text as its
// tooltip. A click on an entry arms it (the next click on the form inserts
// one there), a drag drops one where it is let go, and Enter or a double
// click inserts one beside the selection, so the keys reach it too.

#include <QDockWidget>
#include <QListWidget>
#include <QString>
#include <vector>

namespace tabulon::desktop {

// One entry of the palette and of the Insert menu: what it shows, the kind
// an insert names and the tooltip.
struct PaletteEntry {
    QString text, kind, tip;
};
// The object kinds first, then the samples in catalogue order.
std::vector<PaletteEntry> paletteEntries();

class DesignPalette : public QDockWidget {
    Q_OBJECT
public:
    explicit DesignPalette(QWidget* parent = nullptr);
    QListWidget& list() { return *m_list; }

signals:
    // An entry was clicked: the next click on the form inserts it.
    void armed(const QString& kind);
    // Enter or a double click: one is inserted beside the selection.
    void inserted(const QString& kind);

private:
    QListWidget* m_list;
};

}  // namespace tabulon::desktop
