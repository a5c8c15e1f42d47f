#include "desktop/tone_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <iostream>
#include <vector>

#include "engine/tones.h"

namespace tabulon::desktop {

namespace {
// How much the device holds ahead: short enough that a click sounds when it is asked for.
constexpr int kBufferMs = 60;
}  // namespace

ToneOutput::ToneOutput(QObject* parent) : QObject(parent) {
    // The device takes the queue a slice at a time as it frees room; a tone
    // of a few milliseconds must not wait behind a long poll.
    m_feed.setInterval(5);
    m_feed.setTimerType(Qt::PreciseTimer);
    connect(&m_feed, &QTimer::timeout, this, &ToneOutput::feed);
}

ToneOutput::~ToneOutput() {
    if (m_sink) m_sink->stop();
}

void ToneOutput::unavailable(const QString& why) {
    if (!m_unavailable) std::cerr << "tabulon-samples: " << why.toStdString() << "; tones are silent\n";
    m_unavailable = true;
    m_pending.clear();
}

// Opened at the first tone, so a run that plays none never touches the audio system.
bool ToneOutput::open() {
    if (m_io) return true;
    if (m_unavailable) return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        unavailable("no audio output device");
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(kToneRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        unavailable("the audio device " + device.description() + " cannot play 44.1 kHz mono 16-bit sound");
        return false;
    }
    m_sink = new QAudioSink(device, format, this);
    m_sink->setBufferSize(kToneRate * 2 * kBufferMs / 1000);
    m_io = m_sink->start();
    if (!m_io || m_sink->error() != QAudio::NoError) {
        unavailable("the audio device " + device.description() + " cannot be opened");
        return false;
    }
    return true;
}

void ToneOutput::play(int hz, int ms) {
    if (ms <= 0 || !open()) return;
    const quint64 key = (static_cast<quint64>(static_cast<quint32>(hz)) << 32) | static_cast<quint32>(ms);
    auto it = m_tones.constFind(key);
    if (it == m_tones.constEnd()) {
        std::vector<std::int16_t> samples;
        synthesize(hz, ms, kToneRate, samples);
        if (m_tones.size() >= 256) m_tones.clear();  // a form that sweeps through pitches
        it = m_tones.insert(key, QByteArray(reinterpret_cast<const char*>(samples.data()),
                                            static_cast<qsizetype>(samples.size() * sizeof(std::int16_t))));
    }
    m_pending.append(*it);
    feed();
}

void ToneOutput::feed() {
    while (!m_pending.isEmpty() && m_io) {
        const qsizetype room = std::min<qsizetype>(m_sink->bytesFree(), m_pending.size()) & ~qsizetype(1);
        if (room <= 0) break;
        const qint64 n = m_io->write(m_pending.constData(), room);
        if (n <= 0) break;
        m_pending.remove(0, n);
    }
    if (m_pending.isEmpty()) m_feed.stop();
    else if (!m_feed.isActive()) m_feed.start();
}

}  // namespace tabulon::desktop

extern "C" Q_DECL_EXPORT tabulon::desktop::TonePlayer* tabulon_create_tone_player() {
    return new tabulon::desktop::ToneOutput;
}
