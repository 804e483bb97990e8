// Image views, shared owning images and the aligned storage registry.
#include <gtest/gtest.h>

#include <cstdint>

#include "lumo/image.h"
#include "lumo/rgb.h"

using namespace Lumo;

namespace {

template <class T>
bool registered(T* p) {
    return Internal::aligned_mem<T, 16>::buffers().count(p) == 1;
}

TEST(ImageRef, ArithmeticAndComparison) {
    EXPECT_EQ(ImageRef(2, 3) + ImageRef(-1, 0), ImageRef(1, 3));
    EXPECT_TRUE(ImageRef(1, 2) != ImageRef(1, 3));
    EXPECT_FALSE(ImageRef(1, 2) != ImageRef(1, 2));
    ImageRef r(5, 6);
    EXPECT_EQ(&r.home(), &r);
    EXPECT_EQ(r, ImageRef(0, 0));
}

TEST(Image, EmptyImageHoldsNothing) {
    Image<unsigned char> empty;
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.size(), ImageRef(0, 0));
    Image<unsigned char> target(ImageRef(3, 3));
    unsigned char* old = target.data();
    target = empty;
    EXPECT_EQ(target.data(), nullptr);
    EXPECT_EQ(target.size(), ImageRef(0, 0));
    EXPECT_FALSE(registered(old));
}

TEST(Image, AssignmentSharesTheBufferUntilTheLastHolderGoes) {
    unsigned char* pixels;
    {
        Image<unsigned char> b;
        {
            Image<unsigned char> a(ImageRef(4, 3));
            pixels = a.data();
            a[ImageRef(1, 2)] = 77;
            b = a;
            EXPECT_EQ(b.data(), a.data());
            EXPECT_EQ(b.size(), ImageRef(4, 3));
            EXPECT_EQ(a.holders(), 2);
            Image<unsigned char> c(a);  // copies share too
            EXPECT_EQ(c.data(), pixels);
            EXPECT_EQ(a.holders(), 3);
        }
        EXPECT_EQ(b.holders(), 1);
        EXPECT_EQ(b[2][1], 77);
        EXPECT_TRUE(registered(pixels));
    }
    EXPECT_FALSE(registered(pixels));
}

TEST(Image, ResizeAlwaysGivesAFreshBuffer) {
    Image<Rgb<unsigned char>> a(ImageRef(2, 2));
    a[ImageRef(0, 0)] = Rgb<unsigned char>(1, 2, 3);
    Image<Rgb<unsigned char>> keeper;
    keeper = a;
    a.resize(ImageRef(2, 2));
    EXPECT_NE(a.data(), keeper.data());
    EXPECT_EQ(keeper[ImageRef(0, 0)], Rgb<unsigned char>(1, 2, 3));
    EXPECT_EQ(a.holders(), 1);
    EXPECT_EQ(keeper.holders(), 1);
}

TEST(Image, ZeroSizedImageStillHoldsABlock) {
    Image<unsigned char> zero(ImageRef(0, 0));
    EXPECT_NE(zero.data(), nullptr);
    Image<unsigned char> other;
    other = zero;
    EXPECT_EQ(other.data(), zero.data());
}

TEST(Image, SelfAssignmentKeepsTheBuffer) {
    Image<unsigned char> a(ImageRef(2, 2));
    Image<unsigned char>& alias = a;
    a = alias;
    EXPECT_TRUE(registered(a.data()));
    EXPECT_EQ(a.holders(), 1);
}

TEST(Image, InImageBounds) {
    Image<unsigned char> im(ImageRef(5, 4));
    const ImageRef inside[] = {{0, 0}, {4, 3}, {2, 1}};
    const ImageRef outside[] = {{-1, 0}, {0, -1}, {5, 0}, {0, 4}, {5, 4}};
    for (const ImageRef& p : inside) EXPECT_TRUE(im.in_image(p)) << p.x << "," << p.y;
    for (const ImageRef& p : outside) EXPECT_FALSE(im.in_image(p)) << p.x << "," << p.y;
    EXPECT_EQ(im[2] - im[0], 10);
}

TEST(AlignedMem, BuffersAreAlignedInsideTheirBlock) {
    for (unsigned long count : {0UL, 1UL, 3UL, 17UL, 1000UL}) {
        Rgb<unsigned char>* p = Internal::aligned_mem<Rgb<unsigned char>, 16>::alloc(count);
        const auto& e = Internal::aligned_mem<Rgb<unsigned char>, 16>::buffers().at(p);
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t block = reinterpret_cast<std::uintptr_t>(e.block);
        EXPECT_EQ(address % 16, 0u);
        EXPECT_GE(address - block, 1u);
        EXPECT_LE(address - block, 16u);
        EXPECT_EQ(e.count, count);
        Internal::aligned_mem<Rgb<unsigned char>, 16>::release(p);
        EXPECT_FALSE(registered(p));
    }
}

// Counts destructions to check the order and totals of the block-wise free.
struct Tracked {
    static std::vector<int>* log;
    int id;
    ~Tracked() { log->push_back(id); }
};
std::vector<int>* Tracked::log = nullptr;

TEST(PlacementDelete, DestroysEveryElementHighAddressesFirst) {
    std::vector<int> log;
    Tracked::log = &log;
    const unsigned long n = (1UL << 20) + 3;
    std::vector<char> storage(n * sizeof(Tracked));
    Tracked* p = reinterpret_cast<Tracked*>(storage.data());
    for (unsigned long i = 0; i < n; ++i) new (p + i) Tracked{static_cast<int>(i)};

    Internal::placement_delete<Tracked, 20>::free(p, 0);
    EXPECT_TRUE(log.empty());
    Internal::placement_delete<Tracked, 20>::free(p, n);
    ASSERT_EQ(log.size(), n);
    // The last three go first, then the block of 2^20.
    for (int i = 0; i < 3; ++i) EXPECT_GE(log[i], 1 << 20);
    EXPECT_LT(log[3], 1 << 20);
    Tracked::log = nullptr;
}

}  // namespace
