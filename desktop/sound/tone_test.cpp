// Tones reach the system's audio: a PulseAudio server of the test's own,
// with a null sink whose monitor is recorded while tones play.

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
#include <sstream>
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
        // root it warns that it is not meant to run so, and runs. A sink
        // that rewinds, as a sound card does to start a tone that comes
        // after silence at once, rewrites what its monitor has already
        // handed to the recording, and the tone is lost from it.
        m_server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                      "--use-pid-file=no", "-L", "module-null-sink sink_name=probe rate=44100 norewinds=1",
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

// Runs `program` with `args` on the server while its null sink's monitor is
// recorded; the program's standard output and what the sink played.
struct Recording {
    std::string output;
    std::vector<std::int16_t> samples;
};

Recording recordWhileRunning(const PulseServer& server, const QString& program, const QStringList& args) {
    Recording r;
    QProcess rec;
    rec.setProcessEnvironment(server.env());
    rec.setStandardOutputFile(server.path("monitor.raw"));
    // In small fragments, so that what the sink played last is written out before parec is stopped.
    rec.start("parec", {"-d", "probe.monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=1",
                        "--latency-msec=20"});
    EXPECT_TRUE(rec.waitForStarted(5000));
    // The recording must be running before the tones start, or their head is lost.
    EXPECT_TRUE(waitForStream(server, "source-outputs", rec)) << "parec never connected";

    QProcess probe;
    QProcessEnvironment env = server.env();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", server.path("config"));
    probe.setProcessEnvironment(env);
    probe.start(program, args);
    EXPECT_TRUE(probe.waitForFinished(60000));
    r.output = probe.readAllStandardOutput().toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << r.output << probe.readAllStandardError().toStdString();
    QThread::msleep(200);
    rec.terminate();
    rec.waitForFinished(3000);

    QFile raw(server.path("monitor.raw"));
    EXPECT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    const auto* first = reinterpret_cast<const std::int16_t*>(bytes.constData());
    r.samples.assign(first, first + bytes.size() / 2);
    return r;
}

// The stretches of a recording where something sounds, in ms from its start:
// loud samples less than `gapMs` apart belong to one burst.
struct Burst {
    double at = 0, ms = 0;
};

std::vector<Burst> bursts(const std::vector<std::int16_t>& s, double gapMs = 20) {
    constexpr int kRate = 44100, kLoud = 3000;
    const auto gap = static_cast<std::size_t>(gapMs * kRate / 1000);
    std::vector<Burst> out;
    std::size_t start = 0, last = 0;
    bool in = false;
    auto close = [&] { out.push_back({start * 1000.0 / kRate, (last - start + 1) * 1000.0 / kRate}); };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) <= kLoud) continue;
        if (in && i - last > gap) close();
        if (!in || i - last > gap) start = i;
        in = true;
        last = i;
    }
    if (in) close();
    return out;
}

TEST(Tones, A2000HzToneReachesTheAudioServer) {
    PulseServer server;
    std::string why;
    ASSERT_TRUE(server.start(why)) << "no PulseAudio server could be started here: " << why;
    const Recording r = recordWhileRunning(server, TONE_PROBE, {"2000", "300"});
    ASSERT_FALSE(r.samples.empty()) << "the monitor recorded nothing";
    const Heard h = listen(r.samples);
    EXPECT_NEAR(h.hz, 2000, 40);
    EXPECT_NEAR(h.ms, 300, 60);
}

// The switch's 10 ms click sounds when the knob is pressed, not later with
// the next tone: clicks 700 ms apart are heard one by one, 700 ms apart.
TEST(Tones, SwitchClicksInTheWindowSoundWhenTheKnobIsPressed) {
    PulseServer server;
    std::string why;
    ASSERT_TRUE(server.start(why)) << "no PulseAudio server could be started here: " << why;
    constexpr int kClicks = 5, kPeriod = 700;
    const Recording r = recordWhileRunning(server, SWITCH_CLICKS_PROBE, {QString::number(kClicks), QString::number(kPeriod)});
    std::vector<double> pressed;
    std::istringstream lines(r.output);
    for (double t; lines >> t;) pressed.push_back(t);
    ASSERT_EQ(pressed.size(), static_cast<std::size_t>(kClicks)) << r.output;

    // The click of the switch turning on as the form opens, then one a press.
    const std::vector<Burst> heard = bursts(r.samples);
    std::string seen;
    for (const Burst& b : heard) seen += " " + std::to_string(b.at) + "+" + std::to_string(b.ms);
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(kClicks + 1)) << "bursts heard (ms from the start + length):" << seen;
    for (std::size_t i = 1; i < heard.size(); ++i) {
        EXPECT_LT(heard[i].ms, 25) << "click " << i << " is " << heard[i].ms << " ms long: clicks ran together";
        if (i >= 2) {
            // Each click as far after the one before as the presses were, within the 30 ms a tone may take to start.
            EXPECT_NEAR(heard[i].at - heard[i - 1].at, pressed[i - 1] - pressed[i - 2], 30) << "click " << i;
        }
    }
}

// The program's window loads its tone module at the first tone (the switch's
// click as the form opens) and plays on the server.
TEST(Tones, TheWindowPlaysOnTheAudioServer) {
    PulseServer server;
    std::string why;
    ASSERT_TRUE(server.start(why)) << "no PulseAudio server could be started here: " << why;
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
