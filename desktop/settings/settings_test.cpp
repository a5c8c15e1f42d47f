// The remembered settings: what the window saves comes back, and a damaged
// settings file gives the defaults with one warning and is cleared.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <unistd.h>

#include "desktop/settings/settings.h"

namespace tabulon::desktop {
namespace {

// Standard error while `fn` runs.
template <typename Fn>
std::string stderrOf(Fn fn) {
    // Descriptor 2 itself is swapped for a temporary file, so text still buffered must leave first
    // or it would count as output of `fn`.
    std::fflush(stderr);
    char path[] = "/tmp/tabulon-stderr-XXXXXX";
    const int fd = ::mkstemp(path);
    const int saved = ::dup(2);
    ::dup2(fd, 2);
    fn();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string out;
    char buf[512];
    ::lseek(fd, 0, SEEK_SET);
    // The writes moved the offset that both descriptors share, hence the seek back to the start
    // before reading.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    ::unlink(path);
    return out;
}

// Puts chosen bytes where QSettings keeps its file, and leaves neither the file nor the values
// read from it to the next test or row.
struct SettingsFile {
    QString path = QSettings().fileName();
    void write(const QByteArray& contents) {
        // Changes still pending in QSettings go out now, so that they do not land on top of
        // `contents` later.
        QSettings().sync();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contents);
    }
    ~SettingsFile() {
        QFile::remove(path);
        // The file is gone by now, so this puts the shared settings back to their defaults.
        Settings::reload();
    }
};

TEST(SettingsTest, WhatIsSavedIsReadBackInTheNextRun) {
    SettingsFile file;
    file.write("");
    Settings::reload();
    // The reference stays good across reload(), which assigns to the same static object.
    Settings& s = Settings::current();
    s.setZoom(150);
    s.setMuted(true);
    s.setInspectorShown(true);
    // Four raw bytes and nine characters make 13. QSettings escapes the control byte 0x01 in the
    // file, so looksWritten() still accepts the text.
    s.setGeometry("Some Form", QByteArray("\x01\xd9\xd0\xcb geometry", 13));
    s.setGeometry(QString::fromUtf8("Fiches d'\xc3\xa9t\xc3\xa9 \xf0\x9f\x8d\x8e"), QByteArray("g"));  // a title beyond ASCII
    QSettings().sync();
    // No output means that a file the window wrote itself passes every damage check.
    EXPECT_EQ(stderrOf([] { Settings::reload(); }), "");
    EXPECT_EQ(s.zoom(), 150);
    EXPECT_TRUE(s.muted());
    EXPECT_TRUE(s.inspectorShown());
    EXPECT_EQ(s.geometry("Some Form"), QByteArray("\x01\xd9\xd0\xcb geometry", 13));
    EXPECT_EQ(s.geometry("Other Form"), QByteArray());
    EXPECT_EQ(s.geometry(QString::fromUtf8("Fiches d'\xc3\xa9t\xc3\xa9 \xf0\x9f\x8d\x8e")), QByteArray("g"));
}

// Bytes no program wrote, the same in every run.
QByteArray randomBytes(std::size_t n, unsigned seed) {
    // The standard fixes the sequence of mt19937 for a given seed, so a failing row can be
    // repeated anywhere.
    std::mt19937 gen(seed);
    QByteArray out;
    for (std::size_t i = 0; i < n; ++i) out.append(static_cast<char>(gen() & 0xff));
    return out;
}

// One bad value discards the good ones beside it: with zoom=150 and muted=perhaps, the zoom read
// first is dropped again and 100 is expected.
TEST(SettingsTest, ADamagedFileGivesTheDefaultsWithOneWarning) {
    const struct {
        const char* name;
        QByteArray contents;
    } rows[] = {
        {"binary junk", QByteArray("\xff\xfe\x00\x01[view\nzoom", 14)},
        {"zoom not a number", "[view]\nzoom=banana\ninspector=true\n[sound]\nmuted=true\n"},
        {"zoom out of range", "[view]\nzoom=100000\n"},
        {"flag not a flag", "[view]\nzoom=150\n[sound]\nmuted=perhaps\n"},
        {"geometry not saved by the window", "[view]\nzoom=150\n[geometry]\nObject%20Control%20Samples=junk\n"},
        {"random bytes", randomBytes(4096, 1)},
        {"more random bytes", randomBytes(65536, 2)},
        {"random bytes after a good line", "[view]\nzoom=150\n" + randomBytes(512, 3)},
    };
    for (const auto& r : rows) {
        SettingsFile file;
        file.write(r.contents);
        const std::string err = stderrOf([] { Settings::reload(); });
        EXPECT_NE(err.find("settings in " + file.path.toStdString() + " are damaged; using the defaults"), std::string::npos)
            << r.name << ": " << err;
        // Several checks may fail for one file, but they share one flag, so one line is printed.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << r.name;
        const Settings& s = Settings::current();
        EXPECT_EQ(s.zoom(), Settings::kDefaultZoom) << r.name;
        EXPECT_FALSE(s.muted()) << r.name;
        EXPECT_FALSE(s.inspectorShown()) << r.name;
        // geometry() asks QSettings directly and not a member, so this shows that the stored
        // values went too, not just the loaded ones.
        EXPECT_EQ(s.geometry("Object Control Samples"), QByteArray()) << r.name;
        // Cleared, so the next run starts clean and says nothing.
        EXPECT_EQ(stderrOf([] { Settings::reload(); }), "") << r.name;
    }
}

}  // namespace
}  // namespace tabulon::desktop
