#pragma once
// What the window remembers between runs: the zoom, whether tones are muted,
// whether the inspector shows, where each form's window was, and the form
// files opened last.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tabulon::desktop {

class Settings {
public:
    static constexpr int kDefaultZoom = 100;
    static constexpr int kRecentForms = 8;

    // The program's settings, read on first use. A damaged file (one that
    // cannot be parsed, or that holds a value the window never writes) is
    // cleared: the defaults apply, with one warning on standard error.
    static Settings& current();
    // Reads the file again, as at the start of a run.
    static void reload();

    int zoom() const { return m_zoom; }
    // Whether a zoom was ever chosen (and remembered); until then a window
    // opens at the largest zoom up to 100 % that fits its screen.
    bool zoomChosen() const { return m_zoomChosen; }
    bool muted() const { return m_muted; }
    bool inspectorShown() const { return m_inspector; }
    // The geometry saved for the window titled `window`; empty when none is.
    QByteArray geometry(const QString& window) const;
    // The form files opened last, the latest first (File > Recent).
    const QStringList& recentForms() const { return m_recent; }

    void setZoom(int percent);
    void setMuted(bool muted);
    void setInspectorShown(bool shown);
    void setGeometry(const QString& window, const QByteArray& geometry);
    // Puts an opened form file (an absolute path) first, once.
    void addRecentForm(const QString& path);

private:
    void read();

    int m_zoom = kDefaultZoom;
    bool m_zoomChosen = false;
    bool m_muted = false;
    bool m_inspector = false;
    QStringList m_recent;
};

}  // namespace tabulon::desktop
