// The decoders' warnings reach the handler of the thread that decodes, and
// nothing reaches standard error; TIFF error texts stay with their thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <thread>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/warnings.h"
#include "tests/support/files.h"

using namespace Lumo;

namespace {

// A JPEG that libjpeg reads with one warning: two stray bytes after the first marker.
std::string damaged_jpeg() {
    const std::string good = test_support::read_file(std::string(SOURCE_DIR) + "/samples/rocket.jpg");
    return good.substr(0, 2) + std::string("\0\0", 2) + good.substr(2);
}
const char* const jpeg_warning = "JPEG image: Corrupt JPEG data: 2 extraneous bytes before marker 0xe0";

// An 8 x 8 grey little-endian TIFF in one strip, with the given entries
// (tag, value) added to or, with the value -1, removed from its directory.
std::string small_tiff(const std::vector<std::pair<int, int>>& changes) {
    std::vector<std::pair<int, int>> entries = {{256, 8}, {257, 8}, {258, 8}, {259, 1}, {262, 1},
                                                {273, 0}, {277, 1}, {278, 8}, {279, 64}};
    for (const auto& change : changes) {
        if (change.second < 0)
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [&](const std::pair<int, int>& e) { return e.first == change.first; }),
                          entries.end());
        else
            entries.push_back(change);
    }
    std::string file("II*\0\x08\0\0\0", 8);
    const auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file += static_cast<char>(value >> (8 * i) & 0xff);
    };
    const std::uint32_t pixels_at = static_cast<std::uint32_t>(8 + 2 + entries.size() * 12 + 4);
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& entry : entries) {
        const bool offset = entry.first == 273;
        put(static_cast<std::uint32_t>(entry.first), 2);
        put(offset || entry.first == 279 ? 4 : 3, 2);  // LONG or SHORT
        put(1, 4);
        put(offset ? pixels_at : static_cast<std::uint32_t>(entry.second), 4);
    }
    put(0, 4);
    for (int i = 0; i < 64; ++i) file += static_cast<char>(i * 4);
    return file;
}
const char* const tiff_warning = "TIFF image: Unknown field with tag 65000 (0xfde8) encountered";

// Loads `data` and returns the warnings given on this thread and the error, if any.
std::vector<std::string> load(const std::string& data) {
    std::vector<std::string> seen;
    const WarningScope collect([&seen](const std::string& text) { seen.push_back(text); });
    std::istringstream in(data);
    Image<unsigned char> image;
    try {
        img_load(image, in);
    } catch (const Exceptions::All& e) {
        seen.push_back("error: " + e.message);
    }
    return seen;
}

TEST(Warnings, GoToTheHandlerOfTheThread) {
    EXPECT_EQ(load(damaged_jpeg()), std::vector<std::string>{jpeg_warning});
    EXPECT_EQ(load(small_tiff({{65000, 7}})), std::vector<std::string>{tiff_warning});
    EXPECT_EQ(load(small_tiff({})), std::vector<std::string>{});

    // An inner scope takes them while it lasts; the outer one gets them back.
    std::vector<std::string> outer;
    const WarningScope outer_scope([&outer](const std::string& text) { outer.push_back(text); });
    EXPECT_EQ(load(damaged_jpeg()).size(), 1u);
    EXPECT_TRUE(outer.empty());
    std::istringstream in(damaged_jpeg());
    Image<unsigned char> image;
    img_load(image, in);
    EXPECT_EQ(outer, std::vector<std::string>{jpeg_warning});
}

TEST(Warnings, NeverPrinted) {
    // Standard error is a file for the length of the decoding.
    char name[] = "/tmp/segcorner_stderr_XXXXXX";
    const int capture = mkstemp(name);
    const int saved = dup(2);
    dup2(capture, 2);
    for (const std::string& data : {damaged_jpeg(), small_tiff({{65000, 7}}), small_tiff({{257, -1}})}) {
        std::istringstream in(data);
        Image<unsigned char> image;
        try {
            img_load(image, in);  // no handler: dropped
        } catch (const Exceptions::All&) {
        }
    }
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(test_support::read_file(name), "");
    close(capture);
    unlink(name);
}

// Several threads decode at once; each sees its own warnings and errors only.
TEST(Warnings, EachThreadKeepsItsOwn) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> inputs = {
        {damaged_jpeg(), {jpeg_warning}},
        {small_tiff({{65000, 7}}), {tiff_warning}},
        {small_tiff({{257, -1}}), {"error: Image input: Cannot handle zero number of strips"}},
        {small_tiff({{256, -1}}), {"error: Image input: Cannot handle zero scanline size"}},
        {small_tiff({}), {}},
    };
    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            const auto& input = inputs[t % inputs.size()];
            for (int i = 0; i < 40; ++i) mismatches[t] += load(input.first) != input.second;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
