// What each kind of JPEG decoding work costs on this machine, beside what
// lumo/io/shared/decode_budget.h counts for it. Every case is the dearest
// data of its kind that we know how to make, or (the whole images) ordinary
// data, to show how far the count is above what decoding costs. Counters:
// "ns_per_unit", the measured cost of one unit (a byte, a block, a
// coefficient of a block visit or a pixel); "model_ns", what the budget
// counts for it; "ratio", the count over the cost, which must be at least 1
// for the budget to keep its promise. The figures belong in
// docs/performance.md.
//
// Decoding here is libjpeg's alone (no budget), from memory, warnings off.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "lumo/detect/fast_corner.h"
#include "lumo/image.h"
#include "lumo/io/image_io.h"
#include "lumo/io/jpeg/arithmetic_decisions.h"
#include "lumo/io/jpeg/jpeg_io.h"
#include "lumo/io/shared/decode_budget.h"
#include "lumo/pixel_conversion.h"
#include "lumo/rgb.h"
#include "lumo/row_source.h"
#include "bench/mosaic.h"
#include "tests/support/arithmetic_jpeg.h"
#include "tests/support/coefficient_jpeg.h"
#include "tests/support/libjpeg_file.h"

using namespace Lumo;
namespace budget = Lumo::DecodeBudget;

namespace {

// Decodes the whole file, rows into one reused buffer; false if libjpeg gave up.
bool decode(const std::string& file) {
    static std::vector<unsigned char> row;
    return test_support::libjpeg_decode(file, [](const jpeg_decompress_struct& decoder) {
        row.resize(static_cast<std::size_t>(decoder.output_width) * decoder.output_components);
        return row.data();
    });
}

unsigned noise_state = 12345;
unsigned char noise() { return static_cast<unsigned char>((noise_state = noise_state * 1103515245u + 12345u) >> 23); }

// A grey image of noise or of one flat value, coded by libjpeg with `adjust`.
std::string grey_file(int size, bool flat, const std::function<void(jpeg_compress_struct&)>& adjust) {
    return test_support::libjpeg_file(size, size, 1, JCS_GRAYSCALE, adjust, [&](int, unsigned char* row) {
        for (int x = 0; x < size; ++x) row[x] = flat ? 128 : noise();
    });
}

// Scan scripts for progressive files.
void set_scans(jpeg_compress_struct& c, const std::vector<jpeg_scan_info>& scans) {
    static std::vector<jpeg_scan_info> kept;
    kept = scans;
    c.scan_info = kept.data();
    c.num_scans = static_cast<int>(kept.size());
}
jpeg_scan_info scan(int ss, int se, int ah, int al) {
    jpeg_scan_info s{};
    s.comps_in_scan = 1;
    s.component_index[0] = 0;
    s.Ss = ss;
    s.Se = se;
    s.Ah = ah;
    s.Al = al;
    return s;
}

unsigned char byte_at(const std::string& f, std::size_t i) { return static_cast<unsigned char>(f[i]); }

// Where each segment starts, up to the end of image; a scan's entry covers its data.
std::vector<std::size_t> segments(const std::string& f) {
    std::vector<std::size_t> found;
    std::size_t i = 2;
    while (i + 4 <= f.size() && byte_at(f, i) == 0xFF && byte_at(f, i + 1) != JPEG_EOI) {
        found.push_back(i);
        const bool is_scan = byte_at(f, i + 1) == 0xDA;
        i += 2 + ((byte_at(f, i + 2) << 8) | byte_at(f, i + 3));
        if (is_scan)
            while (i + 1 < f.size() && !(byte_at(f, i) == 0xFF && byte_at(f, i + 1) != 0 &&
                                         (byte_at(f, i + 1) < 0xD0 || byte_at(f, i + 1) > 0xD7)))
                ++i;
    }
    found.push_back(i);  // the end of image
    return found;
}

// The file with its last scan (and the table segment before it, if any)
// repeated, or only its header repeated when `without_data`, to `copies` in all.
std::string repeat_last_scan(const std::string& f, int copies, bool without_data) {
    const std::vector<std::size_t> s = segments(f);
    const std::size_t last = s.size() - 2, end = s.back();
    const std::size_t header_end = s[last] + 2 + ((byte_at(f, s[last] + 2) << 8) | byte_at(f, s[last] + 3));
    std::size_t first = last;
    if (byte_at(f, s[last - 1] + 1) == 0xC4) first = last - 1;
    const std::string piece =
        without_data ? f.substr(s[first], header_end - s[first]) : f.substr(s[first], end - s[first]);
    std::string out = without_data ? f.substr(0, header_end) : f.substr(0, end);
    for (int i = 1; i < copies; ++i) out += piece;
    return out + "\xFF\xD9";
}

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void report(benchmark::State& state, double measured_ns, double model_ns) {
    state.counters["ns_per_unit"] = measured_ns;
    state.counters["model_ns"] = model_ns;
    state.counters["ratio"] = model_ns / measured_ns;
}

// The CPU time of decoding `file` less that of `baseline` (the same file
// without the work being measured), per unit of that work: the median of
// the iterations' differences.
void time_difference(benchmark::State& state, const std::string& file, const std::string& baseline, double units,
                     double model_ns) {
    std::vector<double> costs;
    for (auto _ : state) {
        const double start = cpu_seconds();
        benchmark::DoNotOptimize(decode(file));
        const double middle = cpu_seconds();
        benchmark::DoNotOptimize(decode(baseline));
        costs.push_back((middle - start) - (cpu_seconds() - middle));
    }
    std::sort(costs.begin(), costs.end());
    report(state, costs[costs.size() / 2] * 1e9 / units, model_ns);
}

// The bytes of a file's scan data.
std::size_t scan_bytes(const std::string& file) {
    return file.size() - test_support::with_scan_data_cut(file, 0).size();
}

// What the count charges an arithmetic-coded single-scan file for its
// blocks, decisions and data, from the coefficients it decodes to: as the
// reader counts them.
double arithmetic_model_ns(const std::string& file) {
    jpeg_decompress_struct decoder;
    jpeg_error_mgr errors;
    decoder.err = jpeg_std_error(&errors);
    errors.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&decoder, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&decoder);
    const JPEG::scan_band band{0, 63, 0, 0};
    std::uint64_t decisions = budget::arithmetic_bad_code_decisions, blocks = 0;
    for (int c = 0; c < decoder.num_components; ++c) {
        const jpeg_component_info& component = decoder.comp_info[c];
        for (JDIMENSION y = 0; y < component.height_in_blocks; ++y) {
            JBLOCKARRAY row = decoder.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&decoder),
                                                             coefficients[c], y, 1, FALSE);
            for (JDIMENSION x = 0; x < component.width_in_blocks; ++x) decisions += JPEG::ac_decisions(row[0][x], band);
            blocks += component.width_in_blocks;
        }
    }
    jpeg_abort_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return static_cast<double>(budget::scan_work_ns(blocks, 0, 63, false, true) + budget::decision_ns(decisions) +
                               budget::data_ns(scan_bytes(file), true));
}

constexpr int side = 1024;  // 16384 blocks a scan
constexpr double blocks = (side / 8) * (side / 8);
constexpr int repeats = 40;

// Huffman data, per byte of its scan: noise at quality 100, and the densest
// coefficients (every AC coefficient 1 or -1: four to a byte) against that
// scan without its data (libjpeg leaves the blocks empty).
void BM_HuffmanDataByte(benchmark::State& state) {
    const std::string file =
        state.range(0) == 0 ? grey_file(side, false, [](jpeg_compress_struct& c) { jpeg_set_quality(&c, 100, TRUE); })
                            : test_support::dense_coefficient_jpeg(side, 1, false);
    const double bytes = static_cast<double>(scan_bytes(file));
    time_difference(state, file, test_support::with_scan_data_cut(file, 0), bytes,
                    static_cast<double>(budget::scan_work_ns(static_cast<std::uint64_t>(blocks), 0, 63, false, false) +
                                        budget::data_ns(scan_bytes(file), false)) /
                        bytes);
}
BENCHMARK(BM_HuffmanDataByte)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A Huffman block visit with the least data: a flat image, per block.
void BM_HuffmanVisit(benchmark::State& state) {
    const std::string file = grey_file(side, true, [](jpeg_compress_struct& c) { c.optimize_coding = TRUE; });
    time_difference(state, file, test_support::with_scan_data_cut(file, 0), blocks,
                    static_cast<double>(budget::scan_work_ns(static_cast<std::uint64_t>(blocks), 0, 63, false, false) +
                                        budget::data_ns(scan_bytes(file), false)) /
                        blocks);
}
BENCHMARK(BM_HuffmanVisit)->Unit(benchmark::kMillisecond);

// Image sides for the refinement cases: their coefficients fill the caches,
// or do not.
void refinement_sides(benchmark::internal::Benchmark* b) {
    for (int s : {1024, 2048, 4096}) b->Arg(s);
}

// Huffman refinement scans of a band of 63 coefficients of a flat image,
// repeated: end-of-band runs, every coefficient still looked at.
void BM_HuffmanRefinementVisit(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const double visits = (size / 8) * (size / 8) * (repeats - 1.0);
    const std::string base = grey_file(size, true, [](jpeg_compress_struct& c) {
        jpeg_simple_progression(&c);
        set_scans(c, {scan(0, 0, 0, 0), scan(1, 63, 0, 1), scan(1, 63, 1, 0)});
    });
    time_difference(state, repeat_last_scan(base, repeats, false), base, visits,
                    budget::huffman_visit_ns + 63 * budget::huffman_refinement_ps_per_coefficient / 1000.0);
}
BENCHMARK(BM_HuffmanRefinementVisit)->Apply(refinement_sides)->Unit(benchmark::kMillisecond);

// Arithmetic refinement scans of 63 coefficients, repeated, per visit: of
// noise with no data (the coder fills in zeros), of coefficients that are all
// 1 or -1, each refinement finding every one newly nonzero (both counted at
// the most a refinement visit can take: every coefficient nonzero), and of a
// flat image with no data, whose visits find no coefficient (counted at one
// decision).
void BM_ArithmeticRefinementVisit(benchmark::State& state) {
    const int size = 1024;
    const bool dense = state.range(0) == 1, flat = state.range(0) == 2;
    const double visits = (size / 8) * (size / 8) * (repeats - 1.0);
    const auto progression = [](jpeg_compress_struct& c) {
        jpeg_set_quality(&c, 100, TRUE);
        c.arith_code = TRUE;
        jpeg_simple_progression(&c);
        set_scans(c, {scan(0, 0, 0, 0), scan(1, 63, 0, 1), scan(1, 63, 1, 0)});
    };
    unsigned state_bits = 99;
    const std::string base =
        dense ? test_support::coefficient_jpeg(
                    size,
                    [&](JCOEF* block) {
                        for (int k = 1; k < DCTSIZE2; ++k)
                            block[k] = (((state_bits = state_bits * 1103515245u + 12345u) >> 23) & 1) ? 1 : -1;
                    },
                    progression)
              : grey_file(size, flat, progression);
    const double model = budget::scan_work_ns(1000, 1, 63, true, true) / 1000.0 +
                         budget::decision_ns(1000 * (flat ? 1 : budget::most_ac_decisions(1, 63, true))) / 1000.0;
    if (dense)
        time_difference(state, repeat_last_scan(base, repeats, false), base, visits,
                        model + budget::data_ns(scan_bytes(base), true) / (visits / (repeats - 1.0)));
    else
        time_difference(state, repeat_last_scan(base, repeats, true), repeat_last_scan(base, 1, true), visits, model);
}
BENCHMARK(BM_ArithmeticRefinementVisit)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Sequential arithmetic-coded blocks, per block, against the file without
// scan data (the coder meets a bad code at once and stops): the densest
// coefficients of magnitude 1 (the most decisions for each bit of data), 15,
// 255 and 32767 (the most decisions a block can take); noise; and, cut short
// after their statistics have been learnt, noise and dense coefficients whose
// filled-in zeros decode to the dearest blocks we know.
struct arithmetic_case {
    const char* name;
    std::function<std::string()> make;
};
const arithmetic_case arithmetic_cases[] = {
    {"magnitude 1", [] { return test_support::dense_coefficient_jpeg(side, 1, true); }},
    {"magnitude 15", [] { return test_support::dense_coefficient_jpeg(side, 15, true); }},
    {"magnitude 255", [] { return test_support::dense_coefficient_jpeg(side, 255, true); }},
    {"magnitude 32767", [] { return test_support::dense_coefficient_jpeg(side, 32767, true); }},
    {"noise",
     [] {
         return grey_file(side, false, [](jpeg_compress_struct& c) {
             jpeg_set_quality(&c, 100, TRUE);
             c.arith_code = TRUE;
         });
     }},
    {"noise cut after 4000 bytes", [] { return test_support::cut_short_arithmetic_noise(side, 4000); }},
    {"magnitude 4095 cut after 2000 bytes",
     [] { return test_support::with_scan_data_cut(test_support::dense_coefficient_jpeg(side, 4095, true), 2000); }},
    {"magnitude 24000 cut after 60000 bytes",
     [] { return test_support::with_scan_data_cut(test_support::dense_coefficient_jpeg(side, 24000, true), 60000); }},
    {"magnitude 1023 cut after 16000 bytes",
     [] { return test_support::with_scan_data_cut(test_support::dense_coefficient_jpeg(side, 1023, true), 16000); }},
};

void BM_ArithmeticBlock(benchmark::State& state) {
    const arithmetic_case& c = arithmetic_cases[state.range(0)];
    state.SetLabel(c.name);
    const std::string file = c.make();
    time_difference(state, file, test_support::with_scan_data_cut(file, 0), blocks,
                    arithmetic_model_ns(file) / blocks);
}
BENCHMARK(BM_ArithmeticBlock)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// Whole arithmetic-coded images that decode as their data says, per block,
// against all that the count charges for them (blocks, decisions, data and
// the decoder's output): a flat grey 4000 x 4000 image and the colour mosaic
// of the sample photos at quality 90, 4:2:0.
void BM_ArithmeticWholeImageBlock(benchmark::State& state) {
    const bool photos = state.range(0) != 0;
    const std::string file =
        photos ? test_support::libjpeg_file(
                     Bench::mosaic_size.x, Bench::mosaic_size.y, 3, JCS_RGB,
                     [](jpeg_compress_struct& c) {
                         jpeg_set_quality(&c, 90, TRUE);
                         c.arith_code = TRUE;
                     },
                     [mosaic = Bench::mosaic(Bench::colour_photos())](int y, unsigned char* row) {
                         std::copy_n(reinterpret_cast<const unsigned char*>(mosaic[y]), 3 * mosaic.size().x, row);
                     })
               : test_support::flat_arithmetic_jpeg(4000);
    const int width = photos ? Bench::mosaic_size.x : 4000, height = photos ? Bench::mosaic_size.y : 4000;
    const int components = photos ? 3 : 1;
    // 4:2:0 colour: six blocks an MCU of 16 x 16 pixels.
    const double block_count =
        photos ? 6.0 * ((width + 15) / 16) * ((height + 15) / 16) : (width / 8.0) * (height / 8.0);
    const double pixels = static_cast<double>(width) * height;
    const double counted = arithmetic_model_ns(file) + pixels * budget::pixel_component_ps * components / 1000;
    std::vector<double> costs;
    for (auto _ : state) {
        const double start = cpu_seconds();
        benchmark::DoNotOptimize(decode(file));
        costs.push_back(cpu_seconds() - start);
    }
    std::sort(costs.begin(), costs.end());
    report(state, costs[costs.size() / 2] * 1e9 / block_count, counted / block_count);
}
BENCHMARK(BM_ArithmeticWholeImageBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reader's own counting, per block: the colour mosaic at quality 90,
// arithmetic-coded, sequential and progressive, decoded by the library's
// reader (counting each MCU's decisions) against libjpeg alone. The model
// counter is libjpeg's time: the ratio is the reader's over libjpeg's.
void BM_CountingOverhead(benchmark::State& state) {
    const bool progressive = state.range(0) != 0;
    const std::string file = test_support::libjpeg_file(
        Bench::mosaic_size.x, Bench::mosaic_size.y, 3, JCS_RGB,
        [progressive](jpeg_compress_struct& c) {
            jpeg_set_quality(&c, 90, TRUE);
            c.arith_code = TRUE;
            if (progressive) jpeg_simple_progression(&c);
        },
        [mosaic = Bench::mosaic(Bench::colour_photos())](int y, unsigned char* row) {
            std::copy_n(reinterpret_cast<const unsigned char*>(mosaic[y]), 3 * mosaic.size().x, row);
        });
    const double block_count = 6.0 * ((Bench::mosaic_size.x + 15) / 16) * ((Bench::mosaic_size.y + 15) / 16);
    std::vector<double> reader, libjpeg;
    std::vector<unsigned char> row(static_cast<std::size_t>(Bench::mosaic_size.x) * 3);
    for (auto _ : state) {
        const double start = cpu_seconds();
        std::istringstream in(file);
        const std::unique_ptr<RowSource> source = JPEG::open_reader(in);
        for (int y = 0; y < source->y_size(); ++y) source->read_pixel_lines(row.data(), 1);
        const double middle = cpu_seconds();
        benchmark::DoNotOptimize(decode(file));
        reader.push_back(middle - start);
        libjpeg.push_back(cpu_seconds() - middle);
    }
    std::sort(reader.begin(), reader.end());
    std::sort(libjpeg.begin(), libjpeg.end());
    report(state, libjpeg[libjpeg.size() / 2] * 1e9 / block_count, reader[reader.size() / 2] * 1e9 / block_count);
}
BENCHMARK(BM_CountingOverhead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A pixel of a 4000 x 4000 image of large squares through the dearest whole
// run we have: decoding (grey, colour without subsampling, CMYK), the segment
// test, and the marked image as a colour JPEG.
void BM_PixelThroughTheRun(benchmark::State& state) {
    const int size = 4000;
    const int components = static_cast<int>(state.range(0));
    const std::string file = test_support::libjpeg_file(
        size, size, components,
        components == 1   ? JCS_GRAYSCALE
        : components == 3 ? JCS_RGB
                          : JCS_CMYK,
        [](jpeg_compress_struct& c) {
            for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        },
        [&](int y, unsigned char* row) {
            for (int x = 0; x < size * components; ++x)
                row[x] = static_cast<unsigned char>(128 + ((x / components / 64 + y / 64) % 2) * 40);
        });
    std::vector<double> costs;
    for (auto _ : state) {
        const double start = cpu_seconds();
        std::istringstream in(file);
        Image<unsigned char> image;
        img_load(image, in);
        std::vector<ImageRef> corners;
        segment_test(9, image, corners, 20);
        Image<Rgb<unsigned char>> rgb = convert_image<Rgb<unsigned char>>(image);
        for (const ImageRef& c : corners) rgb[c] = Rgb<unsigned char>(255, 0, 0);
        std::ostringstream out;
        JPEG::writeJPEG(rgb, out);
        benchmark::DoNotOptimize(out.str().size());
        costs.push_back(cpu_seconds() - start);
    }
    std::sort(costs.begin(), costs.end());
    report(state, costs[costs.size() / 2] * 1e9 / (static_cast<double>(size) * size),
           static_cast<double>(budget::pixel_work_ns(1000, components)) / 1000);
}
BENCHMARK(BM_PixelThroughTheRun)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
