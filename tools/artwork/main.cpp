#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <array>

#include "components/ProgramInfo.h"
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

bool Save(const QImage& image, const QString& path, const char* format, QTextStream& err) {
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, format)) {
        err << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

// The sizes of the hicolor theme that desktops ask for; 64 is the window's own icon.png.
constexpr std::array<int, 7> kIconSizes{16, 22, 24, 32, 48, 128, 256};

// Writes neck.bmp (24-bit), neck@2x.bmp (the neck drawn for a 2x screen), icon.png (8-bit
// palette, one transparent index) and the desktop icons (icons/hicolor/<size>/apps/<id>.png
// and scalable/apps/<id>.svg) into the folder given, app/res/ by default. With a second
// folder, also writes enlarged previews there.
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

    const QImage neck2x = DrawNeckPictureForWindow(2).convertToFormat(QImage::Format_RGB888);
    if (!Save(neck2x, out.filePath(QStringLiteral("neck@2x.bmp")), "BMP", err)) {
        return 1;
    }
    const QString id = QString::fromUtf8(ProgramInfo::Id);
    for (int size : kIconSizes) {
        const QString path =
            out.filePath(QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id));
        if (!Save(DrawHeadstockIcon(size), path, "PNG", err)) {
            return 1;
        }
    }
    const QString svgPath =
        out.filePath(QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(id));
    QDir().mkpath(QFileInfo(svgPath).path());
    QFile svg(svgPath);
    if (!svg.open(QIODevice::WriteOnly) || svg.write(DrawHeadstockSvg()) < 0) {
        err << "cannot write " << svgPath << "\n";
        return 1;
    }
    svg.close();

    const QImage icon = ToIndexedWithMask(DrawHeadstockIcon(64));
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
