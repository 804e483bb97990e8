// segcorner: finds corners in one image with the segment test and writes
// either their list or the image with the corners marked.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "lumo/exceptions.h"
#include "lumo/detect/fast_corner.h"
#include "lumo/detect/fast_nonmax.h"
#include "lumo/io/image_io.h"
#include "progs/corner_list.h"
#include "progs/help_text.h"
#include "progs/marked_image.h"
#include "progs/output_channel.h"

using namespace Lumo;

namespace {

struct Settings {
    int threshold = 20;
    int n = 9;
    bool list_output = false;
    bool suppression = false;
};

int run(const Settings& settings, int argc, char** argv) {
    std::ifstream input_file;
    std::istream* input = &std::cin;
    std::string output_name;

    if (optind < argc) {
        input_file.open(argv[optind], std::ios::in | std::ios::binary);
        if (!input_file.good()) throw Exceptions::Image_IO::OpenError(argv[optind], "for reading", errno);
        // A directory opens, but every read of it fails: say so, not that the image is missing.
        struct stat status;
        if (stat(argv[optind], &status) == 0 && S_ISDIR(status.st_mode))
            throw Exceptions::Image_IO::OpenError(argv[optind], "for reading", EISDIR);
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
        corners.swap(survivors);
    }

    // The file is opened only when written, so a failed read leaves an
    // existing output file alone and an output that names the input is read
    // before it is truncated.
    if (output_argument != nullptr) output_name = output_argument;
    std::unique_ptr<output_channel> channel(output_argument != nullptr ? new output_channel(output_name)
                                                                       : new output_channel(std::cout.rdbuf()));
    std::ostream output(channel.get());

    if (settings.list_output)
        write_corner_list(corners, output);
    else
        write_marked_image(image, corners, output, output_name);
    channel->finish();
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
    // One line whatever the text: some of libtiff's messages span two.
    for (char& c : failure)
        if (c == '\n' || c == '\r') c = ' ';
    std::cerr << "Error: " << failure << std::endl;
    return 1;
}
