// Replays the committed fuzz corpora and crashers through the fuzz targets'
// entry functions, without libFuzzer: every file that once crashed a reader,
// a detector or a writer must now pass its target's checks. Run under the
// sanitizer build, this is the fuzzers' regression suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/targets.h"

namespace fs = std::filesystem;

namespace {

const fs::path fuzz_dir = fs::path(SOURCE_DIR) / "fuzz";

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int run_entry(segcorner_fuzz::entry_function entry, const std::string& bytes) {
    return entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

class Replay : public ::testing::TestWithParam<segcorner_fuzz::target> {};

// A target's checks abort on failure; reaching the end means every file passed.
TEST_P(Replay, CorpusAndCrashers) {
    const segcorner_fuzz::target target = GetParam();
    const std::vector<fs::path> corpus = files_in(fuzz_dir / "corpus" / target.name);
    EXPECT_FALSE(corpus.empty()) << "no corpus for " << target.name;
    for (const fs::path& file : corpus) {
        SCOPED_TRACE(file.string());
        // A seed that its own target turns away would never have been kept.
        EXPECT_EQ(run_entry(target.entry, contents(file)), 0);
    }
    for (const fs::path& file : files_in(fuzz_dir / "crashers" / target.name)) {
        SCOPED_TRACE(file.string());
        run_entry(target.entry, contents(file));
    }
}

class Truncated : public ::testing::TestWithParam<segcorner_fuzz::target> {};

// Well-formed files cut short at every byte: the readers must refuse or read
// each cleanly. (The "found-" files are what the fuzzers kept, mostly broken
// already.)
TEST_P(Truncated, EveryPrefixOfTheSeeds) {
    const segcorner_fuzz::target target = GetParam();
    for (const fs::path& file : files_in(fuzz_dir / "corpus" / target.name)) {
        if (file.filename().string().rfind("found-", 0) == 0) continue;
        SCOPED_TRACE(file.string());
        const std::string bytes = contents(file);
        for (std::size_t length = 1; length < bytes.size(); ++length) run_entry(target.entry, bytes.substr(0, length));
    }
}

std::vector<segcorner_fuzz::target> reader_targets() {
    std::vector<segcorner_fuzz::target> readers;
    for (const segcorner_fuzz::target& t : segcorner_fuzz::all_targets())
        if (std::string(t.name).rfind("load_", 0) == 0) readers.push_back(t);
    return readers;
}

std::string target_name(const ::testing::TestParamInfo<segcorner_fuzz::target>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(segcorner_fuzz::all_targets()), target_name);
INSTANTIATE_TEST_SUITE_P(Fuzz, Truncated, ::testing::ValuesIn(reader_targets()), target_name);

// A folder whose name matches no target would be skipped without a word.
TEST(ReplayFolders, EveryFolderNamesATarget) {
    std::set<std::string> names;
    for (const segcorner_fuzz::target& t : segcorner_fuzz::all_targets()) names.insert(t.name);
    for (const char* kind : {"corpus", "crashers"}) {
        const fs::path dir = fuzz_dir / kind;
        if (!fs::is_directory(dir)) continue;
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            EXPECT_TRUE(names.count(e.path().filename().string())) << e.path();
    }
}

}  // namespace
