// libFuzzer driver for one target of fuzz/targets.h, chosen at build time by
// FUZZ_TARGET_NAME (the target's name as a string).
#include <cstdio>
#include <cstdlib>

#include "fuzz/targets.h"

namespace {
const segcorner_fuzz::entry_function entry = segcorner_fuzz::find_target(FUZZ_TARGET_NAME);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (entry == nullptr) {
        std::fprintf(stderr, "no fuzz target named %s\n", FUZZ_TARGET_NAME);
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return entry(data, size); }
