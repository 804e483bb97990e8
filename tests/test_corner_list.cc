// The corner list text: the same bytes as plain stream formatting, across
// every change of number length, rows, and the writer's block boundary.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/whole_image_outputs.h"
#include "progs/corner_list.h"

using Lumo::ImageRef;

namespace {

std::string listed(const std::vector<ImageRef>& corners) {
    std::ostringstream out;
    write_corner_list(corners, out);
    return out.str();
}

std::string reference(const std::vector<ImageRef>& corners) {
    std::ostringstream out;
    for (const ImageRef& c : corners) out << c.x << ' ' << c.y << '\n';
    return out.str();
}

TEST(CornerList, EveryNumberLength) {
    const std::vector<int> numbers = {0,     3,      9,       10,      99, 100,    999,    1000,
                                      9999,  10000,  99999,   123456,  -1, -9999, -10000, INT_MAX,
                                      INT_MIN};
    std::vector<ImageRef> corners;
    for (int y : numbers)
        for (int x : numbers) corners.push_back(ImageRef(x, y));
    EXPECT_EQ(listed(corners), reference(corners));
    EXPECT_EQ(listed({}), "");
}

// Far more than one block of text, with rows of one and of many corners.
TEST(CornerList, ManyRows) {
    std::vector<ImageRef> corners;
    for (int y = 3; y < 12000; ++y)
        for (int x = 3; x < 3 + (y % 7) * 3; x += 3) corners.push_back(ImageRef(x * 37 % 12000, y));
    const std::string expected = reference(corners);
    ASSERT_GT(expected.size(), 2u * 65536);
    EXPECT_EQ(listed(corners), expected);
}

}  // namespace
