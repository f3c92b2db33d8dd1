// The symbol check (scripts/check_symbols.py) over a copy of the built core libraries: a call planted in a
// lower library that only a higher library answers fails it, naming both; a planted call down into a
// library below passes. The link check (scripts/check_layer_links.py) over the build's list and a changed
// layer table or list: a layer the include check allows and the libraries do not link, or the other way
// round, fails it. (The built libraries themselves are checked by the ctest LibraryLayers.*.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using qrtest::ScratchDir;
using qrtest::TestsDir;

namespace {

using RunResult = qrtest::ShellResult;

RunResult Run(const std::string& command) {
    return qrtest::ShellRun(command + " 2>&1");
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

struct CLibrary {
    fs::path archive;
    std::string line;  // the list's line, its archive in the copy
};

// Copies the built core libraries (those of the build's list whose archive exists) to `to` with a list of
// them: library name -> its copy.
std::map<std::string, CLibrary> CopyLibraries(const fs::path& to) {
    std::map<std::string, CLibrary> copies;
    std::ifstream list(QR_LIBRARY_LIST);
    std::ofstream out(to / "libraries.txt");
    for (std::string line; std::getline(list, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields.size() < 2 || !fs::exists(fields[1])) continue;
        const fs::path copy = to / fs::path(fields[1]).filename();
        fs::copy_file(fields[1], copy, fs::copy_options::overwrite_existing);
        fields[1] = copy.string();
        std::string rewritten;
        for (const std::string& field : fields) rewritten += (rewritten.empty() ? "" : "\t") + field;
        out << rewritten << "\n";
        copies[fields[0]] = {copy, rewritten};
    }
    return copies;
}

// A function symbol (mangled) that `archive` defines in its text.
std::string DefinedFunction(const fs::path& archive) {
    const RunResult listed = Run("nm -g -P --defined-only " + Quoted(archive));
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, kind;
        if (fields >> name >> kind && kind == "T" && name.starts_with("_Z")) return name;
    }
    return {};
}

// Adds to `archive` an object whose one function calls `symbol`.
bool PlantCall(const fs::path& dir, const fs::path& archive, const std::string& symbol) {
    const fs::path source = dir / "planted.cpp";
    std::ofstream(source) << "extern \"C\" void PlantedCallee() __asm__(\"" << symbol
                          << "\");\nvoid PlantedCaller() { PlantedCallee(); }\n";
    const fs::path object = dir / "planted.o";
    const std::string compile =
        std::string(QR_CXX_COMPILER) + " -c " + Quoted(source) + " -o " + Quoted(object);
    const std::string add = std::string(QR_AR) + " r " + Quoted(archive) + " " + Quoted(object);
    return Run(compile).status == 0 && Run(add).status == 0;
}

RunResult RunCheck(const fs::path& list) {
    return Run("python3 " + Quoted(TestsDir().parent_path() / "scripts" / "check_symbols.py") + " " +
               Quoted(list));
}

struct PlantedCall {
    const char* what;
    const char* caller;  // the library the call is planted in
    const char* callee;  // the library whose function it calls
    bool fails;
};

TEST(SymbolCheckPlanted, ACallIntoALibraryAboveFailsAndIsNamed) {
    const PlantedCall cases[] = {
        {"the model calls into the engine", "qr_model", "qr_engine", true},
        {"the input layer calls into the document", "qr_input", "qr_document", true},
        {"a server library calls a library beside it", "qr_database_jet", "qr_database_tabrix", true},
        {"the engine calls into the model below it", "qr_engine", "qr_model", false},
    };
    for (const PlantedCall& planted : cases) {
        SCOPED_TRACE(planted.what);
        ScratchDir copy;
        const auto libraries = CopyLibraries(copy.path());
        ASSERT_TRUE(libraries.count(planted.caller) && libraries.count(planted.callee));
        const std::string symbol = DefinedFunction(libraries.at(planted.callee).archive);
        ASSERT_FALSE(symbol.empty());
        ASSERT_TRUE(PlantCall(copy.path(), libraries.at(planted.caller).archive, symbol));
        const RunResult result = RunCheck(copy.path() / "libraries.txt");
        if (planted.fails) {
            EXPECT_EQ(result.status, 1) << result.output;
            EXPECT_NE(result.output.find(std::string(planted.caller) + " needs 1 symbol(s) that only " +
                                         planted.callee + " defines"),
                      std::string::npos)
                << result.output;
        } else {
            EXPECT_EQ(result.status, 0) << result.output;
        }
    }
}

RunResult RunLinkCheck(const fs::path& list, const fs::path& table) {
    return Run("python3 " + Quoted(TestsDir().parent_path() / "scripts" / "check_layer_links.py") + " " +
               Quoted(list) + " " + Quoted(table));
}

// `text` with its first `from` replaced by `to` (unchanged when there is none).
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The library list with `lower` added to the links of `library`.
std::string WithLink(const std::string& list, const std::string& library, const std::string& lower) {
    const size_t line = list.starts_with(library + "\t") ? 0 : list.find("\n" + library + "\t") + 1;
    const size_t end = list.find('\n', line);
    return list.substr(0, end) + "\t" + lower + list.substr(end);
}

// The layer table and the build's list as they stand pass; a layer the table adds or drops, or a link the
// list adds, fails the link check naming the library.
TEST(LinkCheckPlanted, ALinkTheTableDoesNotNameOrOneItNamesWithoutALinkFails) {
    const fs::path root = TestsDir().parent_path();
    std::ifstream tableFile(root / "cmake" / "layers.txt");
    const std::string table{std::istreambuf_iterator<char>(tableFile), std::istreambuf_iterator<char>()};
    std::ifstream listFile(QR_LIBRARY_LIST);
    const std::string list{std::istreambuf_iterator<char>(listFile), std::istreambuf_iterator<char>()};
    struct Planted {
        const char* what;
        std::string table;
        std::string list;
        const char* named;  // the library the failure names; null: the check passes
    };
    const Planted cases[] = {
        {"as built", table, list, nullptr},
        {"the table lets the formula rules include the databases",
         Replaced(table, "\nlaws: input\n", "\nlaws: database\n"), list, "qr_laws: "},
        {"the table drops the windows the program's windows stand on",
         Replaced(table, "\napp: reports inputui | reports inputui input\n",
                  "\napp: reports inputui | reports\n"),
         list, "qr_app_ui: "},
        {"the list links the model with the engine", table, WithLink(list, "qr_model", "qr_engine"),
         "qr_model: "},
    };
    for (const Planted& planted : cases) {
        SCOPED_TRACE(planted.what);
        ScratchDir dir;
        std::ofstream(dir.path() / "layers.txt") << planted.table;
        std::ofstream(dir.path() / "libraries.txt") << planted.list;
        const RunResult result = RunLinkCheck(dir.path() / "libraries.txt", dir.path() / "layers.txt");
        if (!planted.named) {
            EXPECT_EQ(result.status, 0) << result.output;
        } else {
            EXPECT_EQ(result.status, 1) << result.output;
            EXPECT_NE(result.output.find(planted.named), std::string::npos) << result.output;
        }
    }
}

}  // namespace
