#pragma once
// Plays the form's tones on the system's audio output, one after another,
// without holding up the event loop. Without an output device it says so
// once and stays silent.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTimer>

#include "desktop/tone_player.h"

class QAudioSink;
class QIODevice;

namespace tabulon::desktop {

class ToneOutput : public QObject, public TonePlayer {
    Q_OBJECT
public:
    explicit ToneOutput(QObject* parent = nullptr);
    ~ToneOutput() override;

    void play(int hz, int ms) override;
    void clear() override { m_pending.clear(); }
    bool available() const override { return !m_unavailable; }
    bool drained() const override { return m_pending.isEmpty(); }

private:
    bool open();
    void unavailable(const QString& why);
    void feed();

    QAudioSink* m_sink = nullptr;
    QIODevice* m_io = nullptr;
    QByteArray m_pending;  // 16-bit samples not yet taken by the device
    // The samples of the tones played so far, by pitch and length: the
    // detector sounds the same few over and over.
    QHash<quint64, QByteArray> m_tones;
    QTimer m_feed;
    bool m_unavailable = false;
};

}  // namespace tabulon::desktop
