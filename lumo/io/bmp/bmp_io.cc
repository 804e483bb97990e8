/*
 * Opens a bitmap as a row source to pull from, or reads it whole into a grey image; both go
 * through bmp_in.
 */
#include "lumo/io/bmp/bmp_io.h"

#include <memory>

#include "lumo/grey_rows.h"
#include "lumo/io/bmp/bmp_reader.h"
#include "lumo/io/shared/whole_image_size.h"

namespace Lumo {
namespace BMP {

std::unique_ptr<RowSource> open_reader(std::istream& in, const ReadLimits& limits) {
    // The reader keeps a reference to `in`, so the stream must outlive it.
    return std::unique_ptr<RowSource>(new Internal::bmp_in(in, limits));
}

std::unique_ptr<RowSource> open_reader(std::istream& in) { return open_reader(in, ReadLimits()); }

template <class T>
void readBMP(Image<T>& image, std::istream& in) {
    Internal::bmp_in reader(in, ReadLimits());
    // The size is checked before resize allocates the image.
    require_whole_image_size("BMP", reader.x_size(), reader.y_size());
    image.resize(ImageRef(reader.x_size(), reader.y_size()));
    read_grey(reader, image);
}

template void readBMP<unsigned char>(Image<unsigned char>&, std::istream&);

}  // namespace BMP
}  // namespace Lumo
