// segcorner: finds corners in one image with the segment test and writes
// either their list or the image with the corners marked.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/fast_corner.h"
#include "lumo/fast_nonmax.h"
#include "lumo/image_io.h"
#include "progs/help_text.h"
#include "progs/marked_image.h"

using namespace Lumo;

namespace {

struct Settings {
    int threshold = 20;
    int n = 9;
    bool list_output = false;
    bool suppression = false;
};

// One line per corner; a single flush at the end instead of one per line.
void write_corner_list(const std::vector<ImageRef>& corners, std::ostream& out) {
    for (const ImageRef& c : corners) out << c.x << ' ' << c.y << '\n';
}

// A failed write is a failed run: flush, close a named file, check the stream.
void finish_output(std::ostream& out, std::ofstream& file, const std::string& name) {
    errno = 0;
    out.flush();
    if (file.is_open()) file.close();
    if (out.fail() || (name.size() && file.fail())) {
        const std::string where = name.empty() ? std::string("standard output") : name;
        throw Exceptions::Image_IO::WriteError(where + ": " + std::strerror(errno ? errno : EIO));
    }
}

int run(const Settings& settings, int argc, char** argv) {
    std::ifstream input_file;
    std::istream* input = &std::cin;
    std::ofstream output_file;
    std::ostream* output = &std::cout;
    std::string output_name;

    if (optind < argc) {
        input_file.open(argv[optind], std::ios::in | std::ios::binary);
        if (!input_file.good()) throw Exceptions::Image_IO::OpenError(argv[optind], "for reading", errno);
        input = &input_file;
    }
    ++optind;
    const char* output_argument = optind < argc ? argv[optind] : nullptr;

    Image<unsigned char> image;
    img_load(image, *input);

    std::vector<ImageRef> corners;
    segment_test(settings.n, image, corners, settings.threshold);

    if (settings.suppression) {
        std::vector<ImageRef> survivors;
        fast_nonmax_t<ImageRef, collect_pos>(image, corners, settings.threshold, survivors);
        corners = survivors;
    }

    // Opened only now, so a failed read leaves an existing output file alone
    // and an output that names the input is read before it is truncated.
    if (output_argument != nullptr) {
        output_name = output_argument;
        output_file.open(output_argument, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!output_file.good()) throw Exceptions::Image_IO::OpenError(output_argument, "for writing", errno);
        output = &output_file;
    }

    if (settings.list_output)
        write_corner_list(corners, *output);
    else
        write_marked_image(image, corners, *output, output_name);
    finish_output(*output, output_file, output_name);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios_base::sync_with_stdio(false);
    Settings settings;
    opterr = 0;

    for (int option; (option = getopt(argc, argv, "+lt:n:shb")) != -1;) {
        switch (option) {
            case 'l': settings.list_output = true; break;
            case 't': settings.threshold = std::atoi(optarg); break;
            case 'n':
                settings.n = std::atoi(optarg);
                if (settings.n < 7 || settings.n > 12) {
                    std::cerr << "Error, n must be between 7 and 12.\n";
                    return 1;
                }
                break;
            case 's': settings.suppression = true; break;
            case 'h': std::cout << help_text; return 0;
            case 'b': std::cout << citation_text; return 0;
            case '?':
                std::cerr << "Error: -" << static_cast<char>(optopt) << " is not a valid option\n";
                return 1;
            default: break;
        }
    }

    std::string failure;
    try {
        return run(settings, argc, argv);
    } catch (Exceptions::All error) {
        failure = error.message;
    } catch (const std::bad_alloc&) {
        failure = "Out of memory.";
    } catch (const std::exception& error) {
        failure = error.what();
    }
    std::cerr << "Error: " << failure << std::endl;
    return 1;
}
