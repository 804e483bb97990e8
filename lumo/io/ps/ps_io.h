// PostScript output: an image painted by colorimage from ASCII85 data, either
// as a fragment or as a complete Encapsulated PostScript document. The
// fragment leaves the coordinate system flipped to image coordinates (one unit
// per pixel, origin at the top-left corner, y downwards), so that a caller can
// draw over the image after it.
#pragma once

#include <memory>
#include <ostream>

#include "lumo/image.h"
#include "lumo/row_writer.h"

namespace Lumo {
namespace PS {

// Encodes one ASCII85 group of `count` bytes (at most 4 are used; missing
// low-order bytes count as zero) into `out` and returns the number of
// characters written: 1 for the all-zero group "z", otherwise 5. A short
// group is written in full, so a decoder yields up to three trailing zeros.
int ascii85_group(const unsigned char* bytes, int count, char* out);

// The image operator that reads `channels` (1 or 3) bytes a pixel of a
// width x height image from the ASCII85 data that follows it.
void write_image_preamble(std::ostream& out, int width, int height, int channels);

// ASCII85 data lines: four bytes a group, a line cut as soon as it reaches
// 75 characters, handed to the stream in blocks of 64 KB. Successive write()
// calls continue one run of groups and lines; end() encodes a short last
// group, padded, and ends the last line.
class ascii85_lines {
public:
    explicit ascii85_lines(std::ostream& out);
    void write(const unsigned char* data, unsigned long count);
    void end();

private:
    void add_group(int characters);
    void flush();

    std::ostream& stream;
    std::unique_ptr<char[]> block;
    unsigned long used = 0;
    int line_length = 0;
    unsigned char group[4] = {};  // bytes of a group that a call left short
    int group_fill = 0;
};

// Writes the image operator preamble on construction, then the ASCII85 form
// of the rows it is given and the end-of-data marker with the last row.
class ps_out {
public:
    ps_out(std::ostream& out, int width, int height, int channels);
    virtual ~ps_out();

    int y_size() const { return height; }

    // Writes `rows` rows of width x channel_count bytes each. Each call
    // encodes its own bytes: a group left short at its end is padded at once.
    void write_pixel_lines(const unsigned char* data, unsigned long rows);

protected:
    int width;
    int height;
    int channel_count;  // 3 for colour, 1 for grey
    int lines_written;
    std::ostream* stream;
};

// A ps_out inside a complete EPS document: the header before the preamble,
// the trailer from the destructor (also while an error is passing).
class eps_out : public ps_out {
public:
    eps_out(std::ostream& out, int width, int height, int channels);
    ~eps_out() override;
};

// The fragment fed its rows top first (1 channel, grey, or 3, RGB): the
// preamble at once, the ASCII85 data of each piece of rows as it comes, and
// the end-of-data marker from finish(). Throws WriteError for a negative
// size.
std::unique_ptr<RowWriter> open_row_writer(std::ostream& out, ImageRef size, int channels);

// The same inside a complete EPS document: the header first, the trailer
// from finish().
std::unique_ptr<RowWriter> open_eps_row_writer(std::ostream& out, ImageRef size, int channels);

// The fragment alone for a whole image: preamble, data, end-of-data marker.
template <class T>
void writePS(const BasicImage<T>& image, std::ostream& out);

// A complete EPS document around the fragment of a whole image.
template <class T>
void writeEPS(const BasicImage<T>& image, std::ostream& out);

}  // namespace PS

// The EPS document header and trailer on their own, for callers that draw
// over the image between them. The header's bounding box is the image size.
template <class T>
void output_eps_header(std::ostream& out, const BasicImage<T>& image);
void output_eps_footer(std::ostream& out);

}  // namespace Lumo
