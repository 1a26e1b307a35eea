#include <gtest/gtest.h>

#include <QImage>

namespace {

TEST(Icon, IsBuiltInAs64By64IndexedWithOneTransparentIndex) {
    const QImage icon(QStringLiteral(":/icon.png"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(64, 64));
    ASSERT_EQ(icon.format(), QImage::Format_Indexed8);
    EXPECT_EQ(icon.colorCount(), 256);

    // 1-bit transparency: every palette entry fully transparent or fully opaque, one of each
    // kind at least, and only one transparent entry.
    int transparentEntries = 0;
    for (QRgb c : icon.colorTable()) {
        EXPECT_TRUE(qAlpha(c) == 0 || qAlpha(c) == 255) << std::hex << c;
        transparentEntries += qAlpha(c) == 0 ? 1 : 0;
    }
    EXPECT_EQ(transparentEntries, 1);
}

TEST(Icon, LittleUnderHalfOfItTransparent) {
    const QImage icon(QStringLiteral(":/icon.png"));
    int transparent = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            transparent += qAlpha(icon.pixel(x, y)) == 0 ? 1 : 0;
        }
    }
    EXPECT_GE(transparent, 1800);
    EXPECT_LE(transparent, 2047);
}

// Neck end at the lower left, headstock towards the upper right; the other two corners are
// transparent surround.
TEST(Icon, DrawnDiagonallyFromLowerLeft) {
    const QImage icon(QStringLiteral(":/icon.png"));
    EXPECT_EQ(qAlpha(icon.pixel(1, 62)), 255);
    EXPECT_EQ(qAlpha(icon.pixel(32, 32)), 255);
    EXPECT_EQ(qAlpha(icon.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(62, 62)), 0);
}

}  // namespace
