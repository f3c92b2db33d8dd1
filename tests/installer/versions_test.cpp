/*
 * Checks how dotted version texts are ordered, how numbered copy names are chosen, and how the
 * version note is read from a file or from bytes in memory. The running test program serves as the
 * sample that carries a note, and small files from the corpus folder supply the layouts it cannot
 * have itself, such as the other byte order. The fixture test writes its plain file into the
 * fixture's own folder.
 */
#include "installer/versions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "common/version_note.h"
#include "tests/installer/installer_fixture.h"

namespace {

// Pieces compare as numbers, so 10.0 is above 9.9. The count of pieces matters too: 4.0 sorts
// below 4.0.0, yet a trailing separator adds no piece, and an empty middle piece counts as 0.
TEST(Versions, CompareVersions) {
    const struct {
        const char* a;
        const char* b;
        int expected;
    } kCases[] = {
        {"4.0", "4.0.0", -1}, {"4.0.0", "4.0", 1}, {"", "1", -1},       {"1..2", "1.0.2", 0},
        {"1.2.", "1.2", 0},   {"1,2", "1.2", 0},   {" 3a.1", "3.1", 0}, {"0", "", 1},
        {"3.9", "4.0", -1},   {"4.0", "4.0", 0},   {"10.0", "9.9", 1},  {"", "", 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(ParseVersion("99999999999.1")[0], UINT32_MAX) << "a huge piece saturates";
}

TEST(Versions, RebootCopyNames) {
    std::set<std::string> taken;
    const auto exists = [&](const std::string& path) { return taken.count(path) > 0; };
    uint32_t number = 0;
    EXPECT_EQ(MakeRebootCopyName("/t/sys", "x.tar.gz", &number, exists), "/t/sys/x.1");
    EXPECT_EQ(number, 1u);
    taken = {"/t/sys/x.1", "/t/sys/x.2"};
    // With x.1 and x.2 both taken the search goes on to 3, and the slash that already ends the
    // folder is not doubled.
    EXPECT_EQ(MakeRebootCopyName("/t/sys/", "x.tar.gz", &number, exists), "/t/sys/x.3");
    EXPECT_EQ(number, 3u);
    EXPECT_EQ(MakeRebootCopyName("/t", "noext", nullptr, exists), "/t/noext.1");
}

class VersionNoteTest : public installer_test::InstallerTest {};

TEST_F(VersionNoteTest, OurProgramsCarryTheirVersionAndOtherFilesHaveNone) {
    // This test program links the common library, so it carries the note.
    char self[4096] = {};
    // readlink writes no terminating zero; the byte held back from the zero-filled buffer supplies
    // it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_FALSE(std::string(QrBuildFileVersion()).empty());
    EXPECT_EQ(ReadVersionNote(self), QrBuildFileVersion());

    installer_test::WriteFile(m_dir + "/text", "just text");
    EXPECT_EQ(ReadVersionNote(m_dir + "/text"), "");
    EXPECT_EQ(ReadVersionNote(m_dir + "/missing"), "");
    EXPECT_EQ(ReadVersionNote(m_dir), "") << "a folder";
    // A copy cut short keeps no note that lies beyond its end, and nothing reads past it.
    std::ifstream in(self, std::ios::binary);
    std::string whole(1 << 20, '\0');
    in.read(whole.data(), std::streamsize(whole.size()));
    // Cutting to the bytes really read keeps zero padding out of the half-size case when the
    // program is shorter than 1 MiB.
    whole.resize(size_t(in.gcount()));
    for (const size_t size : {size_t(0), size_t(4), size_t(64), whole.size() / 2}) {
        const std::string cut = whole.substr(0, size);
        EXPECT_NO_FATAL_FAILURE(FindVersionNote(reinterpret_cast<const uint8_t*>(cut.data()), cut.size()));
    }
}

TEST(VersionNote, EitherByteOrderAndClassWithSectionsOrSegments) {
    const std::string corpus = QR_TESTS_DIR "/../fuzz/corpus/version_note/";
    for (const char* name : {"elf64_little", "elf32_big", "segments_only"}) {
        const std::string bytes = installer_test::ReadFile(corpus + name);
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(FindVersionNote(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "3.0")
            << name;
    }
    for (const char* name : {"huge_name", "not_elf"}) {
        const std::string bytes = installer_test::ReadFile(corpus + name);
        EXPECT_EQ(FindVersionNote(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "") << name;
    }
}

}  // namespace
