#include "progs/command_line.h"

#include <getopt.h>

#include <cstring>
#include <deque>
#include <vector>

namespace {

// getopt_long's description of the table. The leading "-" returns names in
// place, as options with the code 1, whatever POSIXLY_CORRECT says; the ":"
// tells a missing value apart from an unknown option.
// A long name with "colour" in it is also taken spelled "color", as the
// same option (so an abbreviation that fits both is not ambiguous).
struct GetoptTables {
    std::string letters = "-:";
    std::vector<option> long_options;
    std::deque<std::string> other_spellings;  // stable storage for the names of long_options

    GetoptTables() {
        for (std::size_t i = 0; i < option_rows.size(); ++i) {
            const OptionRow& row = option_rows[i];
            const int takes_value = row.value_name != nullptr ? required_argument : no_argument;
            if (row.letter != '\0') letters += std::string(1, row.letter) + (takes_value ? ":" : "");
            long_options.push_back(option{row.name, takes_value, nullptr, long_code(i)});
            // "colour" is also taken as it is spelled in American English.
            std::string other = row.name;
            const std::string::size_type at = other.find("colour");
            if (at == std::string::npos) continue;
            other.replace(at, 6, "color");
            if (has_row(other)) continue;
            other_spellings.push_back(other);
            long_options.push_back(option{other_spellings.back().c_str(), takes_value, nullptr, long_code(i)});
        }
        long_options.push_back(option{nullptr, 0, nullptr, 0});
    }
    static bool has_row(const std::string& name) {
        for (const OptionRow& row : option_rows)
            if (name == row.name) return true;
        return false;
    }
    // Long forms report a code of their own, above every letter, so that
    // the message can name the form that was written.
    static int long_code(std::size_t row) { return 256 + static_cast<int>(row); }
};

const OptionRow* row_of_letter(int letter) {
    for (const OptionRow& row : option_rows)
        if (row.letter != '\0' && row.letter == letter) return &row;
    return nullptr;
}

// The option word as written, up to any "=value".
std::string written_option(const char* word) { return std::string(word, std::strcspn(word, "=")); }

// The long option names that begin with `prefix`, for the message about an
// abbreviation that fits several.
std::string names_beginning(const std::string& prefix) {
    std::string names;
    for (const OptionRow& row : option_rows)
        if (std::strncmp(row.name, prefix.c_str(), prefix.size()) == 0)
            names += (names.empty() ? "--" : ", --") + std::string(row.name);
    return names;
}

// `letter` is 0 for a long form, which getopt has passed: its word is the one before optind.
[[noreturn]] void refuse_unknown(int letter, char** argv) {
    if (letter != 0) throw UsageError{std::string("-") + static_cast<char>(letter) + " is not a valid option"};
    const std::string written = written_option(argv[optind - 1]);
    const std::string candidates = names_beginning(written.substr(2));
    if (candidates.find(',') != std::string::npos) throw UsageError{written + " is ambiguous: it may be " + candidates};
    throw UsageError{written + " is not a valid option"};
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
    static const GetoptTables tables;
    CommandLine line;
    optind = 0;  // glibc: start afresh
    opterr = 0;
    for (;;) {
        const int code = getopt_long(argc, argv, tables.letters.c_str(), tables.long_options.data(), nullptr);
        if (code == -1) break;
        if (code == 1) {
            line.names.push_back(optarg);
            continue;
        }
        if (code == '?') {
            if (optopt >= 256) throw UsageError{"--" + std::string(option_rows[optopt - 256].name) + " takes no value"};
            refuse_unknown(optopt, argv);
        }
        if (code == ':') {
            const std::string spelling =
                optopt >= 256 ? "--" + std::string(option_rows[optopt - 256].name) : "-" + std::string(1, optopt);
            throw UsageError{spelling + " needs a value"};
        }
        OptionUse use;
        const OptionRow* row = nullptr;
        if (code >= 256) {
            row = &option_rows[code - 256];
            use.spelling = "--" + std::string(row->name);
        } else {
            row = row_of_letter(code);
            use.spelling = "-" + std::string(1, static_cast<char>(code));
        }
        if (optarg != nullptr) use.value = optarg;
        row->apply(line, use);
        if (line.action != Action::run) return line;
    }
    for (int i = optind; i < argc; ++i) line.names.push_back(argv[i]);
    return line;
}
