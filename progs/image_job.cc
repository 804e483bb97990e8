#include "progs/image_job.h"

#include <exception>
#include <iostream>
#include <memory>
#include <new>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/io/image_save.h"
#include "lumo/pipeline/image_file.h"
#include "lumo/warnings.h"
#include "progs/output_file.h"
#include "progs/output_sinks.h"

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

OutputRequest output_request(const DetectionSettings& settings, const Task& task) {
    OutputRequest request;
    request.n = settings.arc;
    request.threshold = settings.threshold;
    request.suppression = settings.suppression;
    request.form = output_form_of(settings, task);
    request.scores = settings.scores;
    request.colour = settings.colour;
    request.marks = settings.marks;
    request.max_corners = settings.max_corners;
    request.grid = settings.grid;
    request.output_name = marked_image_name(settings, task);
    request.threads = settings.image_threads;
    return request;
}

// The one road of every image: its source, band by band through detection,
// into the output. Nothing reaches a named output unless the whole image
// was read.
void process(const DetectionSettings& settings, const Task& task, std::vector<std::string>& warnings) {
    const OutputRequest request = output_request(settings, task);
    std::unique_ptr<OutputFile> output;
    decode_with_warnings(settings, warnings, [&] {
        const std::unique_ptr<RowSource> source =
            task.input.empty() ? open_image_reader(std::cin) : open_image_file(task.input);
        // Opened only once the headers are read, so that nothing is created
        // for a file that is not an image.
        output.reset(new OutputFile(task.output));
        std::ostream out(output.get());
        write_output(request, *source, out);
    });
    output->commit();
}

}  // namespace

OutputForm output_form_of(const DetectionSettings& settings, const Task& task) {
    return settings.form_given ? settings.form : output_form_from_filename(task.output);
}

JobReport run_image_job(const DetectionSettings& settings, const Task& task) {
    JobReport report;
    try {
        process(settings, task, report.warnings);
        return report;
    } catch (const Exceptions::Image_IO::OpenError& error) {
        report.error = error.message;  // names the file already
    } catch (const Exceptions::Image_IO::WriteError& error) {
        report.error = error.message;
    } catch (const Exceptions::Image_IO::UnwritableType& error) {
        report.error = error.message;
    } catch (const Exceptions::Image_IO::All& error) {
        report.error = error.message;
        report.input_failed = true;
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
