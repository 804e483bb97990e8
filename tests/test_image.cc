// Image views, shared owning images and their aligned storage.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "lumo/image.h"
#include "lumo/rgb.h"

using namespace Lumo;

namespace {

TEST(ImageRef, ArithmeticAndComparison) {
    EXPECT_EQ(ImageRef(2, 3) + ImageRef(-1, 0), ImageRef(1, 3));
    EXPECT_TRUE(ImageRef(1, 2) != ImageRef(1, 3));
    EXPECT_FALSE(ImageRef(1, 2) != ImageRef(1, 2));
    // home() resets the coordinates in place and returns the same object, so r goes from (5, 6) to
    // (0, 0) between here and the last check.
    ImageRef r(5, 6);
    EXPECT_EQ(&r.home(), &r);
    EXPECT_EQ(r, ImageRef(0, 0));
}

// An image without a buffer reports a null pointer, size 0 x 0 and no holders. Assigning it to
// another image gives up that image's share, which takes the count seen by other_holder from 2
// back to 1.
TEST(Image, EmptyImageHoldsNothing) {
    Image<unsigned char> empty;
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.size(), ImageRef(0, 0));
    EXPECT_EQ(empty.holders(), 0);
    Image<unsigned char> target(ImageRef(3, 3));
    Image<unsigned char> other_holder = target;
    target = empty;
    EXPECT_EQ(target.data(), nullptr);
    EXPECT_EQ(target.size(), ImageRef(0, 0));
    EXPECT_EQ(other_holder.holders(), 1);
    // dup_from takes a pointer: an image to share with, or null to let go. Here the count rises to
    // 2, and the null call below brings it back to 1.
    target.dup_from(&other_holder);
    EXPECT_EQ(target.data(), other_holder.data());
    target.dup_from(nullptr);
    EXPECT_EQ(target.data(), nullptr);
    EXPECT_EQ(other_holder.holders(), 1);
}

TEST(Image, AssignmentSharesTheBufferUntilTheLastHolderGoes) {
    // Declared outside both scopes so that the buffer's address can still be compared after the
    // image that allocated it is gone.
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
        // a and c ended with the inner scope, so the count drops from 3 to 1 and the buffer lives
        // on through b alone.
        EXPECT_EQ(b.holders(), 1);
        // ImageRef takes x first while double brackets take the row first, so [2][1] is the pixel
        // written above as (1, 2).
        EXPECT_EQ(b[2][1], 77);
        EXPECT_EQ(b.data(), pixels);
    }
}

TEST(Image, ResizeAlwaysGivesAFreshBuffer) {
    Image<Rgb<unsigned char>> a(ImageRef(2, 2));
    a[ImageRef(0, 0)] = Rgb<unsigned char>(1, 2, 3);
    // keeper holds on to the old block during the resize. Were it freed, the allocator could hand
    // back the same address and the pointer comparison would prove nothing, even though the size
    // is unchanged.
    Image<Rgb<unsigned char>> keeper;
    keeper = a;
    a.resize(ImageRef(2, 2));
    EXPECT_NE(a.data(), keeper.data());
    EXPECT_EQ(keeper[ImageRef(0, 0)], Rgb<unsigned char>(1, 2, 3));
    EXPECT_EQ(a.holders(), 1);
    EXPECT_EQ(keeper.holders(), 1);
}

// Size 0 x 0 set explicitly differs from a default-constructed image: it has a non-null block that
// can be shared.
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
    unsigned char* pixels = a.data();
    // a is the sole holder, so an assignment that released its buffer before taking the new share
    // would free the very pixels it is about to keep.
    a = alias;
    EXPECT_EQ(a.data(), pixels);
    EXPECT_EQ(a.holders(), 1);
}

TEST(Image, InImageBounds) {
    Image<unsigned char> im(ImageRef(5, 4));
    const ImageRef inside[] = {{0, 0}, {4, 3}, {2, 1}};
    // The upper bounds are exclusive: in a 5 x 4 image x = 5 and y = 4 are already outside.
    const ImageRef outside[] = {{-1, 0}, {0, -1}, {5, 0}, {0, 4}, {5, 4}};
    for (const ImageRef& p : inside) EXPECT_TRUE(im.in_image(p)) << p.x << "," << p.y;
    for (const ImageRef& p : outside) EXPECT_FALSE(im.in_image(p)) << p.x << "," << p.y;
    EXPECT_EQ(im[2] - im[0], 10);
}

// A sub-image of a sub-image is a view into the same rows: writes through
// it land in the owner's pixels, and its rows keep the owner's stride.
TEST(Image, SubImagesShareTheOwnersRowsAtItsStride) {
    Image<unsigned char> owner(ImageRef(10, 6));
    // The 60 pixels get the values 0 to 59, so a pixel's value is y * 10 + x and tells where it
    // lies.
    for (int i = 0; i < owner.totalsize(); ++i) owner.data()[i] = static_cast<unsigned char>(i);
    EXPECT_TRUE(owner.is_contiguous());
    EXPECT_EQ(owner.row_stride(), 10);

    // The offsets add up: (2, 1) and (1, 2) put the inner origin at (3, 3) of the owner, whose
    // value is 33.
    BasicImage<unsigned char> inner =
        owner.sub_image(ImageRef(2, 1), ImageRef(6, 4)).sub_image(ImageRef(1, 2), ImageRef(3, 2));
    EXPECT_EQ(inner.size(), ImageRef(3, 2));
    EXPECT_EQ(inner.row_stride(), 10);
    EXPECT_FALSE(inner.is_contiguous());
    EXPECT_EQ(inner[ImageRef(0, 0)], owner[ImageRef(3, 3)]);
    EXPECT_EQ(inner[1] - inner[0], 10);
    // Column 2, row 1 of the view is (3 + 2, 3 + 1) = (5, 4) in the owner, read below as [4][5].
    inner[ImageRef(2, 1)] = 200;
    EXPECT_EQ(owner[4][5], 200);

    // A full-width band of rows is contiguous again; so is a view made
    // without a stride.
    EXPECT_TRUE(owner.sub_image(ImageRef(0, 2), ImageRef(10, 3)).is_contiguous());
    // The stride falls back to the given width of 5, although the owner's rows are 10 apart.
    const BasicImage<unsigned char> plain(owner.data(), ImageRef(5, 2));
    EXPECT_EQ(plain.row_stride(), 5);
    owner.remove();
    EXPECT_EQ(owner.row_stride(), 0);
}

TEST(Image, PixelsStartOnA16ByteBoundaryLargeOnesOnAHugePage) {
    // The sizes run from no pixels at all to 1400 x 1000, which at 3 bytes a pixel is 4200000
    // bytes. The stricter check below applies when the byte count reaches the library's own
    // threshold.
    for (const ImageRef size : {ImageRef(0, 0), ImageRef(1, 1), ImageRef(3, 1), ImageRef(17, 5), ImageRef(1000, 3),
                                ImageRef(1400, 1000)}) {
        Image<Rgb<unsigned char>> image(size);
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(image.data());
        EXPECT_EQ(address % 16, 0u) << size.x << " x " << size.y;
        if (image.totalsize() * sizeof(Rgb<unsigned char>) >= Internal::huge_pages_worthwhile) {
            EXPECT_EQ(address % Internal::huge_page, 0u);
        }
        // Every pixel is writable.
        if (image.totalsize() > 0) image[size.y - 1][size.x - 1] = Rgb<unsigned char>(1, 2, 3);
    }
}

// Four threads take and drop two shares of one buffer 20000 times, 160000 of each in all. A count
// that was not updated atomically could lose some of them and end at a value other than 1, or free
// the pixels early.
TEST(Image, HoldersOnSeveralThreadsCountExactly) {
    Image<unsigned char> shared(ImageRef(8, 8));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                Image<unsigned char> copy = shared;
                Image<unsigned char> another(copy);
                // One share is dropped by an explicit remove() and the other by copy's destructor,
                // so both ways of letting go run concurrently.
                another.remove();
            }
        });
    // The count is exact only once the threads have finished, so the joins must come before the
    // check.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(shared.holders(), 1);
}

}  // namespace
