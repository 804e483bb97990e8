#include "progs/image_job.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <iostream>
#include <new>

#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/io/image_save.h"
#include "lumo/warnings.h"
#include "lumo/detect/corner_scores.h"
#include "lumo/rgb.h"
#include "progs/corner_list.h"
#include "progs/corner_table.h"
#include "progs/marked_image.h"
#include "progs/output_file.h"
#include "progs/streaming_outputs.h"
#include "progs/svg_overlay.h"
#include "progs/usage_error.h"

using namespace Lumo;

namespace {

// A decoder warning refused by --strict.
struct StrictRefusal {
    std::string message;
};

// The name that chooses the marked image's format: -f names it by its
// extension, or else the output's own name does.
std::string marked_image_name(const DetectionSettings& settings, const Task& task) {
    return settings.image_format.empty() ? task.output : "out." + settings.image_format;
}

// The named input, or standard input for an empty name.
std::istream& open_input(const std::string& name, std::ifstream& file) {
    if (name.empty()) return std::cin;
    file.open(name, std::ios::in | std::ios::binary);
    if (!file.good()) throw Exceptions::Image_IO::OpenError(name, "for reading", errno);
    // A directory opens, but every read of it fails: say so, not that the image is missing.
    struct stat status;
    if (stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw Exceptions::Image_IO::OpenError(name, "for reading", EISDIR);
    return file;
}

// Runs `decode` collecting the decoder's warnings; under --strict the first
// warning is the error, even when the decoder gave up later.
template <class Decode>
void decode_with_warnings(const DetectionSettings& settings, std::vector<std::string>& warnings, Decode decode) {
    {
        const WarningScope collect([&warnings](const std::string& text) { warnings.push_back(text); });
        try {
            decode();
        } catch (...) {
            if (!settings.strict || warnings.empty()) throw;
        }
    }
    if (settings.strict && !warnings.empty()) throw StrictRefusal{warnings.front() + " (refused by --strict)"};
}

void load(const DetectionSettings& settings, const std::string& name, Image<unsigned char>& image,
          Image<Rgb<unsigned char>>* colour, std::vector<std::string>& warnings) {
    std::ifstream file;
    std::istream& input = open_input(name, file);
    decode_with_warnings(settings, warnings, [&] {
        if (colour != nullptr)
            img_load(image, *colour, input);
        else
            img_load(image, input);
    });
}

// The corners to write, with their scores when the output needs them.
struct Corners {
    std::vector<ImageRef> positions;
    std::vector<int> scores;
};

Corners find_corners(const DetectionSettings& settings, OutputForm form, const Image<unsigned char>& image) {
    Corners found;
    const bool scored = form == OutputForm::Csv || form == OutputForm::Json || form == OutputForm::Svg ||
                        (form == OutputForm::List && settings.scores) || settings.max_corners > 0 ||
                        settings.grid > 0;
    if (scored) {
        detect_scored(settings.arc, image, settings.threshold, settings.suppression, found.positions, found.scores);
        if (settings.grid > 0)
            select_strongest_per_cell(found.positions, found.scores, settings.grid,
                                      settings.max_corners > 0 ? static_cast<std::size_t>(settings.max_corners) : 1);
        else if (settings.max_corners > 0)
            select_strongest(found.positions, found.scores, static_cast<std::size_t>(settings.max_corners));
        return found;
    }
    // Without scores, the plain path: nothing is scored that is not suppressed.
    segment_test(settings.arc, image, found.positions, settings.threshold);
    if (settings.suppression) {
        std::vector<ImageRef> survivors;
        fast_nonmax_t<ImageRef, collect_pos>(image, found.positions, settings.threshold, survivors);
        found.positions.swap(survivors);
    }
    return found;
}

// Every form but the marked raster, which process() writes itself.
void write_form(const DetectionSettings& settings, OutputForm form, const Image<unsigned char>& grey,
                const Image<Rgb<unsigned char>>& colour, const Corners& corners, const std::string& image_name,
                std::ostream& out) {
    switch (form) {
        case OutputForm::List:
            if (settings.scores)
                write_scored_corner_list(corners.positions, corners.scores, out);
            else
                write_corner_list(corners.positions, out);
            break;
        case OutputForm::Csv: write_corner_csv(corners.positions, corners.scores, out); break;
        case OutputForm::Json: {
            CornerRunInfo info;
            info.image_size = grey.size();
            info.n = settings.arc;
            info.threshold = settings.threshold;
            info.nonmax = settings.suppression;
            info.max_corners = settings.max_corners;
            info.grid = settings.grid;
            write_corner_json(info, corners.positions, corners.scores, out);
            break;
        }
        case OutputForm::Svg:
            if (colour.data() != nullptr)
                write_svg_overlay(colour, corners.positions, corners.scores, out);
            else
                write_svg_overlay(grey, corners.positions, corners.scores, out);
            break;
        case OutputForm::MarkedImage:
            if (colour.data() != nullptr)
                write_marked_image(colour, corners.positions, out, image_name);
            else
                write_marked_image(grey, corners.positions, out, image_name);
            break;
    }
}

// Every form goes band by band through the pipeline, in bounded memory, but
// for a selection of the strongest corners, the colour picture, and the
// marked BMP and WebP, which take the whole image.
bool stream(const DetectionSettings& settings, OutputForm form, const Task& task, std::vector<std::string>& warnings) {
    if (settings.max_corners > 0 || settings.grid > 0) return false;
    if (settings.colour && (form == OutputForm::MarkedImage || form == OutputForm::Svg)) return false;
    StreamingRequest request;
    request.n = settings.arc;
    request.threshold = settings.threshold;
    request.suppression = settings.suppression;
    request.form = form;
    request.scores = settings.scores;
    request.output_name = marked_image_name(settings, task);
    request.threads = settings.image_threads;
    request.input_name = task.input;
    if (!output_streams(request)) return false;

    std::ifstream file;
    std::istream& input = open_input(task.input, file);
    OutputFile output(task.output);
    std::ostream out(&output);
    // Nothing reaches a named output unless the whole image was read.
    decode_with_warnings(settings, warnings, [&] { run_streaming(request, input, out); });
    output.commit();
    return true;
}

void process(const DetectionSettings& settings, const Task& task, std::vector<std::string>& warnings) {
    const OutputForm form = output_form_of(settings, task);
    if (stream(settings, form, task, warnings)) return;
    const bool picture = form == OutputForm::MarkedImage || form == OutputForm::Svg;
    Image<unsigned char> grey;
    Image<Rgb<unsigned char>> colour;  // only with -c, for the forms that show the picture
    load(settings, task.input, grey, settings.colour && picture ? &colour : nullptr, warnings);

    Corners corners = find_corners(settings, form, grey);

    const std::string image_name = marked_image_name(settings, task);
    const ImageType::ImageType type = image_type_from_filename(image_name);
    Image<Rgb<unsigned char>> marked;  // the raster forms of the marked image
    if (form == OutputForm::MarkedImage && type != ImageType::EPS && type != ImageType::PS) {
        marked = colour.data() != nullptr ? marked_raster(colour, corners.positions)
                                          : marked_raster(grey, corners.positions);
        // Only the marked picture is needed now: let the rest go before the
        // encoder takes its own copy (a dense image has tens of MB of corners).
        corners = Corners();
        grey.remove();
        colour.remove();
    }

    // Opened only now, so that nothing is created for an image that failed.
    OutputFile output(task.output);
    std::ostream out(&output);
    if (marked.data() != nullptr)
        img_save(marked, out, type);
    else
        write_form(settings, form, grey, colour, corners, image_name, out);
    output.commit();
}

}  // namespace

OutputForm output_form_of(const DetectionSettings& settings, const Task& task) {
    return settings.form_given ? settings.form : output_form_from_filename(task.output);
}

void refuse_unwritable_outputs(const DetectionSettings& settings, const std::vector<Task>& tasks) {
    if (!settings.image_format.empty()) return;  // -f names the format
    for (const Task& task : tasks)
        if (output_form_of(settings, task) == OutputForm::MarkedImage &&
            image_type_from_filename(task.output) == ImageType::Unknown)
            throw UsageError{unwritable_type_message(task.output)};
}

JobReport run_image_job(const DetectionSettings& settings, const Task& task) {
    JobReport report;
    try {
        process(settings, task, report.warnings);
        return report;
    } catch (const Exceptions::All& error) {
        report.error = error.message;
    } catch (const StrictRefusal& refusal) {
        report.error = refusal.message;
        report.warnings.clear();  // the first became the error; the one line says it all
    } catch (const std::bad_alloc&) {
        report.error = "Out of memory.";
    } catch (const std::exception& error) {
        report.error = error.what();
    }
    report.failed = true;
    return report;
}
