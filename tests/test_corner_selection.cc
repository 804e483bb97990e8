// Scores with detection, and the strongest-K selections against a plain
// selection that sorts everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "lumo/detect/corner_scores.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/io/image_io.h"
#include "tests/support/files.h"

using namespace Lumo;

namespace {

// Parallel lists: scores[i] belongs to corners[i], so both must have the same length and be
// changed together.
struct Scored {
    std::vector<ImageRef> corners;
    std::vector<int> scores;
};

// Sorts every corner by (score descending, list order) and keeps the first
// `keep` of each group, in list order.
template <class GroupOf>
Scored brute_force(const Scored& in, std::size_t keep, GroupOf group_of) {
    // Holds indices into the input, not corners, so that a choice made within a group can be
    // marked against the original list. The order of the groups has no effect on the result.
    std::map<long long, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < in.corners.size(); ++i) groups[group_of(in.corners[i])].push_back(i);
    std::vector<char> kept(in.corners.size(), 0);
    for (auto& group : groups) {
        std::vector<std::size_t>& members = group.second;
        // The index breaks ties, which makes the order total: with scores 5, 8, 5 the sorted
        // indices are 1, 0, 2.
        std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return std::make_tuple(-in.scores[a], a) < std::make_tuple(-in.scores[b], b);
        });
        // A group with fewer than `keep` members is kept whole, and a `keep` of 0 keeps nothing.
        for (std::size_t i = 0; i < members.size() && i < keep; ++i) kept[members[i]] = 1;
    }
    Scored out;
    // A second pass in input order undoes the sorting, so the result is a subsequence of the
    // input.
    for (std::size_t i = 0; i < in.corners.size(); ++i)
        if (kept[i]) {
            out.corners.push_back(in.corners[i]);
            out.scores.push_back(in.scores[i]);
        }
    return out;
}

Image<unsigned char> sample() {
    Image<unsigned char> image;
    std::ifstream in(std::string(SOURCE_DIR) + "/samples/rocket.pgm", std::ios::binary);
    img_load(image, in);
    return image;
}

}  // namespace

TEST(CornerScores, DetectionWithScoresAgreesWithSuppressionsScores) {
    const Image<unsigned char> image = sample();
    for (int n : {7, 9, 12})
        for (int threshold : {-3, 0, 20, 60}) {
            std::vector<ImageRef> all;
            segment_test(n, image, all, threshold);
            Scored plain, suppressed;
            detect_scored(n, image, threshold, false, plain.corners, plain.scores);
            detect_scored(n, image, threshold, true, suppressed.corners, suppressed.scores);
            // Compares order as well as content: scoring without suppression must list the corners
            // just as segment_test does.
            EXPECT_EQ(plain.corners, all);

            std::vector<std::pair<ImageRef, int>> expected;
            // The independent route to the same answer: suppression is run on the unsuppressed
            // corners and reports its own scores.
            fast_nonmax_t<std::pair<ImageRef, int>, collect_score>(image, all, threshold, expected);
            // The loop below indexes both lists by the length of `expected`, so a mismatch has to
            // stop the test here.
            ASSERT_EQ(suppressed.corners.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(suppressed.corners[i], expected[i].first);
                EXPECT_EQ(suppressed.scores[i], expected[i].second);
            }
            // Every suppressed corner keeps the score it had before.
            std::map<std::pair<int, int>, int> score_of;
            // Suppression removes entries, so indices in the two lists no longer match, and scores
            // are looked up by position instead.
            for (std::size_t i = 0; i < plain.corners.size(); ++i)
                score_of[{plain.corners[i].x, plain.corners[i].y}] = plain.scores[i];
            for (std::size_t i = 0; i < suppressed.corners.size(); ++i)
                EXPECT_EQ((score_of[{suppressed.corners[i].x, suppressed.corners[i].y}]), suppressed.scores[i]);
        }
}

TEST(CornerSelection, StrongestAgainstSortingEverything) {
    const Image<unsigned char> image = sample();
    Scored all;
    detect_scored(9, image, 20, false, all.corners, all.scores);
    // Makes sure that k = 500 really cuts the list, and that size() - 1 below cannot wrap round.
    ASSERT_GT(all.corners.size(), 1000u);
    // Covers keeping nothing, dropping exactly one corner, and asking for more than there are.
    for (std::size_t k : {0ul, 1ul, 7ul, 500ul, all.corners.size() - 1, all.corners.size() + 5}) {
        // The selection edits its lists in place, so every round starts from a fresh copy.
        Scored got = all;
        select_strongest(got.corners, got.scores, k);
        // One constant key puts all corners into a single group, which turns the grouped selection
        // into a global one.
        const Scored expected = brute_force(all, k, [](const ImageRef&) { return 0LL; });
        EXPECT_EQ(got.corners, expected.corners) << "k = " << k;
        EXPECT_EQ(got.scores, expected.scores) << "k = " << k;
    }
}

TEST(CornerSelection, PerCellAgainstSortingEverything) {
    const Image<unsigned char> image = sample();
    Scored all;
    detect_scored(9, image, 20, true, all.corners, all.scores);
    // With cells of 1 every corner has a cell to itself and nothing is dropped; with 4000, all
    // corners with coordinates below 4000 compete in one cell.
    for (int cell : {1, 5, 16, 33, 4000})
        for (std::size_t k : {1ul, 2ul, 10ul}) {
            Scored got = all;
            select_strongest_per_cell(got.corners, got.scores, cell, k);
            const Scored expected = brute_force(all, k, [cell](const ImageRef& p) {
                // Packs cell row and column into one key, unique while columns stay below 1000000.
                // With cells of 16, (40, 20) lies in row 1, column 2 and gets 1000002.
                return static_cast<long long>(p.y / cell) * 1000000 + p.x / cell;
            });
            EXPECT_EQ(got.corners, expected.corners) << "cell " << cell << ", k = " << k;
            EXPECT_EQ(got.scores, expected.scores) << "cell " << cell << ", k = " << k;
        }
}

TEST(CornerSelection, TiesGoToTheEarlierCorner) {
    // Equal scores everywhere: the first corners of the list (and of each
    // cell) win.
    Scored all;
    for (int y = 3; y < 13; ++y)
        for (int x = 3; x < 13; ++x) {
            all.corners.push_back(ImageRef(x, y));
            // Odd columns score 1 and even ones 0, so ties are broken among the odd columns and
            // (4, 3) is passed over although it comes second in the list.
            all.scores.push_back(x % 2);
        }
    Scored strongest = all;
    select_strongest(strongest.corners, strongest.scores, 3);
    EXPECT_EQ(strongest.corners, (std::vector<ImageRef>{ImageRef(3, 3), ImageRef(5, 3), ImageRef(7, 3)}));

    Scored per_cell = all;
    // Cells of 8 split both axes into 3..7 and 8..12, giving four cells. In the right-hand ones x
    // = 8 comes first but scores 0, so x = 9 wins.
    select_strongest_per_cell(per_cell.corners, per_cell.scores, 8, 1);
    EXPECT_EQ(per_cell.corners,
              (std::vector<ImageRef>{ImageRef(3, 3), ImageRef(9, 3), ImageRef(3, 8), ImageRef(9, 8)}));
}
