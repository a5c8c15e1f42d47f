// The least a Qt program does to put one frame of the form's size in a PNG
// without a display: the yardstick for the program's --screenshot start-up.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QImage img(641, 396, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(QFont("Liberation Sans", 8));
    p.drawText(QPointF(20, 20), "Object Control Samples");
    p.end();
    return img.save(QString::fromLocal8Bit(argv[1]), "png") ? 0 : 1;
}
