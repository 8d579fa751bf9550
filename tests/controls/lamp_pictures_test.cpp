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

void PrintTo(const LampPicture& picture, std::ostream* out) {
    *out << picture.name;
}

constexpr QRgb olive = 0xFF808000;
constexpr QRgb purple = 0xFF800080;

const LampPicture pictures[] = {
    {"LEDREDON", olive, 0xFFFF0000},     {"LEDREDOFF", olive, 0xFF800000},
    {"LEDGREENON", olive, 0xFF00FF00},   {"LEDGREENOFF", olive, 0xFF008000},
    {"LEDBLUEON", olive, 0xFF0000FF},    {"LEDBLUEOFF", olive, 0xFF000080},
    {"LEDYELLOWON", purple, 0xFFFFFF00}, {"LEDYELLOWOFF", purple, 0xFF808000},
    {"LEDPURPLEON", olive, 0xFFFF00FF},  {"LEDPURPLEOFF", olive, 0xFF800080},
    {"LEDBULBON", olive, 0xFFFFFF00},    {"LEDBULBOFF", olive, 0xFFFFFFFF},
};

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
    const int w = image.width(), h = image.height();
    std::set<std::pair<int, int>> outside;
    std::vector<QPoint> todo;
    for (int x = 0; x < w; ++x)
        todo.insert(todo.end(), {QPoint(x, 0), QPoint(x, h - 1)});
    for (int y = 0; y < h; ++y)
        todo.insert(todo.end(), {QPoint(0, y), QPoint(w - 1, y)});
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h || image.pixel(p) != background) continue;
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
    QFile file(LampPictureResource(GetParam().name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << GetParam().name;
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 30);
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 4) << "bits per pixel";

    const QImage image = LoadLampPicture(GetParam().name);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(15, 15));
    EXPECT_LE(image.colorCount(), 16);
}

TEST_P(LampPictures, TransparencyRemovesTheBackgroundAndNeverTheLamp) {
    const QImage image = LoadLampPicture(GetParam().name);
    ASSERT_FALSE(image.isNull());
    const QRgb transparent = image.pixel(0, image.height() - 1);
    EXPECT_EQ(QColor(transparent), QColor(GetParam().background));
    EXPECT_TRUE(BackgroundHoles(image, transparent).empty());
    EXPECT_NE(image.pixel(7, 7), transparent) << "the centre belongs to the lamp";
}

TEST_P(LampPictures, IsMostlyItsOwnColour) {
    const QImage image = LoadLampPicture(GetParam().name);
    EXPECT_GE(CountPixels(image, GetParam().body), 12) << QColor(GetParam().body).name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(All, LampPictures, testing::ValuesIn(pictures),
                         [](const auto& test) { return std::string(test.param.name); });

// Pairs are listed lit first, then dark; the last pair is the bulb.
TEST(LampPictures, DarkPictureHoldsNoneOfTheLitColour) {
    for (std::size_t i = 0; i < std::size(pictures); i += 2)
        EXPECT_EQ(CountPixels(LoadLampPicture(pictures[i + 1].name), pictures[i].body), 0)
            << pictures[i + 1].name;
}

TEST(LampPictures, LitLightHoldsNoneOfTheDarkColour) {
    for (std::size_t i = 0; i + 2 < std::size(pictures); i += 2)
        EXPECT_EQ(CountPixels(LoadLampPicture(pictures[i].name), pictures[i + 1].body), 0)
            << pictures[i].name;
}

TEST(LampPictures, UnknownOrEmptyNameGivesNoPicture) {
    EXPECT_TRUE(LoadLampPicture("LEDORANGEON").isNull());
    EXPECT_TRUE(LoadLampPicture("").isNull());
}

} // namespace
