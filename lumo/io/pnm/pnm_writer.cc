// Raw PNM output: the header, then the rows as they come.
#include <memory>

#include "lumo/exceptions.h"
#include "lumo/io/pnm/pnm_io.h"
#include "lumo/io/shared/ostream_sink.h"
#include "lumo/io/shared/row_count.h"
#include "lumo/rgb.h"

namespace Lumo {
namespace PNM {

namespace {

// Sends the header on construction and then each batch of rows as one block of bytes, with nothing
// between rows.
class pnm_out : public RowWriter {
public:
    pnm_out(std::ostream& out, ImageRef size, int channels)
        : sink(out), rows("PNM", size.y), row_bytes(static_cast<std::size_t>(size.x) * channels) {
        write_pnm_header(out, channels, size.x, size.y, 255);
    }

    void write_rows(const unsigned char* data, std::size_t count) override {
        rows.take(count);
        sink.put(data, count * row_bytes);
        // The sink holds back what the stream throws; this passes it on to the caller.
        sink.rethrow_kept();
    }
    void finish() override { rows.close(); }

private:
    ostream_sink sink;
    RowCount rows;
    // Samples are one byte each, so 10 pixels in 3 channels make 30.
    std::size_t row_bytes;
};

}  // namespace

void write_pnm_header(std::ostream& out, int channels, int width, int height, int maxval) {
    // Anything but 1 channel is labelled P6, so three samples a pixel must follow.
    out << 'P' << (channels == 1 ? '5' : '6') << '\n';
    out << width << ' ' << height << std::endl;
    // This line feed is the single white-space byte that ends a raw header; the samples must start
    // right after it.
    out << maxval << std::endl;
}

std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels) {
    // Zero passes: an image of 0 x 5 gets a header and no samples.
    if (size.x < 0 || size.y < 0)
        throw Exceptions::Image_IO::WriteError("PNM: an image of " + std::to_string(size.x) + " x " +
                                               std::to_string(size.y) + " pixels cannot be written");
    return std::unique_ptr<RowWriter>(new pnm_out(out, size, channels));
}

// The size of the pixel type serves as the channel count, which needs pixels made of nothing but
// one-byte samples.
template <class T>
void writePNM(const BasicImage<T>& image, std::ostream& out) {
    write_all_rows(*open_row_writer(out, image.size(), static_cast<int>(sizeof(T))), image);
}

template void writePNM<unsigned char>(const BasicImage<unsigned char>&, std::ostream&);
template void writePNM<Rgb<unsigned char>>(const BasicImage<Rgb<unsigned char>>&, std::ostream&);

}  // namespace PNM
}  // namespace Lumo
