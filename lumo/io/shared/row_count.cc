/*
 * Holds a writer to exactly the rows its image has, counting them in take() until close() accepts
 * the total once. A breach throws before the count or the closed state changes.
 */
#include "lumo/io/shared/row_count.h"

#include <utility>

#include "lumo/exceptions.h"

namespace Lumo {

RowCount::RowCount(std::string format, int height)
    : format(std::move(format)), height(height > 0 ? static_cast<std::uint64_t>(height) : 0) {}

void RowCount::refuse(const std::string& text) const {
    throw Exceptions::Image_IO::WriteError(format + ": " + text);
}

void RowCount::take(std::size_t count) {
    if (failed) refuse("rows given after the writer failed");
    if (closed) refuse("rows given after the image was finished");
    // Compared by subtraction because taken + count could wrap for a huge count and pass.
    if (count > height - taken)
        refuse(std::to_string(taken + count) + " rows given for an image of " + std::to_string(height));
    taken += count;
}

void RowCount::close() {
    if (failed) refuse("the image cannot be finished after the writer failed");
    if (closed) refuse("the image was finished twice");
    // Too many rows were already refused in take(), so only a shortfall is left to catch.
    if (taken < height)
        refuse("the image was finished after " + std::to_string(taken) + " of its " + std::to_string(height) +
               " rows");
    closed = true;
}

}  // namespace Lumo
