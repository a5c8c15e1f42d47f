#include "desktop/screenshot.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <cerrno>
#include <cstring>

#include "desktop/painter.h"

namespace tabulon::desktop {

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tabulon-samples";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A run without a window has no session; Qt's note that it found no runtime directory is noise there.
    static QtMessageHandler qtHandler = nullptr;
    qtHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& msg) {
        if (type == QtWarningMsg && msg.startsWith("QStandardPaths: XDG_RUNTIME_DIR")) return;
        if (qtHandler) qtHandler(type, context, msg);
    });
    // Lives until the process ends: destroying it among the static objects at exit warns about thread storage.
    new QApplication(argc, argv);
}

std::string saveScreenshot(const Form& form, const std::string& path, int zoomPercent) {
    ensureApplication();
    const QImage image = renderForm(form, zoomPercent);
    if (image.isNull()) {
        const QSize size = Scale(zoomPercent).formSize(form);
        return "cannot draw the form for the screenshot " + path + ": " + std::to_string(size.width()) + " x " +
               std::to_string(size.height()) + " pixels is more than one image holds";
    }
    // The image is packed in memory and written whole, so that a file cut
    // short (a full disk) is seen here: the writer reports it as written.
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImageWriter writer(&png, "png");
    // A light zlib level: a form's flat colours pack nearly as small, in a fraction of the time.
    writer.setQuality(80);
    if (!writer.write(image)) return "cannot draw the screenshot " + path + ": " + writer.errorString().toStdString();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return "cannot write the screenshot " + path + ": " + file.errorString().toStdString();
    errno = 0;
    const bool written = file.write(png.data()) == png.data().size() && file.flush();
    // Qt words a failed write as "Unknown error"; the system's error number says what it was.
    const std::string error = errno ? std::strerror(errno) : file.errorString().toStdString();
    file.close();
    if (written && file.error() == QFileDevice::NoError) return {};
    // What was written is not an image: a regular file is removed, a device is left alone.
    if (QFileInfo(file).isFile()) file.remove();
    return "cannot write the screenshot " + path + ": " + error;
}

ScreenshotFn screenshotAt(int zoomPercent) {
    return [zoomPercent](Form& form, const std::string& path) { return saveScreenshot(form, path, zoomPercent); };
}

}  // namespace tabulon::desktop
