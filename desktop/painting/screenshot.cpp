#include "desktop/painting/screenshot.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>

#include "desktop/painting/painter.h"

namespace tabulon::desktop {

namespace {

void appendPng(png_structp png, png_bytep data, png_size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data),
                                                          static_cast<qsizetype>(length));
}

// The image as a PNG file in memory, written with libpng itself rather than
// through Qt's image writer, which cannot choose the rows' filter: libpng then
// tries all five on every row to keep the best, a trial that costs more than
// the zlib pass and a tenth of a screenshot's start-up. A form's flat colours
// pack as small unfiltered, at a light zlib level, in a fraction of the time.
// The pixels and the resolution are those of the image. False when libpng
// fails (out of memory).
bool encodePng(const QImage& rgb, QByteArray& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgb.width()), static_cast<png_uint_32>(rgb.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (rgb.dotsPerMeterX() > 0 && rgb.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, static_cast<png_uint_32>(rgb.dotsPerMeterX()),
                     static_cast<png_uint_32>(rgb.dotsPerMeterY()), PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < rgb.height(); ++y) png_write_row(png, const_cast<png_bytep>(rgb.constScanLine(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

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
    QByteArray png;
    if (!encodePng(image.convertToFormat(QImage::Format_RGB888), png))
        return "cannot draw the screenshot " + path + ": out of memory";
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return "cannot write the screenshot " + path + ": " + file.errorString().toStdString();
    errno = 0;
    const bool written = file.write(png) == png.size() && file.flush();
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
