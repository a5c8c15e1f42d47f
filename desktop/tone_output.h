#pragma once
// Plays the form's tones on the system's audio output, one after another,
// without holding up the event loop. Without an output device it says so
// once and stays silent.

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QAudioSink;
class QIODevice;

namespace tabulon::desktop {

class ToneOutput : public QObject {
    Q_OBJECT
public:
    explicit ToneOutput(QObject* parent = nullptr);
    ~ToneOutput() override;

    // Queues a tone behind those still playing.
    void play(int hz, int ms);
    void setMuted(bool muted);
    bool muted() const { return m_muted; }
    // False once it found no device to play on.
    bool available() const { return !m_unavailable; }
    // Nothing is left to hand to the device (what it holds may still be sounding).
    bool drained() const { return m_pending.isEmpty(); }

private:
    bool open();
    void unavailable(const QString& why);
    void feed();

    QAudioSink* m_sink = nullptr;
    QIODevice* m_io = nullptr;
    QByteArray m_pending;  // 16-bit samples not yet taken by the device
    QTimer m_feed;
    bool m_muted = false;
    bool m_unavailable = false;
};

}  // namespace tabulon::desktop
