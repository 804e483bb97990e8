// The generated decision-tree detectors: against a brute-force segment test
// on every ring labelling, as a fresh run of their generator, in the shape of
// their first levels, and in the scan rules of whole images.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lumo/detect/fast_corner.h"
#include "lumo/image.h"
#include "lumo/detect/segment_trees.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

using namespace Lumo;

using test_support::read_file;

namespace {

using TreeTest = bool (*)(const unsigned char*, const int[16], int, int);
using TreeScan = void (*)(const BasicImage<unsigned char>&, std::vector<ImageRef>&, int);

struct Tree {
    int n;
    TreeTest is_corner;
    TreeScan scan;
};

const Tree kTrees[] = {
    {7, Internal::is_corner_tree_7, Internal::segment_test_tree_7},
    {8, Internal::is_corner_tree_8, Internal::segment_test_tree_8},
    {9, Internal::is_corner_tree_9, Internal::segment_test_tree_9},
    {10, Internal::is_corner_tree_10, Internal::segment_test_tree_10},
    {11, Internal::is_corner_tree_11, Internal::segment_test_tree_11},
    {12, Internal::is_corner_tree_12, Internal::segment_test_tree_12},
};

// The literal test on a label mask: n set bits in a row around the 16-cycle.
bool has_arc(unsigned mask, int n) {
    for (int start = 0; start < 16; ++start) {
        int run = 0;
        while (run < n && (mask >> ((start + run) % 16) & 1)) ++run;
        if (run == n) return true;
    }
    return false;
}

// has_arc for every mask, per n.
const std::vector<bool>& arc_table(int n) {
    static std::vector<bool> tables[17];
    if (tables[n].empty()) {
        tables[n].resize(1 << 16);
        for (unsigned m = 0; m < (1u << 16); ++m) tables[n][m] = has_arc(m, n);
    }
    return tables[n];
}

// A centre and its ring laid out in a row: ring pixel k sits at offset k + 1.
struct Ring {
    unsigned char pixels[17] = {};
    int offsets[16];
    Ring() {
        for (int k = 0; k < 16; ++k) offsets[k] = k + 1;
    }
};

enum Label { SIMILAR = 0, BRIGHTER = 1, DARKER = 2 };

// Pixel values at the edges of each label for centre c and threshold t:
// similar is c + t (upper edge) or c - t (lower edge), kept within a byte.
struct Values {
    int centre, brighter, darker, similar_high, similar_low;
    Values(int c, int t)
        : centre(c),
          brighter(c + t + 1),
          darker(c - t - 1),
          similar_high(std::min(c + t, 255)),
          similar_low(std::max(c - t, 0)) {}
};

// Counts the labellings on which a tree and the literal test disagree and
// describes the first few.
struct Disagreements {
    long count = 0;
    std::string first;
    void note(int n, unsigned brighter, unsigned darker, bool tree) {
        if (count++ < 5) {
            char line[120];
            std::snprintf(line, sizeof line, "n=%d brighter=%04x darker=%04x tree says %s\n", n, brighter, darker,
                          tree ? "corner" : "no corner");
            first += line;
        }
    }
};

// Runs every tree on one labelling (labels[k] per ring pixel) and compares.
void check_labelling(const Values& v, int t, const int labels[16], bool similar_high_on_even, Ring& ring,
                     Disagreements& out) {
    unsigned brighter = 0, darker = 0;
    ring.pixels[0] = static_cast<unsigned char>(v.centre);
    for (int k = 0; k < 16; ++k) {
        const bool high = (k % 2 == 0) == similar_high_on_even;
        const int value = labels[k] == BRIGHTER ? v.brighter
                          : labels[k] == DARKER ? v.darker
                          : high                ? v.similar_high
                                                : v.similar_low;
        ring.pixels[k + 1] = static_cast<unsigned char>(value);
        if (labels[k] == BRIGHTER) brighter |= 1u << k;
        if (labels[k] == DARKER) darker |= 1u << k;
    }
    for (const Tree& tree : kTrees) {
        const bool expected = arc_table(tree.n)[brighter] || arc_table(tree.n)[darker];
        const bool got = tree.is_corner(ring.pixels, ring.offsets, v.centre + t, v.centre - t);
        if (got != expected) out.note(tree.n, brighter, darker, got);
    }
}

TEST(SegmentTrees, AgreeWithTheLiteralTestOnEveryLabelling) {
    // All 3^16 labellings at t = 20, ring values right at the label edges.
    const int t = 20;
    const Values v(100, t);
    Ring ring;
    Disagreements wrong;
    int labels[16] = {};
    for (;;) {
        check_labelling(v, t, labels, true, ring, wrong);
        int k = 0;
        while (k < 16 && labels[k] == 2) labels[k++] = 0;
        if (k == 16) break;
        ++labels[k];
    }
    EXPECT_EQ(wrong.count, 0) << wrong.first;
}

TEST(SegmentTrees, AgreeWithTheLiteralTestAtOtherThresholds) {
    struct Case {
        int centre, threshold;
        bool similar_high_on_even;
    };
    // Random labellings; t = 0 makes similar mean equal to the centre.
    const Case cases[] = {{100, 0, true}, {50, 1, false}, {100, 20, false}, {0, 0, true}, {255, 0, true}};
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> label(0, 2);
    for (const Case& c : cases) {
        const Values v(c.centre, c.threshold);
        Ring ring;
        Disagreements wrong;
        int labels[16];
        for (int i = 0; i < 300000; ++i) {
            for (int& l : labels) {
                l = label(random);
                // A centre at 0 has nothing darker, one at 255 nothing brighter.
                if ((c.centre == 0 && l == DARKER) || (c.centre == 255 && l == BRIGHTER)) l = SIMILAR;
            }
            check_labelling(v, c.threshold, labels, c.similar_high_on_even, ring, wrong);
        }
        EXPECT_EQ(wrong.count, 0) << "t=" << c.threshold << " c=" << c.centre << "\n" << wrong.first;
    }

    // t = 200 leaves room for one side only: every brighter/similar labelling
    // with c = 54, every darker/similar one with c = 201.
    for (const Label side : {BRIGHTER, DARKER}) {
        const Values v(side == BRIGHTER ? 54 : 201, 200);
        Ring ring;
        Disagreements wrong;
        int labels[16];
        for (unsigned m = 0; m < (1u << 16); ++m) {
            for (int k = 0; k < 16; ++k) labels[k] = (m >> k & 1) ? side : SIMILAR;
            check_labelling(v, 200, labels, m % 2 == 0, ring, wrong);
        }
        EXPECT_EQ(wrong.count, 0) << "t=200\n" << wrong.first;
    }
}

TEST(SegmentTrees, CheckedInCodeIsWhatTheGeneratorWrites) {
    const std::string fresh = std::string(BINARY_DIR) + "/segment_trees_regenerated.cc";
    std::remove(fresh.c_str());
    const test_support::ProcessResult run =
        test_support::run_process({TREE_GENERATOR, std::string(SOURCE_DIR) + "/samples/rocket.pgm", fresh});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string expected = read_file(fresh);
    const std::string checked_in = read_file(std::string(SOURCE_DIR) + "/lumo/detect/segment_trees.cc");
    ASSERT_FALSE(expected.empty());
    if (expected != checked_in) {
        size_t line = 1;
        for (size_t i = 0; i < std::min(expected.size(), checked_in.size()) && expected[i] == checked_in[i]; ++i)
            line += expected[i] == '\n';
        FAIL() << "lumo/detect/segment_trees.cc differs from the generator's output from line " << line
               << "; regenerate it (see its first lines)";
    }
    std::remove(fresh.c_str());
}

// A tree read back from the generated code, which has one fixed shape:
//   if (p[o[K]] > hi) { B } else if (p[o[K]] < lo) { D } else { S }
//   if (p[o[K]] > hi) { yes } else { no }
//   if (p[o[K]] < lo) { yes } else { no }
//   return true;  /  return false;
struct ParsedNode {
    char kind = '?';  // 'T', 'B', 'D'; '+' corner leaf, '-' not-a-corner leaf
    int pixel = -1;
    std::unique_ptr<ParsedNode> brighter, darker, other;  // other: similar, or the one-sided "no"
};

class TreeParser {
public:
    TreeParser(const std::string& code, int n) {
        std::istringstream in(code);
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            const size_t first = line.find_first_not_of(' ');
            line = first == std::string::npos ? "" : line.substr(first);
            if (line == "struct Tree" + std::to_string(n) + " {") {
                inside = true;
                std::getline(in, line);  // the function's signature
                continue;
            }
            if (inside && line == "};") break;  // end of the struct
            if (inside) lines_.push_back(line);
        }
    }

    // The root, with all lines of the function body used up.
    std::unique_ptr<ParsedNode> parse() {
        std::unique_ptr<ParsedNode> root = node();
        expect("}");  // end of the function
        if (at_ != lines_.size()) ok_ = false;
        return ok_ ? std::move(root) : nullptr;
    }

private:
    const std::string& next() {
        static const std::string end;
        return at_ < lines_.size() ? lines_[at_++] : end;
    }

    void expect(const std::string& line) {
        if (next() != line) ok_ = false;
    }

    std::unique_ptr<ParsedNode> node() {
        auto result = std::make_unique<ParsedNode>();
        if (!ok_) return result;
        const std::string line = next();
        int k = -1;
        char op = 0;
        char bound[3] = {};
        if (line == "return true;") {
            result->kind = '+';
        } else if (line == "return false;") {
            result->kind = '-';
        } else if (std::sscanf(line.c_str(), "if (p[o[%d]] %c %2[a-z]) {", &k, &op, bound) == 3 &&
                   ((op == '>' && std::string(bound) == "hi") || (op == '<' && std::string(bound) == "lo"))) {
            result->pixel = k;
            const std::string pixel = "p[o[" + std::to_string(k) + "]]";
            (op == '>' ? result->brighter : result->darker) = node();
            const std::string after = next();
            if (op == '>' && after == "} else if (" + pixel + " < lo) {") {
                result->kind = 'T';
                result->darker = node();
                expect("} else {");
            } else if (after == "} else {") {
                result->kind = op == '>' ? 'B' : 'D';
            } else {
                ok_ = false;
            }
            result->other = node();
            expect("}");
        } else {
            ok_ = false;
        }
        return result;
    }

    std::vector<std::string> lines_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Each ring pixel at most once on every path, and every node well formed.
bool reads_each_pixel_once(const ParsedNode& node, unsigned read) {
    if (node.kind == '+' || node.kind == '-') return true;
    if (node.pixel < 0 || node.pixel > 15 || (read >> node.pixel & 1)) return false;
    read |= 1u << node.pixel;
    for (const ParsedNode* child : {node.brighter.get(), node.darker.get(), node.other.get()})
        if (child && !reads_each_pixel_once(*child, read)) return false;
    return true;
}

const ParsedNode* follow(const ParsedNode* node, const std::string& path) {
    for (char outcome : path) {
        if (!node) return nullptr;
        node = outcome == 'B' ? (node->kind == 'D' ? nullptr : node->brighter.get())
               : outcome == 'D' ? (node->kind == 'B' ? nullptr : node->darker.get())
                                : node->other.get();
    }
    return node;
}

TEST(SegmentTrees, GeneratedCodeHasTheDocumentedTopLevels) {
    const std::string code = read_file(std::string(SOURCE_DIR) + "/lumo/detect/segment_trees.cc");
    struct Level {
        const char* path;
        int pixel[4];  // n = 9, 10, 11, 12
        char kind[4];  // 'T', 'B' or 'D' (whose "no" is a not-a-corner leaf), '-' a not-a-corner leaf
    };
    const Level top[] = {
        {"", {4, 4, 4, 4}, {'T', 'T', 'T', 'T'}},          {"B", {15, 14, 14, 14}, {'T', 'T', 'T', 'T'}},
        {"BB", {5, 6, 7, 7}, {'T', 'T', 'T', 'T'}},        {"BD", {11, 7, 7, 7}, {'T', 'T', 'T', 'T'}},
        {"BS", {8, 8, 8, 10}, {'T', 'B', 'B', 'B'}},       {"D", {15, 8, 8, 9}, {'T', 'T', 'T', 'T'}},
        {"DB", {11, 15, 15, 1}, {'T', 'T', 'T', 'T'}},     {"DD", {6, 2, 1, 0}, {'T', 'T', 'T', 'T'}},
        {"DS", {8, 14, 13, 13}, {'T', 'T', 'T', 'D'}},     {"S", {12, 12, 12, 12}, {'T', 'T', 'T', 'T'}},
        {"SB", {11, 14, 15, 0}, {'B', 'B', 'B', 'B'}},     {"SD", {11, 14, 15, 8}, {'D', 'D', 'D', 'D'}},
        {"SS", {-1, -1, -1, -1}, {'-', '-', '-', '-'}},
    };
    for (const Tree& tree : kTrees) {
        std::unique_ptr<ParsedNode> root = TreeParser(code, tree.n).parse();
        ASSERT_TRUE(root) << "cannot read the tree for n=" << tree.n;
        EXPECT_TRUE(reads_each_pixel_once(*root, 0)) << "n=" << tree.n;
        if (tree.n < 9) continue;
        for (const Level& level : top) {
            const int i = tree.n - 9;
            const ParsedNode* node = follow(root.get(), level.path);
            ASSERT_TRUE(node) << "n=" << tree.n << " path " << level.path;
            EXPECT_EQ(node->kind, level.kind[i]) << "n=" << tree.n << " path " << level.path;
            EXPECT_EQ(node->pixel, level.pixel[i]) << "n=" << tree.n << " path " << level.path;
            if (node->kind == 'B' || node->kind == 'D') {
                EXPECT_EQ(node->other->kind, '-') << "n=" << tree.n << " path " << level.path;
            }
        }
    }
}

// Image-level behaviour, through the tree scans and the public detectors.

struct Detector {
    int n;
    TreeScan scan;
    std::string name;
};

std::vector<Detector> all_detectors() {
    std::vector<Detector> detectors;
    for (const Tree& tree : kTrees) {
        detectors.push_back({tree.n, tree.scan, "tree scan " + std::to_string(tree.n)});
        detectors.push_back({tree.n, nullptr, "segment_test " + std::to_string(tree.n)});
    }
    return detectors;
}

std::vector<ImageRef> run(const Detector& d, const BasicImage<unsigned char>& image, int threshold,
                          std::vector<ImageRef> corners = {}) {
    if (d.scan)
        d.scan(image, corners, threshold);
    else
        segment_test(d.n, image, corners, threshold);
    return corners;
}

Image<unsigned char> uniform(int width, int height, unsigned char value) {
    Image<unsigned char> image(ImageRef(width, height));
    for (int i = 0; i < image.totalsize(); ++i) image.data()[i] = value;
    return image;
}

std::vector<ImageRef> refs(std::initializer_list<std::pair<int, int>> list) {
    std::vector<ImageRef> result;
    for (const auto& p : list) result.push_back(ImageRef(p.first, p.second));
    return result;
}

TEST(SegmentTreeScan, ExaminesExactlyTheInteriorInRasterOrder) {
    // A negative threshold makes every examined centre a corner, so the
    // output shows which centres are examined and in what order.
    struct Case {
        int width, height, threshold;
        std::vector<ImageRef> expected;
    };
    const Case cases[] = {
        {6, 20, -1, {}},
        {20, 6, -1, {}},
        {6, 6, -1, {}},
        {0, 0, -1, {}},
        {7, 7, -1, refs({{3, 3}})},
        {9, 8, -1, refs({{3, 3}, {4, 3}, {5, 3}, {3, 4}, {4, 4}, {5, 4}})},
        {9, 8, INT_MIN, refs({{3, 3}, {4, 3}, {5, 3}, {3, 4}, {4, 4}, {5, 4}})},
        {9, 8, 0, {}},
        {9, 8, 20, {}},
    };
    for (const Detector& d : all_detectors())
        for (const Case& c : cases)
            for (unsigned char value : {0, 77, 255}) {
                const Image<unsigned char> image = uniform(c.width, c.height, value);
                EXPECT_EQ(run(d, image, c.threshold), c.expected)
                    << d.name << ", " << c.width << "x" << c.height << " t=" << c.threshold;
            }
}

TEST(SegmentTreeScan, AppendsAfterExistingEntries) {
    const Image<unsigned char> image = uniform(9, 8, 5);
    for (const Detector& d : all_detectors())
        EXPECT_EQ(run(d, image, -1, refs({{-1, -1}})),
                  refs({{-1, -1}, {3, 3}, {4, 3}, {5, 3}, {3, 4}, {4, 4}, {5, 4}}))
            << d.name;
}

TEST(SegmentTreeScan, RingAllBrighterOrAllDarkerIsACornerUpToTheLastThreshold) {
    // Centre 0 in a ring of 255 and the reverse: the largest contrast there is.
    for (const Detector& d : all_detectors())
        for (const auto& values : {std::make_pair(0, 255), std::make_pair(255, 0), std::make_pair(90, 10)}) {
            Image<unsigned char> image = uniform(7, 7, static_cast<unsigned char>(values.second));
            image[ImageRef(3, 3)] = static_cast<unsigned char>(values.first);
            const int contrast = std::abs(values.first - values.second);
            for (int t : {0, 20, contrast - 1})
                EXPECT_EQ(run(d, image, t), refs({{3, 3}})) << d.name << " t=" << t;
            for (int t : {contrast, 255, 1000, INT_MAX}) EXPECT_EQ(run(d, image, t), refs({})) << d.name << " t=" << t;
        }
}

// The radius-3 circle, written out here so that the reference does not share
// the detectors' table.
const int circle[16][2] = {{0, 3},  {1, 3},   {2, 2},   {3, 1},   {3, 0},  {3, -1},  {2, -2}, {1, -3},
                           {0, -3}, {-1, -3}, {-2, -2}, {-3, -1}, {-3, 0}, {-3, 1}, {-2, 2}, {-1, 3}};

TEST(Ring, IsTheCircleOfRadiusThreeInOrder) {
    for (int k = 0; k < 16; ++k) EXPECT_EQ(ring_offsets[k], ImageRef(circle[k][0], circle[k][1])) << k;
}

// Brute-force detector over a whole image, reading the ring by coordinates.
std::vector<ImageRef> literal_scan(const BasicImage<unsigned char>& image, int n, int t) {
    std::vector<ImageRef> corners;
    for (int y = 3; y < image.size().y - 3; ++y)
        for (int x = 3; x < image.size().x - 3; ++x) {
            const int c = image[ImageRef(x, y)];
            unsigned brighter = 0, darker = 0;
            for (int k = 0; k < 16; ++k) {
                const int v = image[ImageRef(x + circle[k][0], y + circle[k][1])];
                if (v > c + t) brighter |= 1u << k;
                if (v < c - t) darker |= 1u << k;
            }
            if (has_arc(brighter, n) || has_arc(darker, n)) corners.push_back(ImageRef(x, y));
        }
    return corners;
}

TEST(SegmentTreeScan, MatchesTheLiteralTestOnImages) {
    // Few grey levels in blocks give plenty of corners of every length.
    std::mt19937 random(777);
    std::uniform_int_distribution<int> level(0, 3);
    Image<unsigned char> image(ImageRef(61, 37));
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x) image[y][x] = static_cast<unsigned char>(60 * level(random));
    for (int y = 0; y < 37; y += 2)
        for (int x = 0; x < 61; ++x) image[y][x] = image[y][x - x % 3];
    image[ImageRef(0, 0)] = 255;
    for (const Detector& d : all_detectors())
        for (int t : {0, 20, 59, 60, 255}) {
            const std::vector<ImageRef> expected = literal_scan(image, d.n, t);
            if (t == 20) {
                EXPECT_FALSE(expected.empty()) << d.name;
            }
            EXPECT_EQ(run(d, image, t), expected) << d.name << " t=" << t;
        }
}

}  // namespace
