/*
 * Checks the lamp pictures stored as resources and the functions that name them, clear their
 * background and centre them in a client area. One table of picture names and expected colours
 * feeds both the parameterised tests and the two plain tests that compare a lit picture with its
 * dark partner. Pixel counts and a flood fill from the border reduce an image to something that
 * can be asserted. The tests after that bring their own small tables or a hand-made image.
 */
#include "controls/lamp_pictures.h"

#include <QColor>
#include <QFile>
#include <QPoint>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace {

struct LampPicture {
    const char* name;
    QRgb background;
    QRgb body; // the colour that fills most of the lens (the bulb's glass or rays)
};

// GoogleTest finds this through the type's namespace, so a failing case prints its picture name
// instead of raw bytes.
void PrintTo(const LampPicture& picture, std::ostream* out) {
    *out << picture.name;
}

// The alpha byte is FF because CountPixels compares whole QRgb values, alpha included.
constexpr QRgb olive = 0xFF808000;
constexpr QRgb purple = 0xFF800080;

// The yellow pair stands on purple because its dark body, 0xFF808000, is the olive used elsewhere:
// on olive that lamp would count as background. The order of the rows matters too, since two tests
// below step through them in twos.
const LampPicture pictures[] = {
    {"LEDREDON", olive, 0xFFFF0000},     {"LEDREDOFF", olive, 0xFF800000},
    {"LEDGREENON", olive, 0xFF00FF00},   {"LEDGREENOFF", olive, 0xFF008000},
    {"LEDBLUEON", olive, 0xFF0000FF},    {"LEDBLUEOFF", olive, 0xFF000080},
    {"LEDYELLOWON", purple, 0xFFFFFF00}, {"LEDYELLOWOFF", purple, 0xFF808000},
    {"LEDPURPLEON", olive, 0xFFFF00FF},  {"LEDPURPLEOFF", olive, 0xFF800080},
    {"LEDBULBON", olive, 0xFFFFFF00},    {"LEDBULBOFF", olive, 0xFFFFFFFF},
};

// Each comparison adds 0 or 1. A null image has no rows, so it counts 0 for any colour.
int CountPixels(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

// Background pixels that cannot be reached from the border through background: holes that the
// transparency rule would punch into the lamp.
std::vector<QPoint> BackgroundHoles(const QImage& image, QRgb background) {
    // A flood fill through the four direct neighbours. Diagonal contact does not connect, so
    // background touching the outside by a corner alone is still a hole.
    const int w = image.width(), h = image.height();
    std::set<std::pair<int, int>> outside;
    std::vector<QPoint> todo;
    // Every border pixel is a seed, because the lamp may split the background into parts that do
    // not touch. Corners are queued twice, which the visited set absorbs.
    for (int x = 0; x < w; ++x)
        todo.insert(todo.end(), {QPoint(x, 0), QPoint(x, h - 1)});
    for (int y = 0; y < h; ++y)
        todo.insert(todo.end(), {QPoint(0, y), QPoint(w - 1, y)});
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        // The bounds come first, since neighbours are queued unchecked and image.pixel needs a
        // valid position.
        if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h || image.pixel(p) != background) continue;
        // An insert that finds the point already present ends that branch; without this the fill
        // would go round for ever.
        if (!outside.insert({p.x(), p.y()}).second) continue;
        todo.insert(todo.end(), {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
    }
    std::vector<QPoint> holes;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image.pixel(x, y) == background && !outside.count({x, y})) holes.emplace_back(x, y);
    return holes;
}

class LampPictures : public testing::TestWithParam<LampPicture> {};

TEST_P(LampPictures, IsA15By15SixteenColourBitmap) {
    // The stored bytes are read directly, because the depth in question is that of the file and
    // not of the decoded image.
    QFile file(LampPictureResource(GetParam().name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << GetParam().name;
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 30);
    EXPECT_EQ(bytes.left(2), "BM");
    // The bit count of a BMP is a little-endian 16-bit field at offset 28: 14 bytes of file header
    // plus 14 into the info header. That is why 30 bytes are required above, and its low byte is
    // enough to hold 4.
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 4) << "bits per pixel";

    const QImage image = LoadLampPicture(GetParam().name);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(15, 15));
    EXPECT_LE(image.colorCount(), 16);
}

TEST_P(LampPictures, TransparencyRemovesTheBackgroundAndNeverTheLamp) {
    const QImage image = LoadLampPicture(GetParam().name);
    ASSERT_FALSE(image.isNull());
    // The bottom-left pixel is the one TransparentPicture takes its colour from, so the checks
    // below use the same key.
    const QRgb transparent = image.pixel(0, image.height() - 1);
    EXPECT_EQ(QColor(transparent), QColor(GetParam().background));
    EXPECT_TRUE(BackgroundHoles(image, transparent).empty());
    // Columns and rows run from 0 to 14, which makes 7 the exact middle.
    EXPECT_NE(image.pixel(7, 7), transparent) << "the centre belongs to the lamp";
}

TEST_P(LampPictures, IsMostlyItsOwnColour) {
    const QImage image = LoadLampPicture(GetParam().name);
    // The threshold is 12 of the 225 pixels, far from a majority.
    EXPECT_GE(CountPixels(image, GetParam().body), 12) << QColor(GetParam().body).name().toStdString();
}

// The picture name becomes the test name suffix, so names must be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(All, LampPictures, testing::ValuesIn(pictures),
                         [](const auto& test) { return std::string(test.param.name); });

// Pairs are listed lit first, then dark; the last pair is the bulb.
TEST(LampPictures, DarkPictureHoldsNoneOfTheLitColour) {
    for (std::size_t i = 0; i < std::size(pictures); i += 2)
        EXPECT_EQ(CountPixels(LoadLampPicture(pictures[i + 1].name), pictures[i].body), 0)
            << pictures[i + 1].name;
}

TEST(LampPictures, LitLightHoldsNoneOfTheDarkColour) {
    // With 12 rows, i runs from 0 to 8, which leaves out the bulb pair at index 10.
    for (std::size_t i = 0; i + 2 < std::size(pictures); i += 2)
        EXPECT_EQ(CountPixels(LoadLampPicture(pictures[i].name), pictures[i + 1].body), 0)
            << pictures[i].name;
}

TEST(LedPictureName, NamesBothPicturesOfEveryBuiltInKind) {
    const struct {
        TLedKind kind;
        const char* lit;
        const char* dark;
    } names[] = {
        {lkRedLight, "LEDREDON", "LEDREDOFF"},
        {lkGreenLight, "LEDGREENON", "LEDGREENOFF"},
        {lkBlueLight, "LEDBLUEON", "LEDBLUEOFF"},
        {lkYellowLight, "LEDYELLOWON", "LEDYELLOWOFF"},
        {lkPurpleLight, "LEDPURPLEON", "LEDPURPLEOFF"},
        {lkBulb, "LEDBULBON", "LEDBULBOFF"},
        {lkCustom, "", ""},
    };
    for (const auto& row : names) {
        EXPECT_EQ(LedPictureName(row.kind, lsOn), row.lit) << "kind " << row.kind;
        EXPECT_EQ(LedPictureName(row.kind, lsOff), row.dark) << "kind " << row.kind;
    }
    // A kind forced in from a plain integer gives an empty name, as lkCustom does, rather than
    // some lamp's.
    EXPECT_EQ(LedPictureName(static_cast<TLedKind>(7), lsOn), "");
}

TEST(TransparentPicture, ClearsTheBackgroundOfABuiltInPictureAndKeepsTheLamp) {
    const QImage original = LoadLampPicture("LEDGREENOFF");
    const QImage picture = TransparentPicture(original);
    // The loops index both images with one pair of coordinates, so a size mismatch has to stop the
    // test here.
    ASSERT_EQ(picture.size(), original.size());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const bool background = original.pixel(x, y) == olive;
            EXPECT_EQ(qAlpha(picture.pixel(x, y)), background ? 0 : 255) << x << "," << y;
            if (!background) {
                // Colour is compared for lamp pixels alone; what colour a cleared pixel keeps is
                // left open.
                EXPECT_EQ(picture.pixel(x, y), original.pixel(x, y)) << x << "," << y;
            }
        }
}

TEST(TransparentPicture, TakesTheColourOfTheBottomLeftPixelWhereverItOccurs) {
    // In this 3 by 2 image the key is (0, 1). The second pixel of that colour, at (2, 0), does not
    // touch it, so clearing both shows that the colour is matched across the image and not filled
    // outwards from the corner.
    QImage glyph(3, 2, QImage::Format_RGB32);
    glyph.fill(QColor(Qt::blue));
    glyph.setPixel(0, 1, qRgb(1, 2, 3));
    glyph.setPixel(2, 0, qRgb(1, 2, 3));
    const QImage picture = TransparentPicture(glyph);
    EXPECT_EQ(qAlpha(picture.pixel(0, 1)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(2, 0)), 0);
    EXPECT_EQ(picture.pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_TRUE(TransparentPicture(QImage()).isNull());
}

// Each axis is handled by itself as the client's origin plus half the spare room, rounded down, or
// plus 0 if the picture does not fit. For a width of 26 that is (26 - 15) / 2 = 5; for the client
// at (3, 4) it is 3 + 5 = 8 and 4 + 2 = 6.
TEST(CentredPicturePosition, CentresOrFallsBackToTheTopLeftCorner) {
    const struct {
        const char* title;
        QRect client;
        QSize picture;
        QPoint expected;
    } rows[] = {
        {"lamp of the default size", QRect(0, 0, 25, 25), QSize(15, 15), QPoint(5, 5)},
        {"odd margin truncates", QRect(0, 0, 26, 24), QSize(15, 15), QPoint(5, 4)},
        {"one pixel larger", QRect(0, 0, 16, 16), QSize(15, 15), QPoint(0, 0)},
        {"exact fit", QRect(0, 0, 15, 15), QSize(15, 15), QPoint(0, 0)},
        {"smaller than the picture", QRect(0, 0, 10, 8), QSize(15, 15), QPoint(0, 0)},
        {"wide and low", QRect(0, 0, 40, 10), QSize(15, 15), QPoint(12, 0)},
        {"client not at the origin", QRect(3, 4, 25, 20), QSize(15, 15), QPoint(8, 6)},
        {"no picture", QRect(0, 0, 25, 25), QSize(0, 0), QPoint(12, 12)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CentredPicturePosition(row.client, row.picture), row.expected) << row.title;
}

TEST(LampPictures, UnknownOrEmptyNameGivesNoPicture) {
    EXPECT_TRUE(LoadLampPicture("LEDORANGEON").isNull());
    EXPECT_TRUE(LoadLampPicture("").isNull());
}

} // namespace
