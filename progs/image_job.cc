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
#include "lumo/warnings.h"
#include "progs/corner_list.h"
#include "progs/marked_image.h"
#include "progs/output_file.h"

using namespace Lumo;

namespace {

// A decoder warning refused by --strict.
struct StrictRefusal {
    std::string message;
};

void load(const DetectionSettings& settings, const std::string& name, Image<unsigned char>& image,
          std::vector<std::string>& warnings) {
    std::ifstream file;
    std::istream* input = &std::cin;
    if (!name.empty()) {
        file.open(name, std::ios::in | std::ios::binary);
        if (!file.good()) throw Exceptions::Image_IO::OpenError(name, "for reading", errno);
        // A directory opens, but every read of it fails: say so, not that the image is missing.
        struct stat status;
        if (stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            throw Exceptions::Image_IO::OpenError(name, "for reading", EISDIR);
        input = &file;
    }
    {
        const WarningScope collect([&warnings](const std::string& text) { warnings.push_back(text); });
        try {
            img_load(image, *input);
        } catch (...) {
            // Under --strict the first warning is what went wrong, even when
            // the decoder gave up later.
            if (!settings.strict || warnings.empty()) throw;
        }
    }
    if (settings.strict && !warnings.empty()) throw StrictRefusal{warnings.front() + " (refused by --strict)"};
}

void process(const DetectionSettings& settings, const Task& task, std::vector<std::string>& warnings) {
    Image<unsigned char> image;
    load(settings, task.input, image, warnings);

    std::vector<ImageRef> corners;
    segment_test(settings.arc, image, corners, settings.threshold);
    if (settings.suppression) {
        std::vector<ImageRef> survivors;
        fast_nonmax_t<ImageRef, collect_pos>(image, corners, settings.threshold, survivors);
        corners.swap(survivors);
    }

    // Opened only now, so that nothing is created for an image that failed.
    OutputFile output(task.output);
    std::ostream out(&output);
    if (settings.list_output)
        write_corner_list(corners, out);
    else
        write_marked_image(image, corners, out, task.output);
    output.commit();
}

}  // namespace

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
