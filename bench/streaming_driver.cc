// Runs the tool's streaming path on one image, with the choice of band reads
// instead of the memory map for a raw PGM (-r), for the whole-run benchmarks:
//   segcorner_streaming [-l] [-s] [-t threshold] [-n arc] [-j threads] [-r] [input [output]]
// with the tool's meanings and defaults (all processors for -j). Input and
// output default to standard input and output. A raw PGM file is read
// through a memory map unless -r asks for reads.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "lumo/exceptions.h"
#include "lumo/io/image_io.h"
#include "lumo/pipeline/image_file.h"
#include "progs/output_file.h"
#include "progs/output_sinks.h"

int main(int argc, char** argv) {
    std::ios_base::sync_with_stdio(false);
    OutputRequest request;
    bool map_input = true;
    for (int option; (option = getopt(argc, argv, "lst:n:j:r")) != -1;) {
        switch (option) {
            case 'l': request.form = OutputForm::List; break;
            case 's': request.suppression = true; break;
            case 't': request.threshold = std::atoi(optarg); break;
            case 'n': request.n = std::atoi(optarg); break;
            case 'j': request.threads = std::atoi(optarg); break;
            case 'r': map_input = false; break;
            default: return 1;
        }
    }
    try {
        std::ifstream file;
        std::unique_ptr<Lumo::RowSource> source;
        if (optind < argc && map_input) {
            source = Lumo::open_image_file(argv[optind]);
        } else if (optind < argc) {
            file.open(argv[optind], std::ios::binary);
            source = Lumo::open_image_reader(file);
        } else {
            source = Lumo::open_image_reader(std::cin);
        }
        if (optind + 1 < argc) request.output_name = argv[optind + 1];
        OutputFile output(request.output_name);
        std::ostream out(&output);
        write_output(request, *source, out);
        output.commit();
    } catch (const Lumo::Exceptions::All& error) {
        std::cerr << "Error: " << error.message << "\n";
        return 1;
    }
    return 0;
}
