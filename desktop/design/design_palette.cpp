/*
 * Offers the object kinds and the samples as rows of a list, and turns a click, a drag or an
 * activation into the name of a kind. paletteEntries builds the rows, and the dock stores each
 * row's kind under Qt::UserRole. The signals and the drag data both read it from there, so
 * whichever way a row is used, the same kind is named. Nothing here touches the document: the dock
 * only tells which kind was chosen.
 */
#include "desktop/design/design_palette.h"

#include <QKeyEvent>
#include <QMimeData>

#include "desktop/design/design_view.h"
#include "form/sample_table.h"

namespace tabulon::desktop {

namespace {

// The palette's list: each entry drags as the kind it inserts.
class PaletteList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QStringList mimeTypes() const override { return {QString::fromLatin1(kPaletteMime)}; }
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
        auto* data = new QMimeData;
        // Only the kind travels, as UTF-8 bytes; DesignView::dropEvent decodes them the same way,
        // so the two must change together.
        if (!items.isEmpty()) data->setData(kPaletteMime, items.front()->data(Qt::UserRole).toString().toUtf8());
        return data;
    }
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
            // Enter is turned into an activation here, and the return keeps the base class from
            // handling the key as well, which could activate the row twice.
            emit itemActivated(currentItem());
            return;
        }
        QListWidget::keyPressEvent(event);
    }
};

}  // namespace

std::vector<PaletteEntry> paletteEntries() {
    std::vector<PaletteEntry> out = {
        {QObject::tr("Box"), "box", QObject::tr("A box: a filled, framed area that may hold other objects")},
        {QObject::tr("Text"), "text", QObject::tr("A text: words shown on the form")},
        {QObject::tr("Field"), "field", QObject::tr("A field: a line to type into, or a column of a table")},
        {QObject::tr("List"), "list", QObject::tr("A list of items to pick from")},
        {QObject::tr("Button"), "button", QObject::tr("A button with a label, pressed for its pushButton method")},
        {QObject::tr("Group"), "group", QObject::tr("A group: objects kept together, with no look of its own")},
    };
    for (const Sample& s : samples())
        out.push_back({QString::fromUtf8(s.entry.name), QString::fromUtf8(s.kind.data(), static_cast<qsizetype>(s.kind.size())),
                       QString::fromUtf8(s.entry.usage)});
    return out;
}

DesignPalette::DesignPalette(QWidget* parent) : QDockWidget(tr("Palette"), parent), m_list(new PaletteList) {
    setObjectName(QStringLiteral("designPalette"));
    m_list->setAccessibleName(tr("Palette"));
    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const PaletteEntry& e : paletteEntries()) {
        auto* item = new QListWidgetItem(e.text, m_list);
        item->setData(Qt::UserRole, e.kind);
        item->setToolTip(e.tip);
        // The tip is stored a second time for screen readers, since a tooltip needs the mouse to
        // appear.
        item->setData(Qt::AccessibleDescriptionRole, e.tip);
    }
    setWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit armed(item->data(Qt::UserRole).toString()); });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit inserted(item->data(Qt::UserRole).toString()); });
}

}  // namespace tabulon::desktop
