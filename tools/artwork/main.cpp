#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <array>

#include "core/ProgramInfo.h"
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

// A 32-bit bitmap whose fourth byte is alpha, bottom-up: what the program decodes itself
// at start (Qt's own writer drops alpha from bitmaps).
QByteArray Bitmap32(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const auto put16 = [](QByteArray& out, int value) {
        out.append(static_cast<char>(value & 0xFF));
        out.append(static_cast<char>((value >> 8) & 0xFF));
    };
    const auto put32 = [&](QByteArray& out, qint64 value) {
        put16(out, static_cast<int>(value & 0xFFFF));
        put16(out, static_cast<int>((value >> 16) & 0xFFFF));
    };
    const qint64 pixels = 4LL * image.width() * image.height();
    QByteArray out;
    out.append("BM");
    put32(out, 14 + 40 + pixels);
    put32(out, 0);
    put32(out, 14 + 40);
    put32(out, 40);
    put32(out, image.width());
    put32(out, image.height());
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);  // uncompressed
    put32(out, pixels);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            out.append(static_cast<char>(qBlue(row[x])));
            out.append(static_cast<char>(qGreen(row[x])));
            out.append(static_cast<char>(qRed(row[x])));
            out.append(static_cast<char>(qAlpha(row[x])));
        }
    }
    return out;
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

// Writes neck.bmp (24-bit), neck@1x.bmp and neck@2x.bmp (the neck drawn on the window's own
// pixel grid at 1x and for a 2x screen), icon.png (8-bit
// palette, one transparent index), icon.bmp (the same icon, 32-bit with alpha, as the
// program decodes it itself) and the desktop icons (icons/hicolor/<size>/apps/<id>.png
// and scalable/apps/<id>.svg) into the folder given, ui/res/ by default. With a second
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

    for (const int scale : {1, 2}) {
        const QImage grid = DrawNeckPictureForWindow(scale).convertToFormat(QImage::Format_RGB888);
        if (!Save(grid, out.filePath(QStringLiteral("neck@%1x.bmp").arg(scale)), "BMP", err)) {
            return 1;
        }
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

    // The same icon as the window and the application take it at start.
    const QString iconBitmapPath = out.filePath(QStringLiteral("icon.bmp"));
    QFile iconBitmap(iconBitmapPath);
    if (!iconBitmap.open(QIODevice::WriteOnly) || iconBitmap.write(Bitmap32(icon)) < 0) {
        err << "cannot write " << iconBitmapPath << "\n";
        return 1;
    }
    iconBitmap.close();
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
