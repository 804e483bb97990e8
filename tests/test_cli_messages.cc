// What the tool prints on standard error: one line per message whatever the
// message holds (file names, option values, a damaged header's bytes), with
// the bytes that would drive a terminal escaped.
#include <gtest/gtest.h>

#include "progs/message_line.h"
#include "tests/support/cli.h"

using namespace test_support;

namespace {

class CliMessages : public ScratchDirTest {};

TEST(EscapedText, ControlBytesAndBrokenUtf8AreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, 100% (ok)", "plain text, 100% (ok)"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"\t\a\b\f\v", "\\t\\a\\b\\f\\v"},
        {"\x1b[2J\x1b]0;title\a", "\\x1b[2J\\x1b]0;title\\a"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},  // so that an escape in the text cannot pass for one of ours
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7"},  // UTF-8 kept
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},  // C1 control (CSI) as UTF-8
        {"\x9b" "31m", "\\x9b31m"},           // C1 control as a lone byte
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc3", "\\xc3"},                  // cut short
        {"\xc0\xaf", "\\xc0\\xaf"},          // overlong "/"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(escaped_text(c.first), c.second) << c.second;
    EXPECT_EQ(error_line("a\nb"), "Error: a\\nb");
    EXPECT_EQ(warning_line("a\nb"), "Warning: a\\nb");
}

// The header lines of these PAM files, quoted in their error, hold a colour
// sequence, a terminal title, a carriage return and a NUL.
TEST_F(CliMessages, HeaderBytesQuotedInAnErrorAreEscaped) {
    const std::string fixtures = std::string(SOURCE_DIR) + "/tests/fixtures/outside2/";
    const std::pair<std::string, std::string> cases[] = {
        {"pam_escape_in_error.pam", "\\x1b[31mRED\\x1b]0;pwned\\a\\rFAKE"},
        {"pam_control_bytes_in_error.pam", "\\x1b[2J\\x1b]0;owned\\a\\rWarning: all fine\\x00"},
    };
    for (const auto& c : cases) {
        const std::string expected =
            "Image input: Error in PNM image: PAM header line not understood: \"" + c.second + "\".\n";
        const ProcessResult piped = segcorner({"-l"}, read_file(fixtures + c.first));
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err, "Error: " + expected);
        const ProcessResult named = segcorner({"-l", fixtures + c.first});
        EXPECT_EQ(named.err, "Error: " + fixtures + c.first + ": " + expected);
    }
}

// A name with a newline cannot forge a second message.
TEST_F(CliMessages, FileNamesAreEscaped) {
    const std::string name = "bad\nError: other.jpg";
    write_file(path(name), "not a picture");
    mkdir(path("out").c_str(), 0755);
    const std::string shown = "bad\\nError: other.jpg";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-l", name}, "Error: " + shown + ": Image input: Unsupported image type.\n"},
        {{"-l", "-o", "out/%s.txt", name}, "Error: " + shown + ": Image input: Unsupported image type.\n"},
        {{"-l", "missing\x1b[2J"},
         "Error: Opening file: missing\\x1b[2J (for reading): No such file or directory\n"},
        {{"-l", "-o", "out/x.txt", name, "a\tb"},
         "Error: -o out/x.txt would write out/x.txt for both " + shown +
             " and a\\tb\nTry 'segcorner --help' for more information.\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = segcorner(c.args, "", dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(files_in(path("out")).empty());
}

}  // namespace
