#include "desktop/settings/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cstdio>

namespace tabulon::desktop {

namespace {

constexpr const char* kZoomKey = "view/zoom";
constexpr const char* kMutedKey = "sound/muted";
constexpr const char* kInspectorKey = "view/inspector";
constexpr const char* kGeometryGroup = "geometry";
constexpr const char* kRecentKey = "files/recent";
constexpr int kMinZoom = 25, kMaxZoom = 800;

QString geometryKey(const QString& window) { return QString("%1/%2").arg(kGeometryGroup, window); }

// A stored flag as QSettings reads it back from the file: "true" or "false".
bool readFlag(const QSettings& s, const char* key, bool fallback, bool& damaged) {
    if (!s.contains(key)) return fallback;
    const QString v = s.value(key).toString();
    if (v == "true" || v == "false") return v == "true";
    damaged = true;
    return fallback;
}

// Whether a settings file reads as the text the window writes: lines of
// printable UTF-8, each a [group], a key=value or blank. QSettings makes keys
// of whatever it is given, so random bytes would otherwise pass as settings.
bool looksWritten(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return true;  // none yet, or unreadable: QSettings says so
    const QByteArray bytes = f.readAll();
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) return false;  // not UTF-8
    for (const QString& line : text.split('\n')) {
        const QString l = line.trimmed();
        for (const QChar c : l)
            if (c.category() == QChar::Other_Control) return false;
        if (!l.isEmpty() && !(l.startsWith('[') && l.endsWith(']')) && !l.contains('=')) return false;
    }
    return true;
}

}  // namespace

Settings& Settings::current() {
    static Settings settings = [] {
        Settings s;
        s.read();
        return s;
    }();
    return settings;
}

void Settings::reload() { current().read(); }

void Settings::read() {
    *this = Settings();
    QSettings s;
    s.sync();
    bool damaged = s.status() != QSettings::NoError || !looksWritten(s.fileName());
    // A file with something in it but no key QSettings can read is damaged too.
    const QFileInfo file(s.fileName());
    if (s.allKeys().isEmpty() && file.exists() && file.size() > 0) damaged = true;

    if (s.contains(kZoomKey)) {
        bool ok = false;
        const int zoom = s.value(kZoomKey).toString().toInt(&ok);
        if (ok && zoom >= kMinZoom && zoom <= kMaxZoom) {
            m_zoom = zoom;
            m_zoomChosen = true;
        } else {
            damaged = true;
        }
    }
    m_muted = readFlag(s, kMutedKey, false, damaged);
    m_inspector = readFlag(s, kInspectorKey, false, damaged);
    if (s.contains(kRecentKey)) {
        const QVariant v = s.value(kRecentKey);
        if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QString)
            m_recent = v.toStringList().mid(0, kRecentForms);
        else
            damaged = true;
    }
    s.beginGroup(kGeometryGroup);
    for (const QString& key : s.childKeys())
        if (s.value(key).typeId() != QMetaType::QByteArray) damaged = true;
    s.endGroup();

    if (!damaged) return;
    *this = Settings();
    std::fprintf(stderr, "tabulon-samples: the settings in %s are damaged; using the defaults\n",
                 qPrintable(s.fileName()));
    s.clear();
    s.sync();
    QFile::remove(s.fileName());  // a file QSettings could not parse is not rewritten by clear()
}

QByteArray Settings::geometry(const QString& window) const {
    return QSettings().value(geometryKey(window)).toByteArray();
}

void Settings::setZoom(int percent) {
    m_zoom = percent;
    m_zoomChosen = true;
    QSettings().setValue(kZoomKey, percent);
}

void Settings::setMuted(bool muted) {
    m_muted = muted;
    QSettings().setValue(kMutedKey, muted);
}

void Settings::setInspectorShown(bool shown) {
    m_inspector = shown;
    QSettings().setValue(kInspectorKey, shown);
}

void Settings::setGeometry(const QString& window, const QByteArray& geometry) {
    QSettings().setValue(geometryKey(window), geometry);
}

void Settings::addRecentForm(const QString& path) {
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > kRecentForms) m_recent.removeLast();
    QSettings().setValue(kRecentKey, m_recent);
}

}  // namespace tabulon::desktop
