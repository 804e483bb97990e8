#include "progs/output_sinks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/io/image_save.h"
#include "lumo/io/ps/ps_io.h"
#include "lumo/pipeline/band_pipeline.h"
#include "progs/base64_stream.h"
#include "progs/corner_list.h"
#include "progs/corner_table.h"
#include "progs/marked_image.h"
#include "progs/selecting_sink.h"
#include "progs/spill_file.h"
#include "progs/svg_overlay.h"

using namespace Lumo;

namespace {

// Formats the band's own corners a few thousand at a time with
// `format(begin, end, out)`, which writes the lines of corners [begin, end)
// at `out` and returns the end of the text. The room asked for each time is
// what the longest lines could take, two to four times what lines usually
// take, so asking for a whole band's at once would reserve that much more
// memory for an image dense with corners.
template <class Format>
void format_own_corners(const Band& band, ByteBuffer& text, std::size_t longest_line, Format format) {
    constexpr std::size_t chunk = 4096;
    for (std::size_t begin = band.own_begin; begin < band.own_end; begin += chunk) {
        const std::size_t end = std::min(band.own_end, begin + chunk);
        char* const start = text.room((end - begin) * longest_line);
        text.commit(static_cast<std::size_t>(format(begin, end, start) - start));
    }
}

// Each band's lines formatted on the workers; the writing is all that is
// left in order.
class CornerListSink : public BandSink {
public:
    explicit CornerListSink(std::ostream& out) : out(out) {}

    void prepare(const Band& band, ByteBuffer& text) override {
        const ImageRef* corners = band.corners->data();
        format_own_corners(band, text, longest_corner_line, [corners](std::size_t begin, std::size_t end, char* out) {
            return format_corner_lines(corners + begin, corners + end, out);
        });
    }
    void deliver(const Band&, ByteBuffer& text) override {
        if (text.size() > 0) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

private:
    std::ostream& out;
};

// The corners with their scores as a table: formatted on the workers, the
// header and the JSON object's ends added in order.
class CornerTableSink : public BandSink {
public:
    CornerTableSink(std::ostream& out, TableForm form, const CornerRunInfo& info) : out(out), form(form), info(info) {}

    void prepare(const Band& band, ByteBuffer& text) override {
        const ImageRef* corners = band.corners->data();
        const int* scores = band.scores->data();
        format_own_corners(band, text, longest_table_line, [&](std::size_t begin, std::size_t end, char* out) {
            return format_table_lines(form, corners + begin, corners + end, scores + begin, out);
        });
    }
    void deliver(const Band& band, ByteBuffer& text) override {
        if (band.index == 0) {
            info.image_size = band.image_size;
            if (form == TableForm::Csv) out << corner_csv_header;
            if (form == TableForm::Json) out << corner_json_head(info);
        }
        if (text.size() == 0) return;
        // The array's first line has no comma before it.
        const std::size_t skip = form == TableForm::Json && !any_corners ? 1 : 0;
        out.write(text.data() + skip, static_cast<std::streamsize>(text.size() - skip));
        any_corners = true;
    }
    void finish() override {
        if (form == TableForm::Json) out << corner_json_tail(any_corners);
    }

private:
    std::ostream& out;
    const TableForm form;
    CornerRunInfo info;
    bool any_corners = false;
};

// Calls write(rows, count) for the band's own rows of `image` (image row
// `top` first) in runs of contiguous rows.
template <class T, class Write>
void own_rows(const Band& band, const BasicImage<T>& image, int top, Write write) {
    const int count = band.end_row - band.first_row;
    if (image.is_contiguous()) {
        write(image[band.first_row - top], count);
        return;
    }
    for (int y = band.first_row; y < band.end_row; ++y) write(image[y - top], 1);
}

// The pictures are opened with the first band: a source of no rows has none.
void require_rows(bool had_bands) {
    if (!had_bands) throw Exceptions::Image_IO::WriteError("an image without rows has no picture to write");
}

// The picture the band shows: its colour rows when it has them, else its grey rows.
bool in_colour(const Band& band) { return band.colour.data() != nullptr; }

// The rows in colour (the grey ones replicated) with a plus sign on each
// corner, through the format's row writer. The arms of the corners in the
// rows just outside a band reach into it, so each band gets the corners of
// an arm's length of rows either side.
class MarkedRasterSink : public BandSink {
public:
    MarkedRasterSink(std::ostream& out, const ImageFormat& format, const PlusSign& sign)
        : out(out), format(format), sign(sign) {}

    int corner_margin() const override { return sign.arm; }
    std::size_t output_bytes_per_pixel() const override { return 3; }

    void prepare(const Band& band, ByteBuffer& pixels) override {
        const int width = band.image_size.x;
        const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
        const std::size_t bytes = row_bytes * static_cast<std::size_t>(band.end_row - band.first_row);
        // One four-byte store a pixel, each overlapping the next pixel's
        // first byte, so the room has a byte to spare at the end.
        unsigned char* const start = reinterpret_cast<unsigned char*>(pixels.room(bytes + 1));
        if (in_colour(band)) {
            for (int y = band.first_row; y < band.end_row; ++y)
                std::memcpy(start + static_cast<std::size_t>(y - band.first_row) * row_bytes,
                            band.colour[y - band.first_row], row_bytes);
        } else {
            for (int y = band.first_row; y < band.end_row; ++y) {
                const unsigned char* grey = band.grey[y - band.grey_top];
                unsigned char* rgb = start + static_cast<std::size_t>(y - band.first_row) * row_bytes;
                for (int x = 0; x < width; ++x, rgb += 3) {
                    const std::uint32_t triple = grey[x] * 0x01010101u;
                    std::memcpy(rgb, &triple, 4);
                }
            }
        }
        paint_marks(start, width, band.first_row, band.end_row, *band.corners, sign);
        pixels.commit(bytes);
    }
    void use_workers(TaskRunner& workers) override { tasks = &workers; }
    void deliver(const Band& band, ByteBuffer& pixels) override {
        if (band.index == 0) {
            writer = open_row_writer(out, format, band.image_size, 3);
            if (tasks != nullptr) writer->use_tasks(*tasks);
        }
        writer->write_rows(reinterpret_cast<const unsigned char*>(pixels.data()),
                           static_cast<std::size_t>(band.end_row - band.first_row));
    }
    void finish() override {
        require_rows(writer != nullptr);
        writer->finish();
    }

private:
    std::ostream& out;
    const ImageFormat& format;
    const PlusSign sign;
    TaskRunner* tasks = nullptr;  // the pipeline's workers, for the writer's coding
    std::unique_ptr<RowWriter> writer;
};

// The SVG overlay: its picture, a PNG of the rows (grey, or in colour), is coded and turned
// into base64 text as the bands arrive. The corners wait in a temporary file
// until the picture is out, as binary records a quarter the size of their
// circles' text (an image of dense corners has hundreds of MB of it).
class SvgSink : public BandSink {
public:
    SvgSink(std::ostream& out, const MarkStyle& style) : out(out), style(style), text(out), png_out(&text) {}

    void prepare(const Band& band, ByteBuffer& records) override {
        const std::size_t count = band.own_end - band.own_begin;
        char* p = records.room(count * sizeof(CornerRecord));
        for (std::size_t i = band.own_begin; i < band.own_end; ++i, p += sizeof(CornerRecord)) {
            const CornerRecord record{(*band.corners)[i], (*band.scores)[i]};
            std::memcpy(p, &record, sizeof record);
        }
        records.commit(count * sizeof(CornerRecord));
    }
    void deliver(const Band& band, ByteBuffer& records) override {
        if (band.index == 0) {
            circles = svg_circles(style, band.image_size);
            out << svg_document_head(band.image_size) << png_data_uri_prefix;
            png = open_row_writer(png_out, ImageType::PNG, band.image_size, in_colour(band) ? 3 : 1);
        }
        const auto write = [this](const void* rows, int count) {
            png->write_rows(static_cast<const unsigned char*>(rows), static_cast<std::size_t>(count));
        };
        if (in_colour(band))
            own_rows(band, band.colour, band.first_row, write);
        else
            own_rows(band, band.grey, band.grey_top, write);
        corners.append(records.data(), records.size());
    }
    void finish() override {
        require_rows(png != nullptr);
        png->finish();
        png_out.flush();
        text.finish();
        out << svg_picture_end(circles);
        std::vector<ImageRef> positions;
        std::vector<int> scores;
        corners.replay(sizeof(CornerRecord), [&](const char* data, std::size_t bytes) {
            const std::size_t count = bytes / sizeof(CornerRecord);
            positions.resize(count);
            scores.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                CornerRecord record;
                std::memcpy(&record, data + i * sizeof record, sizeof record);
                positions[i] = record.position;
                scores[i] = record.score;
            }
            write_svg_circles(positions, scores, circles.radius, out);
        });
        out << svg_document_tail;
    }

private:
    struct CornerRecord {
        ImageRef position;
        int score;
    };

    std::ostream& out;
    const MarkStyle style;
    SvgCircles circles{};
    Base64Stream text;
    std::ostream png_out;  // the PNG's bytes, into the base64 text
    std::unique_ptr<RowWriter> png;
    SpillFile corners;
};

// The picture first (grey, or in colour), as its rows complete, then a
// circle around each corner. The corners' lines wait in a temporary file until the image is
// out.
class MarkedEpsSink : public BandSink {
public:
    MarkedEpsSink(std::ostream& out, const MarkStyle& style) : out(out), style(style), data(out) {}

    void prepare(const Band& band, ByteBuffer& text) override {
        const ImageRef* corners = band.corners->data();
        format_own_corners(band, text, longest_eps_mark, [corners](std::size_t begin, std::size_t end, char* out) {
            return format_eps_marks(corners + begin, corners + end, out);
        });
    }
    void deliver(const Band& band, ByteBuffer& text) override {
        const int width = band.image_size.x;
        const bool colour = in_colour(band);
        if (band.index == 0) {
            started = true;
            if (colour)
                output_eps_header(out, BasicImage<Rgb<unsigned char>>(nullptr, band.image_size));
            else
                output_eps_header(out, BasicImage<unsigned char>(nullptr, band.image_size));
            PS::write_image_preamble(out, width, band.image_size.y, colour ? 3 : 1);
        }
        const unsigned long row_bytes = static_cast<unsigned long>(width) * (colour ? 3 : 1);
        const auto write = [&](const void* rows, int count) {
            data.write(static_cast<const unsigned char*>(rows), static_cast<unsigned long>(count) * row_bytes);
        };
        if (colour)
            own_rows(band, band.colour, band.first_row, write);
        else
            own_rows(band, band.grey, band.grey_top, write);
        marks.append(text.data(), text.size());
    }
    void finish() override {
        require_rows(started);
        data.end();
        out << "~>\n";
        write_eps_marks_setup(out, style);
        marks.copy_to(out);
        output_eps_footer(out);
    }

private:
    std::ostream& out;
    const MarkStyle style;
    PS::ascii85_lines data;
    SpillFile marks;
    bool started = false;
};

// The table form of a request for scores, if it asks for one.
bool table_form(const OutputRequest& request, TableForm& form) {
    switch (request.form) {
        case OutputForm::List: form = TableForm::ScoredList; return request.scores;
        case OutputForm::Csv: form = TableForm::Csv; return true;
        case OutputForm::Json: form = TableForm::Json; return true;
        default: return false;
    }
}

// Whether the corners need their scores: for the forms that show them, and
// to choose the strongest.
bool scored(const OutputRequest& request) {
    TableForm table;
    return table_form(request, table) || request.form == OutputForm::Svg || selects(request);
}

}  // namespace

bool selects(const OutputRequest& request) { return request.max_corners > 0 || request.grid > 0; }

bool shows_picture(const OutputRequest& request) {
    return request.form == OutputForm::MarkedImage || request.form == OutputForm::Svg;
}

std::unique_ptr<BandSink> output_sink(const OutputRequest& request, std::ostream& out) {
    TableForm table;
    if (table_form(request, table)) {
        CornerRunInfo info;
        info.n = request.n;
        info.threshold = request.threshold;
        info.nonmax = request.suppression;
        info.max_corners = request.max_corners;
        info.grid = request.grid;
        return std::unique_ptr<BandSink>(new CornerTableSink(out, table, info));
    }
    if (request.form == OutputForm::List) return std::unique_ptr<BandSink>(new CornerListSink(out));
    if (request.form == OutputForm::Svg) return std::unique_ptr<BandSink>(new SvgSink(out, request.marks));
    const ImageFormat* format = written_format_for_file(request.output_name);
    if (format == nullptr)
        throw Exceptions::Image_IO::UnwritableType(unwritable_type_message(request.output_name));
    if (format->capabilities.writes_page_description)
        return std::unique_ptr<BandSink>(new MarkedEpsSink(out, request.marks));
    return std::unique_ptr<BandSink>(new MarkedRasterSink(out, *format, plus_sign(request.marks)));
}

void write_output(const OutputRequest& request, RowSource& source, std::ostream& out) {
    std::unique_ptr<BandSink> sink = output_sink(request, out);
    const bool colour = request.colour && shows_picture(request);
    if (selects(request)) {
        Selection selection;
        selection.max_corners = request.max_corners;
        selection.grid = request.grid;
        sink.reset(new SelectingSink(std::move(sink), selection, shows_picture(request), colour));
    }
    PipelineSettings settings;
    settings.detector = DetectorSettings{request.n, request.threshold, request.suppression, scored(request)};
    settings.colour = colour;
    settings.threads = request.threads;
    settings.band_rows = request.band_rows;
    run_band_pipeline(source, *sink, settings);
}
