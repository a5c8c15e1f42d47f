// Plays one tone through the program's tone output and waits until it has
// sounded: tone_probe HZ MS. Exit 3 when there is no audio device. The tone
// test records what it plays.

#include <QCoreApplication>
#include <QTimer>
#include <iostream>

#include "desktop/sound/tone_output.h"

namespace {

int playOne(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int hz = std::atoi(argv[1]), ms = std::atoi(argv[2]);
    tabulon::desktop::ToneOutput out;
    out.play(hz, ms);
    if (!out.available()) return 3;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Once the device has taken everything, let what it holds sound out.
        if (out.drained()) QTimer::singleShot(ms + 500, &app, &QCoreApplication::quit);
        if (out.drained()) poll.stop();
    });
    poll.start(10);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tone_probe HZ MS\n";
        return 2;
    }
    return playOne(argc, argv);
}
