// Test-table generator: writes a CSV table with planted relations and the list of its deviating records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/tablegen/tablegen.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: qrtablegen --out TABLE.csv [--deviations LIST.csv] [--seed N] [--records N]\n"
                 "                  [--error-rate R] [--spec FILE] [DEFINITION ...]\n"
                 "Writes a table of N records (default 1000) with the columns and relations of the\n"
                 "definitions (one per argument, or one per line of FILE; '#' starts a comment):\n"
                 "  x: number 1..100 [decimals 2] [empty 0.05]\n"
                 "  g: category p*3 q r\n"
                 "  z = x * y + 3 [if g = p] [noise 0.01] [errors 0.002] [decimals 2]\n"
                 "  if g = p then h = u [errors 0.01 | probability 0.99]\n"
                 "  misspell g [errors 0.001]\n"
                 "R (default 0) is the share of records made to deviate from each relation; the deviating\n"
                 "records are listed by serial number with their column.\n");
}

// Takes the text as a number only when strtod used all of it and at least one character, so "12x"
// and "" both give false; `value` is written in either case.
bool ReadNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end && *end == 0 && end != text;
}

}  // namespace

// Arguments are read from left to right into one description, and the files are written only after
// the last of them. Exit code 0 stands for success or help, 2 for a bad command line or
// description, 1 for other failures such as a file that cannot be written.
int main(int argc, char** argv) {
    qrgen::TableDescription spec;
    std::string out, deviations;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Moves `i` on to the option's value, so the loop's own step then goes past it; an
            // option at the end of the line has no value and throws.
            auto value = [&]() -> const char* {
                if (i + 1 >= argc) throw qrgen::DescriptionError(arg + " needs a value");
                return argv[++i];
            };
            double number = 0;
            if (arg == "-h" || arg == "--help") {
                Usage();
                return 0;
            } else if (arg == "--out") {
                out = value();
            } else if (arg == "--deviations") {
                deviations = value();
            } else if (arg == "--seed") {
                spec.seed = std::strtoull(value(), nullptr, 10);
            } else if (arg == "--records") {
                // The bound 4e9 lies below the largest 32-bit value, 4294967295, so the conversion
                // fits; a fraction is cut, 2.7 giving 2 records.
                if (!ReadNumber(value(), number) || number < 0 || number > 4e9)
                    throw qrgen::DescriptionError("--records needs a count");
                spec.records = static_cast<uint32_t>(number);
            } else if (arg == "--error-rate") {
                if (!ReadNumber(value(), number))
                    throw qrgen::DescriptionError("--error-rate needs a number");
                // The range 0..1 is not checked here but when the generator compiles the
                // description.
                spec.errorRate = number;
            } else if (arg == "--spec") {
                const std::string path = value();
                std::ifstream in(path);
                if (!in) throw qrgen::DescriptionError("cannot read \"" + path + "\"");
                for (std::string line; std::getline(in, line);) {
                    // The comment is cut before the test for blanks, so a line holding only a
                    // comment is skipped; handed on, it would throw as an empty definition.
                    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
                    if (line.find_first_not_of(" \t\r") != std::string::npos) spec.Add(line);
                }
            } else if (arg.rfind("--", 0) == 0) {
                throw qrgen::DescriptionError("unknown option " + arg);
            } else {
                // Definitions keep the order of the arguments, those of a --spec file standing at
                // its place; this matters because a formula sees only the formulas before it.
                spec.Add(arg);
            }
        }
        if (out.empty()) {
            Usage();
            return 2;
        }
        const auto list = qrgen::WriteTableFiles(spec, out, deviations);
        std::fprintf(stderr, "qrtablegen: %u records, %zu deviations\n", spec.records, list.size());
        return 0;
    } catch (const qrgen::DescriptionError& e) {
        std::fprintf(stderr, "qrtablegen: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qrtablegen: %s\n", e.what());
        return 1;
    }
}
