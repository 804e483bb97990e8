// A scratch folder for a format's tests: the commands of the codecs' own
// tools, ImageMagick and PIL run in it, and the tool's refusals of damaged
// or hostile files are checked there.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cli.h"
#include "files.h"
#include "process.h"

namespace test_support {

class FormatFilesTest : public ScratchDirTest {
protected:
    // Runs `command` in the folder; a failure is the test's.
    int shell(const std::string& command) {
        const ProcessResult r = run_process({"/bin/sh", "-c", command}, "", dir);
        if (r.status != 0) ADD_FAILURE() << command << ": " << r.err;
        return r.status;
    }

    // The tool refuses `bytes`, from a file and from a pipe, with status 1
    // and one "Error: " line, and leaves an existing output as it was.
    void expect_refused_with_one_line(const std::string& bytes) {
        const std::string input = path("bad.input"), output = path("out.ppm");
        write_file(input, bytes);
        write_file(output, "old");
        for (bool from_pipe : {false, true}) {
            const ProcessResult r = from_pipe ? segcorner({"-", output}, bytes) : segcorner({input, output});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
            EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
            EXPECT_EQ(read_file(output), "old");
        }
    }
};

}  // namespace test_support
