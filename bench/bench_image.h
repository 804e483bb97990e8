// The benchmarks' one large grey image (see bench/segcorner_bench.cc): the
// file named by SEGCORNER_BENCH_IMAGE, or a 12 Mpixel mosaic of the samples.
#pragma once

#include "lumo/image.h"

const Lumo::Image<unsigned char>& grey_image();
