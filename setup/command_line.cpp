/*
 * Splits a program's arguments into named option values and plain arguments, and stops at the
 * first mistake with a message. A caller looks at the help flag and the error before using values;
 * RefuseCommandLine prints such an error, and AbsoluteFolderOption turns a folder value into a
 * full path.
 */
#include "setup/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

// ReadCommandLine refuses empty values, so for a line it has read, nothing here means the option
// was not given.
std::optional<std::string> CommandLine::Value(const std::string& option) const {
    const auto found = values.find(option);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

CommandLine ReadCommandLine(int argc, char** argv, const std::vector<std::string>& options,
                            size_t maxArguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc && line.error.empty(); ++i) {
        const std::string argument = argv[i];
        // A lone "-" and an empty string count as plain arguments, as does everything after "--".
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            if (line.arguments.size() == maxArguments) {
                line.error = "unexpected argument \"" + argument + "\"";
                break;
            }
            line.arguments.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            // Returns at once: later mistakes go unreported, while an earlier one has already
            // ended the loop.
            line.help = true;
            return line;
        }
        // Only the first "=" splits: "--root=/a=b" gives "--root" and "/a=b". Without one, the
        // whole argument is the name.
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (std::find(options.begin(), options.end(), name) == options.end()) {
            line.error = "unknown option \"" + name + "\"";
            break;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            line.error = "option " + name + " needs a value";
            break;
        }
        if (value.empty()) {
            line.error = "option " + name + " has an empty value";
        } else if (value[0] == '-') {
            // An option where the value should be ("--root --help"): a value never starts with "-".
            line.error = "option " + name + " needs a value, not \"" + value + "\"";
        } else if (!line.values.emplace(name, value).second) {
            line.error = "option " + name + " is given more than once";
        }
    }
    // After an error nothing half read is left to act on.
    if (!line.error.empty()) {
        line.values.clear();
        line.arguments.clear();
    }
    return line;
}

int RefuseCommandLine(std::FILE* out, const char* program, const std::string& error, const char* usage) {
    std::fprintf(out, "%s: %s\n%s\n", program, error.c_str(), usage);
    return 2;
}

// Answers nothing both when no value was given and when the current folder cannot be found.
std::optional<std::string> AbsoluteFolderOption(const std::optional<std::string>& value) {
    if (!value) return value;
    std::filesystem::path path(*value);
    if (path.is_relative()) {
        char current[4096];
        if (!::getcwd(current, sizeof current)) return std::nullopt;
        path = std::filesystem::path(current) / path;
    }
    // Works on the text alone, without looking at links or whether the folder exists: "a/../b/"
    // under "/home" becomes "/home/b". The root keeps its slash.
    std::string folder = path.lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}
