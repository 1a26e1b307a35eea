#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <array>

#include "tools/artwork/HeadstockIcon.h"
#include "tools/artwork/IndexedPalette.h"
#include "tools/artwork/NeckPicture.h"

namespace {

// What the window shows: the picture stretched to 289 x 121 with the six white indicator
// lines over it, enlarged so single pixels can be judged.
QImage NeckPreview(const QImage& neck) {
    QImage shown(295, 121, QImage::Format_RGB32);
    shown.fill(QColor(0, 0, 179));
    QPainter p(&shown);
    p.drawImage(QRect(0, 0, 289, 121), neck);
    const std::array<QRect, 6> lines{{{0, 40, 145, 3},
                                      {0, 48, 145, 2},
                                      {0, 56, 145, 2},
                                      {0, 64, 145, 2},
                                      {0, 72, 145, 2},
                                      {0, 80, 145, 1}}};
    for (const QRect& line : lines) {
        p.fillRect(line, Qt::white);
    }
    p.end();
    return shown.scaled(shown.size() * 3);
}

QImage IconPreview(const QImage& icon) {
    QImage shown(icon.size() * 6, QImage::Format_RGB32);
    shown.fill(QColor(200, 200, 200));
    QPainter p(&shown);
    p.drawImage(shown.rect(), icon);
    return shown;
}

}  // namespace

// Writes neck.bmp (24-bit) and icon.png (8-bit palette, one transparent index) into the
// folder given, app/res/ by default. With a second folder, also writes enlarged previews
// there.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QDir out(args.size() > 1 ? args[1] : QStringLiteral(ARTWORK_OUTPUT_DIR));
    QTextStream err(stderr);

    const QImage neck = DrawNeckPicture().convertToFormat(QImage::Format_RGB888);
    const QString neckPath = out.filePath(QStringLiteral("neck.bmp"));
    if (!neck.save(neckPath, "BMP")) {
        err << "cannot write " << neckPath << "\n";
        return 1;
    }

    const QImage icon = ToIndexedWithMask(DrawHeadstockIcon());
    const QString iconPath = out.filePath(QStringLiteral("icon.png"));
    if (!icon.save(iconPath, "PNG")) {
        err << "cannot write " << iconPath << "\n";
        return 1;
    }

    if (args.size() > 2) {
        const QDir previews(args[2]);
        NeckPreview(neck).save(previews.filePath(QStringLiteral("neck-preview.png")));
        neck.scaled(neck.size() * 4).save(previews.filePath(QStringLiteral("neck-4x.png")));
        IconPreview(icon).save(previews.filePath(QStringLiteral("icon-preview.png")));
    }

    int transparent = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            transparent += icon.pixelIndex(x, y) == 0 ? 1 : 0;
        }
    }
    err << neckPath << ": " << neck.width() << "x" << neck.height() << "\n"
        << iconPath << ": " << icon.width() << "x" << icon.height() << ", " << transparent
        << " transparent pixels\n";
    return 0;
}
