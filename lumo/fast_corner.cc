// Temporary literal segment test; replaced by the generated decision trees.
#include "lumo/fast_corner.h"

namespace Lumo {

const ImageRef ring_offsets[16] = {
    ImageRef(0, 3),  ImageRef(1, 3),   ImageRef(2, 2),   ImageRef(3, 1),
    ImageRef(3, 0),  ImageRef(3, -1),  ImageRef(2, -2),  ImageRef(1, -3),
    ImageRef(0, -3), ImageRef(-1, -3), ImageRef(-2, -2), ImageRef(-3, -1),
    ImageRef(-3, 0), ImageRef(-3, 1),  ImageRef(-2, 2),  ImageRef(-1, 3),
};

namespace {
void literal_test(int n, const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int t) {
    const int w = image.size().x, h = image.size().y;
    int offset[16];
    for (int k = 0; k < 16; ++k) offset[k] = ring_offsets[k].x + ring_offsets[k].y * w;
    if (h <= 6) return;
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x) {
            const unsigned char* p = image[y] + x;
            const int hi = *p + t, lo = *p - t;
            int run_b = 0, run_d = 0;
            bool corner = false;
            for (int k = 0; k < 32 && !corner; ++k) {
                const int v = p[offset[k % 16]];
                run_b = v > hi ? run_b + 1 : 0;
                run_d = v < lo ? run_d + 1 : 0;
                corner = run_b >= n || run_d >= n;
            }
            if (corner) corners.push_back(ImageRef(x, y));
        }
}
}  // namespace

void segment_test_7(const BasicImage<unsigned char>& i, std::vector<ImageRef>& c, int t) { literal_test(7, i, c, t); }
void segment_test_8(const BasicImage<unsigned char>& i, std::vector<ImageRef>& c, int t) { literal_test(8, i, c, t); }
void segment_test_9(const BasicImage<unsigned char>& i, std::vector<ImageRef>& c, int t) { literal_test(9, i, c, t); }
void segment_test_10(const BasicImage<unsigned char>& i, std::vector<ImageRef>& c, int t) { literal_test(10, i, c, t); }
void segment_test_11(const BasicImage<unsigned char>& i, std::vector<ImageRef>& c, int t) { literal_test(11, i, c, t); }
void segment_test_12(const BasicImage<unsigned char>& i, std::vector<ImageRef>& c, int t) { literal_test(12, i, c, t); }

void segment_test(int n, const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {
    switch (n) {
        case 7: segment_test_7(image, corners, threshold); break;
        case 8: segment_test_8(image, corners, threshold); break;
        case 9: segment_test_9(image, corners, threshold); break;
        case 10: segment_test_10(image, corners, threshold); break;
        case 11: segment_test_11(image, corners, threshold); break;
        case 12: segment_test_12(image, corners, threshold); break;
        default: break;
    }
}

}  // namespace Lumo
