// The interface of every row-fed image writer: made for a size and a channel
// count, it takes the picture's rows top row first, in pieces of any number
// of rows, and completes the file in finish(). A writer holds a few rows, not
// the image, so an image of any size is written in bounded memory.
#pragma once

#include <cstddef>

#include "lumo/image.h"
#include "lumo/task_runner.h"

namespace Lumo {

class RowWriter {
public:
    virtual ~RowWriter() = default;

    // `count` rows of width * channels bytes each, contiguous from `rows`.
    // Throws WriteError for rows past the image's height.
    virtual void write_rows(const unsigned char* rows, std::size_t count) = 0;
    // After the last row: completes the file. Throws WriteError if fewer rows
    // than the height came. A writer destroyed unfinished leaves the file
    // cut short.
    virtual void finish() = 0;
    // Where the format can code rows on several threads (TIFF), the writer
    // hands that work to `tasks` from here on; the bytes are the same.
    // `tasks` must outlive the work: until finish() returns or the writer
    // is destroyed.
    virtual void use_tasks(TaskRunner& tasks) { (void)tasks; }
};

// All of `image`'s rows through `writer`, then finish(): in one call when
// they are contiguous, else row by row. T is a packed pixel of sizeof(T)
// one-byte samples, as unsigned char and Rgb<unsigned char> are.
template <class T>
void write_all_rows(RowWriter& writer, const BasicImage<T>& image) {
    if (image.size().y > 0 && image.is_contiguous())
        writer.write_rows(reinterpret_cast<const unsigned char*>(image.data()),
                          static_cast<std::size_t>(image.size().y));
    else
        for (int y = 0; y < image.size().y; ++y) writer.write_rows(reinterpret_cast<const unsigned char*>(image[y]), 1);
    writer.finish();
}

}  // namespace Lumo
