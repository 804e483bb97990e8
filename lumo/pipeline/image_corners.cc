/*
 * Runs the band pipeline over an image already in memory: a source lends the image's rows and a
 * sink appends what each band delivers to the caller's lists. Both hold only references, so the
 * image and the lists must stay alive until the run returns.
 */
#include "lumo/pipeline/image_corners.h"

#include "lumo/pipeline/band_pipeline.h"

namespace Lumo {

namespace {

// An image's grey rows, lent where they lie.
class ImageSource : public RowSource {
public:
    explicit ImageSource(const BasicImage<unsigned char>& image) : image(image) {}

    int x_size() const override { return image.size().x; }
    int y_size() const override { return image.size().y; }
    int channels() const override { return 1; }
    bool is_2_byte() const override { return false; }
    void read_pixel_lines(unsigned char*, unsigned long) override {
        throw Exceptions::Image_IO::InternalLibraryError("Lumo", "an image's rows are lent, not read");
    }
    using RowSource::read_pixel_lines;
    LentRows borrow_rows() override {
        return LentRows{image.data(), static_cast<std::size_t>(image.row_stride())};
    }

private:
    const BasicImage<unsigned char>& image;
};

// Every band's own corners, in order.
class CollectingSink : public BandSink {
public:
    CollectingSink(std::vector<ImageRef>& corners, std::vector<int>& scores) : corners(corners), scores(scores) {}

    void prepare(const Band&, ByteBuffer&) override {}
    // Bands arrive one at a time in band order, so appending needs no lock or sort.
    void deliver(const Band& band, ByteBuffer&) override {
        // Only the band's own range is taken, so no corner is collected twice: with own_begin 2
        // and own_end 5, elements 2, 3 and 4.
        corners.insert(corners.end(), band.corners->begin() + static_cast<long>(band.own_begin),
                       band.corners->begin() + static_cast<long>(band.own_end));
        // Without scores the list is empty and the range would lie outside it; otherwise the same
        // range keeps scores[i] paired with corners[i].
        if (!band.scores->empty())
            scores.insert(scores.end(), band.scores->begin() + static_cast<long>(band.own_begin),
                          band.scores->begin() + static_cast<long>(band.own_end));
    }

private:
    std::vector<ImageRef>& corners;
    std::vector<int>& scores;
};

}  // namespace

void find_image_corners(const BasicImage<unsigned char>& image, const DetectorSettings& settings, int threads,
                        std::vector<ImageRef>& corners, std::vector<int>& scores) {
    // Cleared before the size check, so an empty image leaves no old results.
    corners.clear();
    scores.clear();
    if (image.size().x <= 0 || image.size().y <= 0) return;
    ImageSource source(image);
    CollectingSink sink(corners, scores);
    PipelineSettings pipeline;
    pipeline.detector = settings;
    pipeline.threads = threads;
    run_band_pipeline(source, sink, pipeline);
}

}  // namespace Lumo
