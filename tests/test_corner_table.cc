// The scored corner tables (list with scores, CSV, JSON): exact text on a
// small image whose corners and scores the test works out itself, the same
// bytes as plain stream formatting across number lengths and block
// boundaries, JSON read back by a real parser, and agreement with the
// scores suppression reports on a photo.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/detect/corner_scores.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/io/image_io.h"
#include "tests/support/whole_image_outputs.h"
#include "progs/corner_table.h"

using Lumo::ImageRef;

namespace Lumo {
void PrintTo(const ImageRef& pos, std::ostream* out) { *out << "(" << pos.x << ", " << pos.y << ")"; }
}  // namespace Lumo

namespace {

struct Scored {
    std::vector<ImageRef> corners;
    std::vector<int> scores;
};

// The score as defined: the larger of the sums of how far the ring pixels
// lie beyond c + t and beyond c - t.
int plain_score(const Lumo::BasicImage<unsigned char>& image, ImageRef at, int t) {
    static const int ring[16][2] = {{0, 3},  {1, 3},   {2, 2},   {3, 1},   {3, 0},  {3, -1}, {2, -2}, {1, -3},
                                    {0, -3}, {-1, -3}, {-2, -2}, {-3, -1}, {-3, 0}, {-3, 1}, {-2, 2}, {-1, 3}};
    const int c = image[at];
    int bright = 0, dark = 0;
    for (const auto& d : ring) {
        const int v = image[at + ImageRef(d[0], d[1])];
        if (v > c + t) bright += v - (c + t);
        if (v < c - t) dark += (c - t) - v;
    }
    return std::max(bright, dark);
}

// A grey field with single bright and dark dots: each dot, and nothing
// else, is a corner for every n, with a score the test can work out.
Lumo::Image<unsigned char> dotted_image() {
    Lumo::Image<unsigned char> image(ImageRef(24, 16));
    std::fill(image.data(), image.data() + image.totalsize(), static_cast<unsigned char>(100));
    image[ImageRef(4, 3)] = 200;
    image[ImageRef(12, 3)] = 10;
    image[ImageRef(19, 9)] = 255;
    image[ImageRef(5, 12)] = 0;
    return image;
}

std::string listed(const Scored& s) {
    std::ostringstream out;
    write_scored_corner_list(s.corners, s.scores, out);
    return out.str();
}

std::string csv(const Scored& s) {
    std::ostringstream out;
    write_corner_csv(s.corners, s.scores, out);
    return out.str();
}

std::string json(const CornerRunInfo& info, const Scored& s) {
    std::ostringstream out;
    write_corner_json(info, s.corners, s.scores, out);
    return out.str();
}

// The lines as the stream formats them.
std::string reference_lines(const Scored& s, const std::string& separator) {
    std::ostringstream out;
    for (size_t i = 0; i < s.corners.size(); ++i)
        out << s.corners[i].x << separator << s.corners[i].y << separator << s.scores[i] << '\n';
    return out.str();
}

TEST(CornerTable, EveryFormOnAnImageWithKnownCorners) {
    const Lumo::Image<unsigned char> image = dotted_image();
    const int t = 20;
    // Bright dots: 16 dark ring pixels, each (c - t) - 100 below the bound.
    const Scored expected = {{ImageRef(4, 3), ImageRef(12, 3), ImageRef(19, 9), ImageRef(5, 12)},
                             {16 * (200 - t - 100), 16 * (100 - (10 + t)), 16 * (255 - t - 100), 16 * (100 - t)}};
    Scored found;
    Lumo::detect_scored(9, image, t, false, found.corners, found.scores);
    ASSERT_EQ(found.corners, expected.corners);
    for (size_t i = 0; i < expected.corners.size(); ++i)
        ASSERT_EQ(plain_score(image, expected.corners[i], t), expected.scores[i]);

    EXPECT_EQ(listed(found), "4 3 1280\n12 3 1120\n19 9 2160\n5 12 1280\n");
    EXPECT_EQ(csv(found), "x,y,score\n4,3,1280\n12,3,1120\n19,9,2160\n5,12,1280\n");
    CornerRunInfo info;
    info.image_size = image.size();
    info.threshold = t;
    EXPECT_EQ(json(info, found),
              "{\"width\": 24, \"height\": 16, \"n\": 9, \"threshold\": 20, \"nonmax\": false, "
              "\"columns\": [\"x\", \"y\", \"score\"], \"corners\": [\n"
              "[4, 3, 1280],\n[12, 3, 1120],\n[19, 9, 2160],\n[5, 12, 1280]\n]}\n");
    info.nonmax = true;
    info.max_corners = 3;
    info.grid = 8;
    EXPECT_EQ(json(info, Scored{}),
              "{\"width\": 24, \"height\": 16, \"n\": 9, \"threshold\": 20, \"nonmax\": true, \"max_corners\": 3, "
              "\"grid\": 8, \"columns\": [\"x\", \"y\", \"score\"], \"corners\": []}\n");
    EXPECT_EQ(listed(Scored{}), "");
    EXPECT_EQ(csv(Scored{}), "x,y,score\n");
}

// Every length of number in every column, and far more than one block of
// text with rows of one and of many corners.
TEST(CornerTable, SameTextAsStreamFormatting) {
    const std::vector<int> numbers = {0, 7, 10, 99, 100, 999, 1000, 9999, 10000, 123456, -1, -10000, INT_MAX, INT_MIN};
    Scored edge_cases;
    for (int y : numbers)
        for (int x : numbers)
            for (int score : numbers) {
                edge_cases.corners.push_back(ImageRef(x, y));
                edge_cases.scores.push_back(score);
            }
    Scored many;
    for (int y = 3; y < 9000; ++y)
        for (int x = 3; x < 3 + (y % 7) * 3; x += 3) {
            many.corners.push_back(ImageRef(x * 37 % 12000, y));
            many.scores.push_back(x * y % 5000);
        }
    for (const Scored* s : {&edge_cases, &many}) {
        EXPECT_EQ(listed(*s), reference_lines(*s, " "));
        EXPECT_EQ(csv(*s), "x,y,score\n" + reference_lines(*s, ","));
    }
    ASSERT_GT(listed(many).size(), 2u * 65536);
}

// A real parser reads back the object: its fields, and every corner.
TEST(CornerTable, JsonParsesWithZeroOneAndManyCorners) {
    Scored many;
    for (int i = 0; i < 50000; ++i) {
        many.corners.push_back(ImageRef(3 + i % 4000, 3 + i / 4000));
        many.scores.push_back(i % 4081);
    }
    const Scored cases[] = {{}, {{ImageRef(5, 6)}, {77}}, many};
    for (const Scored& s : cases)
        for (bool limits : {false, true}) {
            CornerRunInfo info;
            info.image_size = ImageRef(4006, 20);
            info.n = 12;
            info.threshold = -7;
            info.nonmax = limits;
            if (limits) {
                info.max_corners = 1000000000000LL;
                info.grid = 64;
            }
            const nlohmann::json parsed = nlohmann::json::parse(json(info, s));
            EXPECT_EQ(parsed.at("width"), 4006);
            EXPECT_EQ(parsed.at("height"), 20);
            EXPECT_EQ(parsed.at("n"), 12);
            EXPECT_EQ(parsed.at("threshold"), -7);
            EXPECT_EQ(parsed.at("nonmax"), limits);
            EXPECT_EQ(parsed.contains("max_corners"), limits);
            EXPECT_EQ(parsed.contains("grid"), limits);
            if (limits) {
                EXPECT_EQ(parsed.at("max_corners"), 1000000000000LL);
                EXPECT_EQ(parsed.at("grid"), 64);
            }
            EXPECT_EQ(parsed.at("columns"), nlohmann::json({"x", "y", "score"}));
            const nlohmann::json& corners = parsed.at("corners");
            ASSERT_TRUE(corners.is_array());
            ASSERT_EQ(corners.size(), s.corners.size());
            for (size_t i = 0; i < s.corners.size(); ++i)
                ASSERT_EQ(corners[i], nlohmann::json({s.corners[i].x, s.corners[i].y, s.scores[i]})) << i;
        }
}

// On a photo, with suppression: each form read back gives exactly the
// corners and scores of suppression's own scored result.
TEST(CornerTable, FormsCarrySuppressionsScores) {
    Lumo::Image<unsigned char> image;
    std::ifstream in(std::string(SOURCE_DIR) + "/samples/rocket.pgm", std::ios::binary);
    Lumo::img_load(image, in);
    for (int n : {9, 12}) {
        std::vector<ImageRef> all;
        Lumo::segment_test(n, image, all, 20);
        std::vector<std::pair<ImageRef, int>> expected;
        Lumo::fast_nonmax_t<std::pair<ImageRef, int>, Lumo::collect_score>(image, all, 20, expected);
        ASSERT_GT(expected.size(), 100u);

        Scored found;
        Lumo::detect_scored(n, image, 20, true, found.corners, found.scores);
        CornerRunInfo info;
        info.image_size = image.size();
        info.n = n;
        info.nonmax = true;

        std::vector<std::pair<ImageRef, int>> from_list, from_csv, from_json;
        std::istringstream list_text(listed(found));
        for (int x, y, s; list_text >> x >> y >> s;) from_list.push_back({ImageRef(x, y), s});
        std::istringstream csv_text(csv(found));
        std::string line;
        std::getline(csv_text, line);
        EXPECT_EQ(line, "x,y,score");
        for (int x, y, s; std::getline(csv_text, line);) {
            ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%d", &x, &y, &s), 3) << line;
            from_csv.push_back({ImageRef(x, y), s});
        }
        const nlohmann::json parsed = nlohmann::json::parse(json(info, found));
        for (const nlohmann::json& c : parsed.at("corners")) from_json.push_back({ImageRef(c[0], c[1]), c[2]});
        EXPECT_EQ(from_list, expected) << "n=" << n;
        EXPECT_EQ(from_csv, expected) << "n=" << n;
        EXPECT_EQ(from_json, expected) << "n=" << n;
    }
}

}  // namespace
