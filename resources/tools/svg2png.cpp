// Rasterises one SVG icon into a PNG for the resources, at build time.
//   px_svg2png <in.svg> <out.png> <size or WxH> [from=to ...]
// Each from=to pair replaces a colour text (for example #d8d8d8=#5c5c5c)
// before rendering, which makes the disabled and pressed variants.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: px_svg2png in.svg out.png size [from=to ...]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the environment (no runtime folder on build machines)
    // are noise here; real failures are reported below.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "px_svg2png: %s\n", qPrintable(message));
    });
    QGuiApplication app(argc, argv);

    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "px_svg2png: cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray svg = in.readAll();
    for (int i = 4; i < argc; ++i) {
        const QByteArray pair(argv[i]);
        const int eq = pair.indexOf('=');
        if (eq <= 0) {
            std::fprintf(stderr, "px_svg2png: bad replacement %s\n", argv[i]);
            return 2;
        }
        svg.replace(pair.left(eq), pair.mid(eq + 1));
    }
    const QList<QByteArray> dims = QByteArray(argv[3]).split('x');
    const int width = dims.value(0).toInt();
    const int height = dims.size() > 1 ? dims.value(1).toInt() : width;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || width <= 0 || height <= 0) {
        std::fprintf(stderr, "px_svg2png: invalid svg or size for %s\n", argv[1]);
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "px_svg2png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
