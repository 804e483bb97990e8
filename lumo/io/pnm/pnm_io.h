// PNM input (plain and raw PBM, PGM and PPM; 8 and 16 bits per sample) and
// raw PNM output (P5 for grey, P6 for colour).
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "lumo/image.h"
#include "lumo/row_source.h"

namespace Lumo {
namespace PNM {

enum class Kind { PBM, PGM, PPM };

// Parses the header on construction, leaving the stream at the first sample,
// then hands out whole rows, packed, in file order.
class pnm_in : public RowSource {
public:
    explicit pnm_in(std::istream& in);

    int x_size() const override { return width; }
    int y_size() const override { return height; }
    int channels() const override { return channel_count; }
    bool is_2_byte() const override { return two_byte; }

    void read_pixel_lines(unsigned char* data, unsigned long rows) override;
    void read_pixel_lines(unsigned short* data, unsigned long rows) override;

private:
    template <class S>
    void read_text_samples(S* data, unsigned long count);
    unsigned long begin_rows(unsigned long rows);

    std::istream& stream;
    bool text_format;
    Kind kind;
    int maxval;
    int lines_read;
    int width;
    int height;
    bool two_byte;
    int channel_count;
};

// The reader of the format table: parses the header at the stream's position.
std::unique_ptr<RowSource> open_reader(std::istream& in);

void readPNM(Image<unsigned char>& image, std::istream& in);
void readPNM(BasicImage<unsigned char>& image, pnm_in& reader);

template <class T>
void writePNM(const BasicImage<T>& image, std::ostream& out);

void write_pnm_header(std::ostream& out, int channels, int width, int height, int maxval);

}  // namespace PNM
}  // namespace Lumo
