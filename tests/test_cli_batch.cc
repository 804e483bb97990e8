// Many images in one run (-o TEMPLATE, -j N): each input on its own, the
// messages in input order whatever the number of threads, the templates
// refused before any work, and the progress line on a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/cli.h"

using namespace test_support;

namespace {

// The message without its "Warning: " or "Error: " start and without a file name, so that one text
// serves both outcomes: a warning in a normal run, and the error that --strict makes of it.
const std::string stray_bytes_warning = "JPEG image: Corrupt JPEG data: 2 extraneous bytes before marker 0xe0";

// The scratch directory holds good and bad inputs: a.pgm, b.jpg, c.jpg
// (the samples), warn.jpg (damaged but readable), bad.gif, empty.pgm and
// the folder sub/ with another a.pgm.
class CliBatch : public ScratchDirTest {
protected:
    // Every test starts from these same files and may add its own. The inputs cover a good image,
    // a readable one with a warning, unknown content, and no content at all.
    void SetUp() override {
        ScratchDirTest::SetUp();
        write_file(path("a.pgm"), read_file(sample_pgm));
        write_file(path("b.jpg"), read_file(sample_jpg));
        write_file(path("c.jpg"), read_file(std::string(SOURCE_DIR) + "/samples/coffee.jpg"));
        write_file(path("warn.jpg"), jpeg_with_stray_bytes());
        write_file(path("bad.gif"), "not a picture");
        // A file of no bytes opens without trouble and fails only in the image reader, unlike
        // missing.pgm, which the tests name but which is not made here.
        write_file(path("empty.pgm"), "");
        mkdir(path("sub").c_str(), 0755);
        // The same base name as a.pgm in another folder: %s drops the folder, so out/%s.txt gives
        // out/a.txt for both. The clash tests rest on this.
        write_file(path("sub/a.pgm"), read_file(sample_pgm));
        // The tool does not make the folder that a template names, it refuses the run, so out/ has
        // to be there beforehand.
        mkdir(path("out").c_str(), 0755);
    }
};

TEST_F(CliBatch, FailedInputsDoNotStopTheOthers) {
    // Seven inputs, of which the second, fourth and sixth fail and the fifth only warns. Good
    // inputs stand after each failure, so a run that stopped early would leave b.txt, warn.txt or
    // c.txt missing.
    const ProcessResult r = segcorner(
        {"-l", "-o", "out/%s.txt", "a.pgm", "missing.pgm", "b.jpg", "bad.gif", "warn.jpg", "empty.pgm", "c.jpg"}, "",
        dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The whole list is compared, so an extra line or another order fails too. The usage hint is
    // absent, because a failed input is not a usage error.
    EXPECT_EQ(lines_of(r.err),
              (std::vector<std::string>{
                  "Error: missing.pgm: Opening file: missing.pgm (for reading): No such file or directory",
                  "Error: bad.gif: Image input: Unsupported image type.",
                  "Warning: warn.jpg: " + stray_bytes_warning,
                  "Error: empty.pgm: Image input: End of file occurred before image.",
              }));
    // The exact set: an input that fails leaves no output behind, not even an empty file.
    EXPECT_EQ(files_in(path("out")), (std::set<std::string>{"a.txt", "b.txt", "c.txt", "warn.txt"}));
    for (const char* input : {"a.pgm", "b.jpg", "c.jpg", "warn.jpg"}) {
        const std::string name = input;
        EXPECT_EQ(read_file(path("out/" + name.substr(0, name.find('.')) + ".txt")), expected_corners(path(name)))
            << name;
    }

    // All good: status 0. --strict fails the damaged one alone; -q hides the warning.
    EXPECT_EQ(segcorner({"-l", "-o", "out/%s.txt", "a.pgm", "warn.jpg"}, "", dir).status, 0);
    // The prefix s- keeps these outputs apart from those of the runs above. Under the plain
    // template, out/warn.txt would already be there and the check that --strict wrote nothing
    // could not hold.
    const ProcessResult strict = segcorner({"-l", "--strict", "-o", "out/s-%s.txt", "a.pgm", "warn.jpg"}, "", dir);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, "Error: warn.jpg: " + stray_bytes_warning + " (refused by --strict)\n");
    EXPECT_TRUE(exists(path("out/s-a.txt")));
    EXPECT_FALSE(exists(path("out/s-warn.txt")));
    // The bad input goes along to show that -q drops the warning but keeps the error.
    const ProcessResult quiet = segcorner({"-l", "-q", "-o", "out/q-%s.txt", "warn.jpg", "bad.gif"}, "", dir);
    EXPECT_EQ(quiet.err, "Error: bad.gif: Image input: Unsupported image type.\n");
}

TEST_F(CliBatch, SameOutputsAndMessagesForAnyNumberOfJobs) {
    // 30 inputs, a failure or a warning every few, in both output forms.
    std::vector<std::string> inputs;
    const char* sources[] = {"a.pgm", "b.jpg", "c.jpg", "warn.jpg", "bad.gif"};
    // The sources repeat every five inputs, so each is used six times: in0.pgm is a.pgm, in3.jpg
    // is warn.jpg, and in4.jpg holds the text of bad.gif under a .jpg name. That makes 24 readable
    // inputs and 6 bad ones.
    for (int i = 0; i < 30; ++i) {
        const std::string name = "in" + std::to_string(i) + (i % 5 == 0 ? ".pgm" : ".jpg");
        write_file(path(name), read_file(path(sources[i % 5])));
        inputs.push_back(name);
    }
    inputs.push_back("missing.jpg");
    for (const char* form : {"%s.txt", "%s.ppm"}) {
        std::vector<ProcessResult> results;
        // The empty string stands for a run without -j, which leaves the number of threads to the
        // tool. Its folder is then plain out/j.
        for (const char* jobs : {"1", "8", ""}) {
            const std::string folder = std::string("out/j") + jobs;
            // The folders are removed after each form and made again here. Otherwise the .txt
            // files would still be there for the .ppm round, and the count of 24 would become 48.
            mkdir(path(folder).c_str(), 0755);
            std::vector<std::string> args = {"-s", "-o", folder + "/" + form};
            if (std::string(form) == "%s.txt") args.push_back("-l");
            if (*jobs != '\0') args.insert(args.end(), {"-j", jobs});
            args.insert(args.end(), inputs.begin(), inputs.end());
            results.push_back(segcorner(args, "", dir));
            EXPECT_EQ(results.back().status, 1);
            EXPECT_EQ(files_in(path(folder)).size(), 24u);
        }
        // Six warnings from the copies of warn.jpg, six errors from those of bad.gif and one for
        // missing.jpg, a line for each.
        EXPECT_EQ(lines_of(results[0].err).size(), 6u + 6 + 1);
        // The text is compared as a whole, so messages that came in the order the threads finished
        // would fail here.
        for (const ProcessResult& r : results) EXPECT_EQ(r.err, results[0].err);
        for (const std::string& name : files_in(path("out/j1"))) {
            const std::string one = read_file(path("out/j1/" + name));
            EXPECT_EQ(read_file(path("out/j8/" + name)), one) << name;
            EXPECT_EQ(read_file(path("out/j/" + name)), one) << name;
        }
        (void)!system(("rm -rf '" + path("out") + "'/j*").c_str());
    }
    // The same as one image at a time.
    EXPECT_EQ(segcorner({"-l", "-s", "-o", "out/%s.txt", "in3.jpg"}, "", dir).status, 0);
    // in3.jpg is a copy of warn.jpg, so this also shows that a warning leaves the status at 0. The
    // arguments are arc 9, threshold 20 and the suppression that -s turns on.
    EXPECT_EQ(read_file(path("out/in3.txt")), expected_corners(path("in3.jpg"), 9, 20, true));
}

// Follows the message when the command line itself is refused. The expected texts in the table
// below leave it out, and the loop adds it.
const std::string try_line = "Try 'segcorner --help' for more information.\n";

TEST_F(CliBatch, TemplatesRefusedBeforeAnyWork) {
    // The link's target is relative to the folder that holds the link, so it reaches a.pgm here.
    // Writing to alias.pgm would overwrite that input under another name.
    symlink("a.pgm", path("alias.pgm").c_str());
    // With b.pgm below, this gives two pairs that differ only in extension, so %s alone makes them
    // clash.
    write_file(path("a.jpg"), read_file(sample_jpg));
    write_file(path("b.pgm"), read_file(sample_pgm));
    struct Case {
        std::vector<std::string> args;
        std::string err;  // the first line
    } cases[] = {
        {{"-o", "out/x.txt", "a.pgm", "b.jpg"}, "Error: -o out/x.txt would write out/x.txt for both a.pgm and b.jpg\n"},
        {{"-o", "out/%s.txt", "a.pgm", "b.jpg", "sub/a.pgm"},
         "Error: -o out/%s.txt would write out/a.txt for both a.pgm and sub/a.pgm\n"},
        // Every clash in one refusal.
        {{"-o", "out/%s.txt", "a.pgm", "a.jpg", "b.jpg", "b.pgm", "c.jpg", "sub/a.pgm"},
         "Error: -o out/%s.txt would write out/a.txt for each of a.pgm, a.jpg and sub/a.pgm; out/b.txt for both "
         "b.jpg and b.pgm\n"},
        {{"-o", "-", "a.pgm", "b.jpg"}, "Error: -o - would write standard output for both a.pgm and b.jpg\n"},
        {{"-o", "%s.pgm", "b.jpg", "a.pgm"}, "Error: -o %s.pgm would write a.pgm over the input a.pgm\n"},
        {{"-o", "%s.pgm", "a.pgm", "b.pgm", "b.jpg"},
         "Error: -o %s.pgm would write a.pgm over the input a.pgm; b.pgm over the input b.pgm; b.pgm for both "
         "b.pgm and b.jpg\n"},
        {{"-o", "./sub/../%s.gif", "bad.gif"},
         "Error: -o ./sub/../%s.gif would write ./sub/../bad.gif over the input bad.gif\n"},
        {{"-o", "alias.pgm", "a.pgm"}, "Error: -o alias.pgm would write alias.pgm over the input a.pgm\n"},
        // A folder that is not there, before any input is read: each named once, in one line.
        {{"-l", "-o", "none/%s.txt", "a.pgm", "b.jpg"}, "Error: -o none/%s.txt: the folder none does not exist\n"},
        {{"-l", "-o", "none/%e/%s.txt", "a.pgm", "b.jpg", "c.jpg"},
         "Error: -o none/%e/%s.txt: the folders none/pgm and none/jpg do not exist\n"},
        {{"-l", "-o", "a.pgm/%s.txt", "b.jpg"}, "Error: -o a.pgm/%s.txt: the folder a.pgm does not exist\n"},
        {{"-o", "out/%d.txt", "a.pgm"},
         "Error: -o out/%d.txt: only %s (the input's name), %e (its extension) and %% may follow a %\n"},
        {{"-o", "out/50%", "a.pgm"},
         "Error: -o out/50%: only %s (the input's name), %e (its extension) and %% may follow a %\n"},
        {{"-o", "out/%s.txt", "a.pgm", "-"}, "Error: -o out/%s.txt: standard input has no name for %s or %e\n"},
        {{"-o", "out/%e.txt", "-"}, "Error: -o out/%e.txt: standard input has no name for %s or %e\n"},
        {{"-o", "", "a.pgm"}, "Error: -o takes a file name template, not ''\n"},
    };
    // Taken after the three files above are added, so that whatever appears later comes from the
    // tool.
    const std::set<std::string> before = files_in(dir);
    for (const Case& c : cases) {
        const ProcessResult r = segcorner(c.args, "", dir);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(r.err, c.err + try_line);
        EXPECT_EQ(files_in(dir), before);
        EXPECT_TRUE(files_in(path("out")).empty());
    }
    // Several cases aim at a.pgm itself, by name or through the link. The list of names would look
    // the same after an overwrite, so the content is compared as well.
    EXPECT_EQ(read_file(path("a.pgm")), read_file(sample_pgm));
}

// %e is the input's extension, without its dot: it keeps apart the outputs of inputs of one name.
TEST_F(CliBatch, TemplateExtension) {
    write_file(path("a.jpg"), read_file(sample_jpg));
    write_file(path("noext"), read_file(sample_pgm));
    // A leading dot does not start an extension: %s gives .hidden and %e gives nothing, hence
    // .hidden-.txt, just as noext gives noext-.txt.
    write_file(path(".hidden"), read_file(sample_pgm));
    const ProcessResult r =
        segcorner({"-l", "-o", "out/%s-%e.txt", "a.pgm", "a.jpg", "sub/a.pgm", "noext", ".hidden"}, "", dir);
    EXPECT_EQ(r.status, 1);  // sub/a.pgm clashes with a.pgm
    EXPECT_EQ(r.err, "Error: -o out/%s-%e.txt would write out/a-pgm.txt for both a.pgm and sub/a.pgm\n" + try_line);
    EXPECT_EQ(segcorner({"-l", "-o", "out/%s-%e.txt", "a.pgm", "a.jpg", "noext", ".hidden"}, "", dir).status, 0);
    EXPECT_EQ(files_in(path("out")),
              (std::set<std::string>{"a-pgm.txt", "a-jpg.txt", "noext-.txt", ".hidden-.txt"}));
    EXPECT_EQ(read_file(path("out/a-jpg.txt")), expected_corners(sample_jpg));
    // x.tar.gz does not exist, yet the message is about the folder: folders are checked before an
    // input is opened. Only the last extension counts, so %e is gz and not tar.gz.
    EXPECT_EQ(segcorner({"-l", "-o", "out/%e/%s.txt", "x.tar.gz"}, "", dir).err,
              "Error: -o out/%e/%s.txt: the folder out/gz does not exist\n" + try_line);
}

TEST_F(CliBatch, TemplateForms) {
    const std::string list = expected_corners(sample_pgm);
    // %% is a percent sign; only the last extension goes; one input may take a plain name.
    EXPECT_EQ(segcorner({"-l", "-o", "out/100%%-%s.txt", "a.pgm"}, "", dir).status, 0);
    EXPECT_EQ(read_file(path("out/100%-a.txt")), list);
    // %s drops .pgm alone and leaves x.tar, which is the whole output name here since the template
    // adds no extension.
    write_file(path("x.tar.pgm"), read_file(sample_pgm));
    EXPECT_EQ(segcorner({"-l", "-o", "out/%s", "x.tar.pgm"}, "", dir).status, 0);
    EXPECT_EQ(read_file(path("out/x.tar")), list);
    EXPECT_EQ(segcorner({"-l", "--output=out/plain.txt", "a.pgm"}, "", dir).status, 0);
    EXPECT_EQ(read_file(path("out/plain.txt")), list);

    // Standard input and output.
    const ProcessResult to_stdout = segcorner({"-l", "-o", "-", "a.pgm"}, "", dir);
    EXPECT_EQ(to_stdout.out, list);
    // No input is named, so the image comes from standard input. That is allowed because the
    // template has neither %s nor %e, which would need a name.
    EXPECT_EQ(segcorner({"-l", "-o", "out/in.txt"}, read_file(sample_pgm), dir).status, 0);
    EXPECT_EQ(read_file(path("out/in.txt")), list);
    // With -o, messages say "standard input" where a file's name would stand. Without -o, the same
    // failure is reported with no name at all.
    const ProcessResult empty = segcorner({"-l", "-o", "out/none.txt", "-"}, "", dir);
    EXPECT_EQ(empty.err, "Error: standard input: Image input: End of file occurred before image.\n");

    // The output's extension picks the form for each image.
    EXPECT_EQ(segcorner({"-o", "out/%s.eps", "a.pgm", "b.jpg"}, "", dir).status, 0);
    // The two-name form serves as the reference: a template must give the same bytes for the same
    // image.
    EXPECT_EQ(segcorner({"a.pgm", "one.eps"}, "", dir).status, 0);
    EXPECT_EQ(read_file(path("out/a.eps")), read_file(path("one.eps")));
    EXPECT_EQ(read_file(path("out/a.eps")).substr(0, 4), "%!PS");
}

// Runs the tool with a terminal as its standard error and returns what the terminal showed.
std::string on_a_terminal(const std::vector<std::string>& args, const std::string& working_dir) {
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error together, so the
    // text returned holds whatever it writes to either stream.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        std::vector<std::string> argv = {SEGCORNER_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        exec_program(argv, working_dir);
    }
    std::string shown;
    char buffer[4096];
    // Reading ends at 0 or at an error. On Linux the error is the usual end, as the read fails
    // with EIO once the child's side is closed.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(n));
    // Waiting comes after reading: a child with more to write than the terminal can hold would
    // block and never exit.
    waitpid(pid, nullptr, 0);
    close(terminal);
    return shown;
}

TEST_F(CliBatch, ProgressLineOnATerminalOnly) {
    // The failed image counts towards 3/3 as well. The last four characters expected are a
    // carriage return and the sequence ESC [ K, which clears from the cursor to the end of the
    // line.
    const std::string shown = on_a_terminal({"-l", "-o", "out/%s.txt", "a.pgm", "bad.gif", "c.jpg"}, dir);
    EXPECT_NE(shown.find("3/3 images"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Error: bad.gif: Image input: Unsupported image type."), std::string::npos) << shown;
    // Erased at the end: the terminal is left on a clean line.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\33[K") << shown;

    // Both images are good and the lists go to files, so a progress line would be the only thing
    // to show, and -q hides it.
    const std::string quiet = on_a_terminal({"-q", "-l", "-o", "out/%s.txt", "a.pgm", "c.jpg"}, dir);
    EXPECT_EQ(quiet, "");
    // A single input gets no progress line, even on a terminal and without -q.
    const std::string single = on_a_terminal({"-l", "-o", "out/%s.txt", "a.pgm"}, dir);
    EXPECT_EQ(single, "");
    // Not a terminal: no progress.
    EXPECT_EQ(segcorner({"-l", "-o", "out/%s.txt", "a.pgm", "c.jpg"}, "", dir).err, "");
}

}  // namespace
