/*
 * Picks an image reader by a stream's first bytes and, for the loading functions, decodes its rows
 * into the caller's images. Every entry point goes through open_image, which checks the stream,
 * finds the format in the table and opens its reader. The loaders then check the picture's size
 * before they resize anything.
 */
#include "lumo/io/image_io.h"

#include <fstream>
#include <utility>

#include "lumo/exceptions.h"
#include "lumo/forwarding_source.h"
#include "lumo/grey_rows.h"
#include "lumo/io/shared/stream_head.h"
#include "lumo/io/shared/whole_image_size.h"

namespace Lumo {

namespace {

// A reader of a stream that replays the bytes the sniffer had to take: it
// owns that stream, which must outlive the reader.
class replaying_source : public ForwardingSource {
public:
    replaying_source(std::unique_ptr<replay_stream> stream, std::unique_ptr<RowSource> reader)
        : ForwardingSource(std::move(reader)), stream(std::move(stream)) {}
    // Members of a derived class are destroyed before those of its base, so without this the
    // stream would go first and leave the reader pointing at a dead one.
    ~replaying_source() override { reader.reset(); }  // before the stream it reads

private:
    std::unique_ptr<replay_stream> stream;
};

struct OpenedImage {
    const ImageFormat* format;
    std::unique_ptr<RowSource> reader;
};

OpenedImage open_image(std::istream& in, const ReadLimits& limits) {
    if (!in.good()) {
        const std::ifstream* file = dynamic_cast<const std::ifstream*>(&in);
        if (file != nullptr && !file->is_open()) throw Exceptions::Image_IO::IfstreamNotOpen();
        throw Exceptions::Image_IO::EofBeforeImage();
    }
    // An empty input can still be good until something is read; the peek brings out its end
    // without taking a byte.
    in.peek();
    if (!in.good()) throw Exceptions::Image_IO::EofBeforeImage();

    stream_head head = read_stream_head(in, sniff_bytes);
    const ImageFormat* format = image_format_of_content(head.bytes.data(), head.bytes.size());
    if (format == nullptr) throw Exceptions::Image_IO::UnsupportedImageType();
    if (!head.replay) return {format, format->open_reader(in, limits)};
    // Opened while `head` still owns the stream. Moving the pointer afterwards leaves the stream
    // object where it is, so the reader's hold on it stays valid.
    std::unique_ptr<RowSource> reader = format->open_reader(*head.replay, limits);
    return {format, std::unique_ptr<RowSource>(new replaying_source(std::move(head.replay), std::move(reader)))};
}

std::unique_ptr<RowSource> open_whole_image(std::istream& in) {
    OpenedImage opened = open_image(in, ReadLimits());
    require_whole_image_size(opened.format->name, opened.reader->x_size(), opened.reader->y_size());
    // A plain return would not move a member of a local, and a unique_ptr cannot be copied.
    return std::move(opened.reader);
}

}  // namespace

std::unique_ptr<RowSource> open_image_reader(std::istream& in, const ReadLimits& limits) {
    return open_image(in, limits).reader;
}

template <class T>
void img_load(Image<T>& image, std::istream& in) {
    const std::unique_ptr<RowSource> reader = open_whole_image(in);
    image.resize(ImageRef(reader->x_size(), reader->y_size()));
    read_grey(*reader, image);
}

template void img_load<unsigned char>(Image<unsigned char>&, std::istream&);

void img_load(Image<unsigned char>& grey, Image<Rgb<unsigned char>>& colour, std::istream& in) {
    const std::unique_ptr<RowSource> reader = open_whole_image(in);
    grey.resize(ImageRef(reader->x_size(), reader->y_size()));
    read_grey_and_colour(*reader, grey, colour);
}

}  // namespace Lumo
