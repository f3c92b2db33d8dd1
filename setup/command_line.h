// The command lines of the setup programs (setup, Install, Regwell, UnInstall). Each program names the
// options it takes and how many plain arguments; anything else is refused before the program does
// anything, so that a mistyped option never lets a run go ahead with its defaults (an installation into
// the real system when "--root" was misspelt). Pure functions: safe from any thread.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A command line as read: the options' values and the plain arguments in order, or why it was refused.
struct CommandLine {
    std::map<std::string, std::string> values;
    std::vector<std::string> arguments;
    bool help = false;  // --help was given (nothing else is looked at then)
    std::string error;  // empty when the command line was accepted

    std::optional<std::string> Value(const std::string& option) const;
};

// Reads argv[1..]. `options` are the options that take a value, written "--name VALUE" or
// "--name=VALUE", each at most once and never with an empty value or one starting with "-" (an option
// given where its value belongs, as "--root --help"); "--" ends the options. Any other
// argument starting with "-" is an unknown option. At most `maxArguments` plain arguments are taken.
CommandLine ReadCommandLine(int argc, char** argv, const std::vector<std::string>& options,
                            size_t maxArguments);

// A folder named by an option, made absolute against the current folder and written without "." and ".."
// components or a trailing "/"; nullopt when `value` is nullopt or the current folder is unknown.
std::optional<std::string> AbsoluteFolderOption(const std::optional<std::string>& value);

// The refusal: "<program>: <error>" and the usage text on `out`; the exit status 2.
int RefuseCommandLine(std::FILE* out, const char* program, const std::string& error, const char* usage);
