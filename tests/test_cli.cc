// The command line run as a real process: arguments, messages, exit status,
// the texts of --help, --version and --bibliography, and standard input and
// output.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <thread>

#include "lumo/detect/fast_corner.h"
#include "lumo/io/image_io.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "progs/command_line.h"
#include "progs/help_text.h"
#include "tests/support/cli.h"

using namespace test_support;

namespace {

class Cli : public ScratchDirTest {};

// What a run should print on standard output.
enum class Shows { nothing, list, image };

struct ArgumentCase {
    std::vector<std::string> args;
    int status;
    std::string err;  // all of standard error
    Shows shows;
    std::string list = {};  // the list expected, for Shows::list
};

const std::string pgm = sample_pgm;

// Each case runs in a scratch directory holding a.pgm, b.pgm, c.pgm and a
// file named "-l", all copies of the sample.
std::vector<ArgumentCase> argument_cases() {
    const std::string plain = expected_corners(pgm);
    return {
        // Names and options in any order; "--" ends the options; "-" is a standard stream.
        {{"-l", "a.pgm"}, 0, "", Shows::list, plain},
        {{"a.pgm", "-l"}, 0, "", Shows::list, plain},
        {{"a.pgm", "-l", "-"}, 0, "", Shows::list, plain},
        {{"-l", "--", "-l"}, 0, "", Shows::list, plain},
        {{"-", "--list"}, 0, "", Shows::list, plain},  // from standard input
        {{"a.pgm"}, 0, "", Shows::image},
        {{"a.pgm", "-"}, 0, "", Shows::image},
        // Long forms, values in the same word or the next, abbreviations, groups of letters.
        {{"--list", "--threshold=30", "--arc", "12", "a.pgm"}, 0, "", Shows::list, expected_corners(pgm, 12, 30)},
        {{"-l", "-n12", "-t30", "a.pgm"}, 0, "", Shows::list, expected_corners(pgm, 12, 30)},
        {{"--li", "--thr", "30", "a.pgm"}, 0, "", Shows::list, expected_corners(pgm, 9, 30)},
        {{"-lsn10", "a.pgm"}, 0, "", Shows::list, expected_corners(pgm, 10, 20, true)},
        {{"a.pgm", "--nonmax", "-l"}, 0, "", Shows::list, expected_corners(pgm, 9, 20, true)},
        // Values: signs, the ends of the ranges, the last of two.
        {{"-l", "-t", "-5", "-n", "10", "a.pgm"}, 0, "", Shows::list, expected_corners(pgm, 10, -5)},
        {{"-l", "-t", "+7", "a.pgm"}, 0, "", Shows::list, expected_corners(pgm, 9, 7)},
        {{"-l", "-t", "10", "-t", "25", "a.pgm"}, 0, "", Shows::list, expected_corners(pgm, 9, 25)},
        {{"-l", "-n", "7", "a.pgm"}, 0, "", Shows::list, expected_corners(pgm, 7)},
        {{"-l", "-n", "08", "a.pgm"}, 0, "", Shows::list, expected_corners(pgm, 8)},
        {{"-l", "-t", "2147483647", "a.pgm"}, 0, "", Shows::list, ""},
        {{"-l", "-t", "-2147483648", "-n", "12", "a.pgm"}, 0, "", Shows::list, expected_corners(pgm, 12, INT_MIN)},
        {{"-l", "-q", "--strict", "-j", "3", "a.pgm"}, 0, "", Shows::list, plain},
        {{"-l", "--color", "a.pgm"}, 0, "", Shows::list, plain},
        {{"-l", "--colo", "a.pgm"}, 0, "", Shows::list, plain},
        // A glob handed to the two-name form is refused before anything is touched.
        {{"-l", "a.pgm", "b.pgm", "c.pgm"},
         1,
         "Error: too many arguments (3 names): segcorner takes an input and an output; to process several images "
         "give -o TEMPLATE, e.g. segcorner -o out/%s.ppm INPUT...\n",
         Shows::nothing},
        // Two names that a glob gave: the list is not written over the second image, nor an image over itself.
        {{"-l", "a.pgm", "b.pgm"},
         1,
         "Error: -l writes the corner list, but b.pgm ends in .pgm, which gives a marked image: name the output "
         ".txt, .csv or .json (or give it no extension)\n",
         Shows::nothing},
        {{"b.pgm", "./b.pgm"}, 1, "Error: the output ./b.pgm is the input b.pgm: give the output another name\n",
         Shows::nothing},
        // Bad and missing values name the option and quote the value.
        {{"-t", "abc", "a.pgm"}, 1, "Error: -t takes a decimal integer, not 'abc'\n", Shows::nothing},
        {{"-t", "1\n2", "a.pgm"}, 1, "Error: -t takes a decimal integer, not '1\\n2'\n", Shows::nothing},
        {{"--threshold=", "a.pgm"}, 1, "Error: --threshold takes a decimal integer, not ''\n", Shows::nothing},
        {{"-t", " 5", "a.pgm"}, 1, "Error: -t takes a decimal integer, not ' 5'\n", Shows::nothing},
        {{"-t", "0x10", "a.pgm"}, 1, "Error: -t takes a decimal integer, not '0x10'\n", Shows::nothing},
        {{"-t", "2147483648", "a.pgm"},
         1,
         "Error: -t takes an integer from -2147483648 to 2147483647, not '2147483648'\n",
         Shows::nothing},
        {{"-t", "-l", "a.pgm"}, 1, "Error: -t takes a decimal integer, not '-l'\n", Shows::nothing},
        {{"-n", "10abc", "a.pgm"}, 1, "Error: -n takes a decimal integer, not '10abc'\n", Shows::nothing},
        {{"-n", "13", "a.pgm"}, 1, "Error: -n takes an integer from 7 to 12, not '13'\n", Shows::nothing},
        {{"--arc=6", "a.pgm"}, 1, "Error: --arc takes an integer from 7 to 12, not '6'\n", Shows::nothing},
        {{"-j", "0", "a.pgm"}, 1, "Error: -j takes an integer from 1 to 1024, not '0'\n", Shows::nothing},
        {{"a.pgm", "-t"}, 1, "Error: -t needs a value\n", Shows::nothing},
        {{"-l", "--arc"}, 1, "Error: --arc needs a value\n", Shows::nothing},
        {{"a.pgm", "-o"}, 1, "Error: -o needs a value\n", Shows::nothing},
        // Unknown options, and values where none is taken.
        {{"-x", "-h"}, 1, "Error: -x is not a valid option\n", Shows::nothing},
        {{"-lx", "a.pgm"}, 1, "Error: -x is not a valid option\n", Shows::nothing},
        {{"--frobnicate=3", "a.pgm"}, 1, "Error: --frobnicate is not a valid option\n", Shows::nothing},
        {{"--list=yes", "a.pgm"}, 1, "Error: --list takes no value\n", Shows::nothing},
        // Options are read in order: help ends the reading.
        {{"-h", "-x"}, 0, "", Shows::nothing},
    };
}

TEST_F(Cli, ArgumentTable) {
    const std::string image = read_file(pgm);
    for (const char* name : {"a.pgm", "b.pgm", "c.pgm", "-l"}) write_file(path(name), image);
    const std::set<std::string> before = files_in(dir);
    for (const ArgumentCase& c : argument_cases()) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE("segcorner" + shown);
        const ProcessResult r = segcorner(c.args, image, dir);
        EXPECT_EQ(r.status, c.status);
        // Every usage error ends with the hint.
        EXPECT_EQ(r.err, c.status == 0 ? c.err : c.err + "Try 'segcorner --help' for more information.\n");
        switch (c.shows) {
            case Shows::nothing:
                if (c.status != 0) {
                    EXPECT_EQ(r.out, "");
                }
                break;
            case Shows::list: EXPECT_EQ(r.out, c.list); break;
            case Shows::image: EXPECT_EQ(r.out.substr(0, 3), "P6\n"); break;
        }
        EXPECT_EQ(files_in(dir), before);
        EXPECT_EQ(read_file(path("b.pgm")), image);
    }
}

std::string project_version() {
    const std::string text = read_file(std::string(SOURCE_DIR) + "/CMakeLists.txt");
    const std::string start = "project(segcorner VERSION ";
    const std::string::size_type at = text.find(start);
    if (at == std::string::npos) return "";
    const std::string::size_type from = at + start.size();
    return text.substr(from, text.find_first_not_of("0123456789.", from) - from);
}

TEST_F(Cli, VersionComesFromTheProject) {
    const ProcessResult r = segcorner({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_NE(project_version(), "");
    EXPECT_EQ(r.out, "segcorner " + project_version() + "\n");
}

// A field of CITATION.cff: the text after "key: " (or "- key: "), unquoted.
std::string citation_field(const std::string& cff, const std::string& key) {
    for (std::string line : lines_of(cff)) {
        line.erase(0, line.find_first_not_of(" -"));
        if (line.rfind(key + ": ", 0) != 0) continue;
        std::string value = line.substr(key.size() + 2);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return "";
}

TEST_F(Cli, BibliographyMatchesTheCitationFile) {
    const ProcessResult r = segcorner({"--bibliography"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(segcorner({"-b"}).out, r.out);
    const std::string cff = read_file(std::string(SOURCE_DIR) + "/CITATION.cff");
    ASSERT_NE(cff, "");
    EXPECT_EQ(r.out.rfind("@software{", 0), 0u);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
    EXPECT_NE(r.out.find("title   = {" + citation_field(cff, "title") + "},"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("author  = {{" + citation_field(cff, "name") + "}},"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("version = {" + project_version() + "},"), std::string::npos) << r.out;
    EXPECT_EQ(citation_field(cff, "version"), project_version());
    EXPECT_NE(r.out.find("year    = {" + citation_field(cff, "date-released").substr(0, 4) + "}"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("not recorded"), std::string::npos);
}

// The parser accepts exactly the options the help shows, in both forms.
TEST_F(Cli, HelpAgreesWithTheParser) {
    const ProcessResult r = segcorner({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(segcorner({"-h"}).out, r.out);
    for (const std::string& line : lines_of(r.out)) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_NE(r.out.find("docs/detector.md"), std::string::npos);
    EXPECT_EQ(r.out.find("cite"), std::string::npos);

    // A value the parser takes, for each name of a value in the help.
    const std::map<std::string, std::string> good_values = {
        {"N", "9"}, {"TEMPLATE", "out/%s.txt"}, {"FORMAT", "json"}, {"K", "5"}, {"S", "16"}, {"COLOUR", "blue"}};
    std::set<char> letters_shown;
    std::size_t rows_shown = 0;
    for (const std::string& line : lines_of(r.out)) {
        // "  -t, --threshold=N  ..." or "      --strict  ..."
        const bool with_letter = line.size() > 6 && line.compare(0, 3, "  -") == 0 && line.compare(4, 4, ", --") == 0;
        if (!with_letter && line.compare(0, 8, "      --") != 0) continue;
        ++rows_shown;
        const std::string::size_type name_start = 8;
        const std::string::size_type name_end = line.find_first_of("= ", name_start);
        std::vector<std::vector<std::string>> forms = {{"--" + line.substr(name_start, name_end - name_start)}};
        if (with_letter) {
            letters_shown.insert(line[3]);
            forms.push_back({std::string("-") + line[3]});
        }
        const bool takes_value = line[name_end] == '=';
        const std::string value_name =
            takes_value ? line.substr(name_end + 1, line.find(' ', name_end) - name_end - 1) : std::string();
        for (std::vector<std::string>& form : forms) {
            if (takes_value) {
                ASSERT_EQ(good_values.count(value_name), 1u) << "no sample value for " << value_name;
                form.push_back(good_values.at(value_name));
            }
            std::vector<char*> argv = {const_cast<char*>("segcorner")};
            for (std::string& word : form) argv.push_back(&word[0]);
            EXPECT_NO_THROW(parse_command_line(static_cast<int>(argv.size()), argv.data())) << line;
        }
    }
    EXPECT_EQ(rows_shown, option_rows.size());
    for (int c = 0; c < 128; ++c) {
        if (!std::isalnum(c)) continue;
        std::string word = std::string("-") + static_cast<char>(c);
        std::vector<char*> argv = {const_cast<char*>("segcorner"), &word[0], const_cast<char*>("9")};
        bool accepted = true;
        try {
            parse_command_line(3, argv.data());
        } catch (const UsageError& e) {
            accepted = e.message != word + " is not a valid option";
        }
        EXPECT_EQ(accepted, letters_shown.count(static_cast<char>(c)) == 1) << word;
    }
}

// The output forms the help names are those the writers choose by name.
TEST_F(Cli, HelpNamesTheOutputFormsOfTheWriters) {
    // Descriptions may be wrapped onto the next line of their column.
    std::string help;
    for (const std::string& line : lines_of(segcorner({"--help"}).out)) {
        const std::size_t text = line.find_first_not_of(' ');
        if (text != std::string::npos) help += " " + line.substr(text);
    }
    for (std::size_t gap; (gap = help.find("  ")) != std::string::npos;) help.erase(gap, 1);
    for (const OutputFormatRow& row : output_format_rows()) {
        EXPECT_NE(help.find(row.description), std::string::npos) << row.description;
        for (const std::string& extension : row.extensions) {
            EXPECT_NE(help.find(extension), std::string::npos) << extension;
            std::string upper = "OUT" + extension;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(Lumo::image_type_from_filename("out" + extension), row.type) << extension;
            EXPECT_EQ(Lumo::image_type_from_filename(upper), row.type) << upper;
        }
        if (row.extensions.empty()) {
            EXPECT_EQ(Lumo::image_type_from_filename("out"), row.type);
        }
    }
    for (const TextFormRow& row : text_form_rows) {
        EXPECT_NE(help.find(row.description), std::string::npos) << row.description;
        for (const std::string& extension : row.extensions) {
            EXPECT_NE(help.find(extension), std::string::npos) << extension;
            EXPECT_EQ(output_form_from_filename("out" + extension), row.form) << extension;
        }
    }
}

TEST_F(Cli, ListFromStandardInputAndFiles) {
    const std::string image = read_file(pgm);
    const ProcessResult from_stdin = segcorner({"-l"}, image);
    EXPECT_EQ(from_stdin.status, 0);
    EXPECT_EQ(from_stdin.out, expected_corners(pgm));

    const ProcessResult to_file = segcorner({"-l", pgm, path("list.txt")});
    EXPECT_EQ(to_file.status, 0);
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(read_file(path("list.txt")), expected_corners(pgm));

    // Nothing found: nothing written, but the named file is made.
    std::string uniform = "P2 8 8 255\n";
    for (int i = 0; i < 64; ++i) uniform += "9 ";
    const ProcessResult flat = segcorner({"-l"}, uniform);
    EXPECT_EQ(flat.status, 0);
    EXPECT_EQ(flat.out, "");
    EXPECT_EQ(segcorner({"-l", "-", path("empty.txt")}, uniform).status, 0);
    EXPECT_TRUE(exists(path("empty.txt")));
    EXPECT_EQ(read_file(path("empty.txt")), "");
}

// A named pipe as the input: the raw PGM, which a regular file would have
// read in place, and another format, each read once from its first byte.
TEST_F(Cli, InputsFromNamedPipes) {
    const std::string fifo = path("input");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    signal(SIGPIPE, SIG_IGN);  // a reader that closes early fails the test, not the test program
    for (const std::string& file : {pgm, sample_jpg}) {
        // The bytes are ready before the pipe opens, so the writer writes at
        // once: a reader that opened the pipe and closed it again would make
        // the write fail and leave the tool waiting for another writer.
        const std::string bytes = read_file(file);
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
        const ProcessResult piped = segcorner({"-l", fifo});
        writer.join();
        EXPECT_EQ(piped.status, 0) << file << ": " << piped.err;
        EXPECT_EQ(piped.out, expected_corners(file)) << file;
    }
}

TEST_F(Cli, InputAndFormatErrors) {
    mkdir(path("folder").c_str(), 0755);
    write_file(path("bad.gif"), "not a picture");
    struct Case {
        std::vector<std::string> args;
        std::string input, err;
    } cases[] = {
        {{"-l", path("missing.pgm"), path("out")},
         "",
         "Error: Opening file: " + path("missing.pgm") + " (for reading): No such file or directory\n"},
        {{"-l", path("folder"), path("out")},
         "",
         "Error: Opening file: " + path("folder") + " (for reading): Is a directory\n"},
        {{"-l", pgm, path("no/such/dir/out")},
         "",
         "Error: Opening file: " + path("no/such/dir/out") + " (for writing): No such file or directory\n"},
        {{"-l", pgm, path("folder")},
         "",
         "Error: Opening file: " + path("folder") + " (for writing): Is a directory\n"},
        // A named input is named in its error; standard input has no name.
        {{"-l", path("bad.gif")}, "", "Error: " + path("bad.gif") + ": Image input: Unsupported image type.\n"},
        {{"-l"}, "", "Error: Image input: End of file occurred before image.\n"},
        {{"-l"}, "8BPS", "Error: Image input: Unsupported image type.\n"},
        {{"-l"}, "P5 2 2 255\n\1", "Error: Image input: Error in PNM image: EOF in data.\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = segcorner(c.args, c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"bad.gif", "folder"}));
}

// The input itself, by any path or link, is never the output.
TEST_F(Cli, OutputThatIsTheInputIsRefused) {
    const std::string image = read_file(pgm);
    write_file(path("in.pgm"), image);
    ASSERT_EQ(link(path("in.pgm").c_str(), path("hard.pgm").c_str()), 0);
    ASSERT_EQ(symlink("in.pgm", path("soft.pgm").c_str()), 0);
    mkdir(path("sub").c_str(), 0755);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"in.pgm", "in.pgm"}, {"in.pgm", "./in.pgm"}, {"in.pgm", "sub/../in.pgm"},
        {"in.pgm", path("in.pgm")}, {"in.pgm", "hard.pgm"}, {"soft.pgm", "in.pgm"}, {"in.pgm", "soft.pgm"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = segcorner({c.first, c.second}, "", dir);
        EXPECT_EQ(r.status, 1) << c.second;
        EXPECT_EQ(r.err, "Error: the output " + c.second + " is the input " + c.first +
                             ": give the output another name\nTry 'segcorner --help' for more information.\n");
        EXPECT_EQ(read_file(path("in.pgm")), image);
    }
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"in.pgm", "hard.pgm", "soft.pgm", "sub"}));
    // Another file of the same content is not the input.
    write_file(path("copy.pgm"), image);
    EXPECT_EQ(segcorner({"in.pgm", "copy.pgm"}, "", dir).status, 0);
}

struct TerminalRun {
    int status = -1;
    std::string shown;  // what reached the terminal, without its carriage returns
    std::string err;
};

// Runs the tool with a pseudo-terminal as its standard input, its standard
// output or both (the other one /dev/null); standard error is kept apart.
TerminalRun on_a_terminal(const std::vector<std::string>& args, bool input, bool output, const std::string& folder) {
    int terminal = -1, device = -1;
    if (openpty(&terminal, &device, nullptr, nullptr, nullptr) != 0) return {};
    char err_name[] = "/tmp/segcorner_err_XXXXXX";
    const int err_fd = mkstemp(err_name);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int null = open("/dev/null", O_RDWR);
        dup2(input ? device : null, 0);
        dup2(output ? device : null, 1);
        dup2(err_fd, 2);
        alarm(30);  // a run that waits for the terminal fails the test instead of hanging it
        std::vector<std::string> argv = {SEGCORNER_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        exec_program(argv, folder);
    }
    close(device);
    TerminalRun run;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) run.shown.append(buffer, static_cast<size_t>(n));
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    close(terminal);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    lseek(err_fd, 0, SEEK_SET);
    run.err = read_all(err_fd);
    close(err_fd);
    unlink(err_name);
    run.shown.erase(std::remove(run.shown.begin(), run.shown.end(), '\r'), run.shown.end());
    return run;
}

// No binary picture onto a terminal, and no silent wait for an image typed on one.
TEST_F(Cli, TerminalsAreRefusedWhereTheyCannotServe) {
    write_file(path("a.pgm"), read_file(pgm));
    const std::string hint = "Try 'segcorner --help' for more information.\n";
    const std::string no_picture =
        "Error: the marked image is not written to a terminal: name an OUTPUT, redirect standard output (> out.ppm), "
        "or give -l for the corner list\n" + hint;
    const std::string no_input = "Error: standard input is a terminal: name an INPUT, or send an image to standard "
                                 "input\n" + usage_lines() + hint;
    const struct {
        std::vector<std::string> args;
        bool input, output;
        int status;
        std::string err;
        bool lists;  // the corner list reaches the terminal
    } cases[] = {
        {{"a.pgm"}, false, true, 1, no_picture, false},
        {{"a.pgm", "-"}, false, true, 1, no_picture, false},
        {{"-f", "png", "a.pgm"}, false, true, 1, no_picture, false},
        {{"-o", "-", "a.pgm"}, false, true, 1, no_picture, false},
        {{"-l", "a.pgm"}, true, true, 0, "", true},
        {{"a.pgm", "out.ppm"}, true, true, 0, "", false},
        {{"-f", "csv", "a.pgm"}, false, true, 0, "", false},
        {{"-l"}, true, false, 1, no_input, false},
        {{"-l", "-"}, true, true, 1, no_input, false},
        {{"-l", "-o", "list.txt", "-"}, true, false, 1, no_input, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE("segcorner" + shown);
        const TerminalRun r = on_a_terminal(c.args, c.input, c.output, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.lists) {
            EXPECT_EQ(r.shown, expected_corners(pgm));
        } else if (c.status != 0) {
            EXPECT_EQ(r.shown, "");
        }
    }
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"a.pgm", "out.ppm"}));
}

TEST_F(Cli, DecoderWarnings) {
    const std::string damaged = jpeg_with_stray_bytes();
    const std::string warning = "Warning: JPEG image: Corrupt JPEG data: 2 extraneous bytes before marker 0xe0\n";
    const ProcessResult shown = segcorner({"-l"}, damaged);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, warning);
    EXPECT_EQ(shown.out, expected_corners(sample_jpg));

    const ProcessResult quiet = segcorner({"-l", "--quiet"}, damaged);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, shown.out);

    // Before the error, when the image also fails.
    const ProcessResult failed = segcorner({"-l"}, damaged.substr(0, 200));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, warning + "Error: Image input: Error in JPEG image: JPEG datastream contains no image\n");

    // --strict: the warning is the error, and an existing output stays as it was.
    write_file(path("out.txt"), "old");
    const ProcessResult strict = segcorner({"-l", "--strict", "-", path("out.txt")}, damaged);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err,
              "Error: JPEG image: Corrupt JPEG data: 2 extraneous bytes before marker 0xe0 (refused by --strict)\n");
    EXPECT_EQ(read_file(path("out.txt")), "old");
    EXPECT_EQ(segcorner({"-l", "--strict"}, read_file(sample_jpg)).status, 0);
}

TEST_F(Cli, HelpToAFullDevice) {
    const ProcessResult r = run_process({"/bin/sh", "-c", std::string(SEGCORNER_BINARY) + " --help > /dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Error writing standard output: No space left on device\n");
}

}  // namespace
