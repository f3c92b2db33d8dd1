// Replays the committed fuzz corpus (seeds and the reproducers of faults found by fuzzing) through each fuzz
// target's entry, compiled here without libFuzzer, so that every test run exercises the readers on them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

// C linkage leaves the parameter types out of the linked name, so a declaration that differs from
// its definition still links. A new target takes a declaration here and a row in Entries().
extern "C" int QrFuzzEntry_archive(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_model_pieces(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_text_definition(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_text_records(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_text_index(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_text_layout(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_dbase(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_law_piece(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_results(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_tabrix_block(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_document(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_xlsx(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_xls(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_install_lists(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_version_note(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_registry_store(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_connect_string(const uint8_t* data, size_t size);
extern "C" int QrFuzzEntry_unread_piece(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;
using Entry = int (*)(const uint8_t*, size_t);

// Each key does three jobs: it is the test parameter, the name of the seed folder below kCorpus,
// and the middle of the source name fuzz_<key>.cpp. The map is built on the first call, so callers
// do not depend on the order in which static objects are initialised.
const std::map<std::string, Entry>& Entries() {
    static const std::map<std::string, Entry> entries = {
        {"archive", QrFuzzEntry_archive},
        {"model_pieces", QrFuzzEntry_model_pieces},
        {"text_definition", QrFuzzEntry_text_definition},
        {"text_records", QrFuzzEntry_text_records},
        {"text_index", QrFuzzEntry_text_index},
        {"text_layout", QrFuzzEntry_text_layout},
        {"dbase", QrFuzzEntry_dbase},
        {"law_piece", QrFuzzEntry_law_piece},
        {"results", QrFuzzEntry_results},
        {"tabrix_block", QrFuzzEntry_tabrix_block},
        {"document", QrFuzzEntry_document},
        {"xlsx", QrFuzzEntry_xlsx},
        {"xls", QrFuzzEntry_xls},
        {"install_lists", QrFuzzEntry_install_lists},
        {"version_note", QrFuzzEntry_version_note},
        {"registry_store", QrFuzzEntry_registry_store},
        {"connect_string", QrFuzzEntry_connect_string},
        {"unread_piece", QrFuzzEntry_unread_piece},
    };
    return entries;
}

// The path must not end in a slash: parent_path() would then only drop the slash, and the source
// scan in the last test would look inside the corpus.
const fs::path kCorpus = QR_FUZZ_CORPUS_DIR;

// Binary mode keeps line ends and control bytes as committed. A file that cannot be opened gives
// an empty vector, the same as an empty file.
std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, EveryFileRunsThroughTheTarget) {
    const fs::path dir = kCorpus / GetParam();
    // This stops the test before directory_iterator, which throws on a folder that does not exist.
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    // The order of directory_iterator is unspecified; the set sorts the paths, so the files run in
    // the same order each time.
    std::set<fs::path> files;
    for (const auto& item : fs::directory_iterator(dir))
        if (item.is_regular_file()) files.insert(item.path());
    EXPECT_FALSE(files.empty()) << "no seeds in " << dir;
    const Entry entry = Entries().at(GetParam());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        // For an empty file data() may be null, so an entry has to accept a null pointer with size
        // 0.
        const std::vector<uint8_t> bytes = ReadAll(file);
        // The targets stop the process on a fault; returning is the pass.
        EXPECT_EQ(entry(bytes.data(), bytes.size()), 0);
    }
}

std::vector<std::string> TargetNames() {
    std::vector<std::string> names;
    for (const auto& [name, entry] : Entries()) names.push_back(name);
    return names;
}

// The key becomes the end of the test's name, as in
// Targets/FuzzCorpus.EveryFileRunsThroughTheTarget/xls. GoogleTest takes only letters, digits and
// underscores there, which limits what a key may contain.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(TargetNames()),
                         [](const auto& info) { return info.param; });

// Looks from the disk towards the map: a folder or fuzz_*.cpp source without a row fails here. The
// opposite case, a row without a folder, fails in FuzzCorpus.
TEST(FuzzCorpusFolders, EveryTargetIsReplayedAndEveryFolderBelongsToOne) {
    for (const auto& item : fs::directory_iterator(kCorpus)) {
        if (item.is_directory()) {
            EXPECT_TRUE(Entries().count(item.path().filename().string())) << item.path();
        }
    }
    for (const auto& item : fs::directory_iterator(kCorpus.parent_path())) {
        const std::string name = item.path().filename().string();
        if (name.starts_with("fuzz_") && name.ends_with(".cpp")) {
            // The 9 is the length of "fuzz_" plus ".cpp": fuzz_xls.cpp has 12 characters, so 3 are
            // taken from position 5, giving "xls".
            EXPECT_TRUE(Entries().count(name.substr(5, name.size() - 9))) << name << " has no replay entry";
        }
    }
}

}  // namespace
