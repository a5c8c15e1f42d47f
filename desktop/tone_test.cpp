// Tones reach the system's audio: a PulseAudio server of the test's own,
// with a null sink whose monitor is recorded while a tone plays.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A private server: its socket, runtime and home directories in a scratch folder.
class PulseServer {
public:
    bool start(std::string& why) {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("parec").isEmpty()) {
            why = "pulseaudio or parec is not installed";
            return false;
        }
        const QString runtime = m_dir.filePath("runtime"), home = m_dir.filePath("home");
        QDir().mkpath(runtime);
        QDir().mkpath(home);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_socket = m_dir.filePath("runtime/native");
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_RUNTIME_DIR", runtime);
        m_env.insert("HOME", home);
        m_env.insert("PULSE_SERVER", "unix:" + m_socket);
        m_env.remove("DISPLAY");
        m_server.setProcessEnvironment(m_env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // -n: no default configuration; the two modules are all it needs. As
        // root it warns that it is not meant to run so, and runs.
        m_server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                      "--use-pid-file=no", "-L", "module-null-sink sink_name=probe rate=44100",
                                      "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket});
        if (!m_server.waitForStarted(5000)) {
            why = "pulseaudio did not start";
            return false;
        }
        for (int i = 0; i < 100 && !QFile::exists(m_socket); ++i) {
            if (m_server.state() != QProcess::Running) break;
            QThread::msleep(50);
        }
        if (!QFile::exists(m_socket)) {
            why = "pulseaudio did not come up: " + m_server.readAll().trimmed().right(300).toStdString();
            return false;
        }
        return true;
    }
    ~PulseServer() {
        m_server.terminate();
        if (!m_server.waitForFinished(3000)) m_server.kill();
        m_server.waitForFinished(1000);
    }
    const QProcessEnvironment& env() const { return m_env; }
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcessEnvironment m_env;
    QProcess m_server;
};

// Waits until the server lists an entry of `kind` (sink-inputs, source-outputs):
// a stream has connected. Gives up when `owner` ends or after a generous while.
bool waitForStream(const PulseServer& server, const QString& kind, const QProcess& owner) {
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && owner.state() == QProcess::Running) {
        QProcess pactl;
        pactl.setProcessEnvironment(server.env());
        pactl.start("pactl", {"list", "short", kind});
        pactl.waitForFinished(5000);
        if (!pactl.readAllStandardOutput().trimmed().isEmpty()) return true;
        QThread::msleep(20);
    }
    return false;
}

struct Heard {
    double hz = 0;   // from the zero crossings where the signal is loud
    double ms = 0;   // how long it is loud
};

Heard listen(const std::vector<std::int16_t>& s) {
    constexpr int kRate = 44100, kLoud = 3000;
    std::size_t first = s.size(), last = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > kLoud) {
            first = std::min(first, i);
            last = i;
        }
    if (first >= last) return {};
    int crossings = 0;
    for (std::size_t i = first + 1; i <= last; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    const double seconds = static_cast<double>(last - first) / kRate;
    return {crossings / 2.0 / seconds, seconds * 1000};
}

TEST(Tones, A2000HzToneReachesTheAudioServer) {
    PulseServer server;
    std::string why;
    if (!server.start(why)) GTEST_SKIP() << "no PulseAudio server could be started here (" << why << ")";

    QProcess rec;
    rec.setProcessEnvironment(server.env());
    rec.setStandardOutputFile(server.path("monitor.raw"));
    rec.start("parec", {"-d", "probe.monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=1"});
    ASSERT_TRUE(rec.waitForStarted(5000));
    // The recording must be running before the tone starts, or its head is lost.
    ASSERT_TRUE(waitForStream(server, "source-outputs", rec)) << "parec never connected";

    QProcess probe;
    probe.setProcessEnvironment(server.env());
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(TONE_PROBE, {"2000", "300"});
    ASSERT_TRUE(probe.waitForFinished(20000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAll().toStdString();
    rec.terminate();
    rec.waitForFinished(3000);

    QFile raw(server.path("monitor.raw"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    ASSERT_FALSE(bytes.isEmpty()) << "the monitor recorded nothing";
    const auto* first = reinterpret_cast<const std::int16_t*>(bytes.constData());
    const std::vector<std::int16_t> samples(first, first + bytes.size() / 2);
    const Heard h = listen(samples);
    EXPECT_NEAR(h.hz, 2000, 40);
    EXPECT_NEAR(h.ms, 300, 60);
}

// The program's window loads its tone module at the first tone (the switch's
// click as the form opens) and plays on the server.
TEST(Tones, TheWindowPlaysOnTheAudioServer) {
    PulseServer server;
    std::string why;
    if (!server.start(why)) GTEST_SKIP() << "no PulseAudio server could be started here (" << why << ")";
    QProcess program;
    QProcessEnvironment env = server.env();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", server.path("config"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(TABULON_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(5000));
    const bool playing = waitForStream(server, "sink-inputs", program);
    // Ending with its stream open is the case where the audio stack's own
    // teardown used to abort: it must end normally.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    const std::string output = program.readAll().toStdString();
    EXPECT_TRUE(playing) << output;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 0) << output;
}

}  // namespace
