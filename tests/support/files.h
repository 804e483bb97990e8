// Files for tests: whole-file reads and a scratch directory per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh scratch directory for each test, removed with what it holds.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/segcorner_test_XXXXXX";
        dir = mkdtemp(name);
    }
    void TearDown() override { (void)!system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

}  // namespace test_support
