// Renders the app's SVG icon as the PNG sizes desktops look for, at build time, so that the
// pictures never drift from the SVG.
//
//   mebrix_render_icon <icon.svg> <out folder> <size>...   → <out folder>/<size>x<size>.png
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: mebrix_render_icon <icon.svg> <out folder> <size>...\n");
        return 2;
    }
    QSvgRenderer svg(arguments[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "mebrix_render_icon: cannot read %s\n", qPrintable(arguments[1]));
        return 1;
    }
    const QDir out(arguments[2]);
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    for (const QString& text : arguments.mid(3)) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size < 1 || size > 4096)
            return 2;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            svg.render(&painter, QRectF(0, 0, size, size));
        }
        const QString file = out.filePath(QStringLiteral("%1x%1.png").arg(size));
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "mebrix_render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
