// PNM input (plain and raw PBM, PGM and PPM, and PAM) and raw PNM output (P5
// for grey, P6 for colour).
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "lumo/image.h"
#include "lumo/read_limits.h"
#include "lumo/row_source.h"
#include "lumo/row_writer.h"

namespace Lumo {
namespace PNM {

// How the file stores its samples.
enum class Encoding {
    plain_numbers,  // P2, P3: decimal numbers
    plain_bits,     // P1: one character 0 or 1 a pixel
    raw_samples,    // P5, P6, P7: one byte a sample, two (most significant first) above maxval 255
    raw_bits,       // P4: eight pixels a byte, each row starting on a new byte
};

// Parses the header on construction, leaving the stream at the first sample,
// then hands out whole rows, packed, in file order. Samples are scaled from
// 0..maxval to 0..255 as round(v * 255 / maxval); maxval 65535 alone keeps 16
// bits (reduced to 8 by the caller), and maxval 255 needs no scaling. PBM's 1
// is black (0), its 0 white (255). A sample above maxval is refused, and PAM
// alpha is dropped.
class pnm_in : public RowSource {
public:
    explicit pnm_in(std::istream& in);

    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return channel_count; }
    bool is_2_byte() const override { return two_byte; }
    int max_value() const { return maxval; }

    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    void read_pixel_lines(unsigned short* data, unsigned long rows) override;

private:
    void read_pnm_header(int digit);
    void read_pam_header();
    unsigned long begin_rows(unsigned long rows);
    template <class S>
    void read_plain_samples(S* data, unsigned long count);
    template <class S>
    void read_raw_samples(S* data, unsigned long rows);
    void read_raw_bits(unsigned char* data, unsigned long rows);
    // The next `bytes` of the file into `raw`.
    void read_raw(std::size_t bytes);

    std::istream& stream;
    Encoding encoding;
    int maxval;
    int lines_read;
    int width;
    int height;
    bool two_byte;
    int channel_count;
    int depth;                         // samples per pixel in the file: channel_count, or one more for alpha
    std::vector<unsigned char> scale;  // sample to 8 bits; empty for maxval 255 and 65535
    std::vector<unsigned char> raw;    // raw samples on their way to conversion
};

// The reader of the format table: parses the header at the stream's position.
// PNM has no limits to apply, so both forms are the same.
std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits);
std::unique_ptr<RowSource> open_reader(std::istream& in);

void readPNM(Image<unsigned char>& image, std::istream& in);
void readPNM(BasicImage<unsigned char>& image, pnm_in& reader);

// Raw PNM (P5 for 1 channel, P6 for 3) of any size, maxval 255: the header
// at once, then the rows as they come. Refuses a negative size.
std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels);

template <class T>
void writePNM(const BasicImage<T>& image, std::ostream& out);

void write_pnm_header(std::ostream& out, int channels, int width, int height, int maxval);

}  // namespace PNM
}  // namespace Lumo
