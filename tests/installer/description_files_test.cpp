#include "installer/description_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/install_names.h"

namespace {

const std::string kData = QR_TESTS_DIR "/installer/data";

std::vector<CFileInfo> AllRecords(CFileList& list) {
    std::vector<CFileInfo> records;
    CFileInfo record;
    while (list.GetNextFileInfo(record)) records.push_back(record);
    return records;
}

std::vector<CFileInfo> ParseList(const std::string& text) {
    CFileList list;
    list.SetInstallDir("/media/Quarnel\\");
    list.SetTargetDir("/opt/Orvane/Quarnel");
    list.SetSystemDir("/usr/local/lib/");
    list.SetWindowsDir("/usr/local/etc");
    EXPECT_TRUE(list.LoadBytes(text));
    return AllRecords(list);
}

TEST(FileList, ReadsTheMediumsListWithSharedFoldersModeAndIndex) {
    CFileList list;
    list.SetPath(FindFileAnyCase(kData, "fileslist.dat"));
    list.SetInstallDir("/media/Quarnel");
    list.SetTargetDir("/opt/Orvane/Quarnel\\");
    list.SetSystemDir("/usr/local/lib");
    ASSERT_TRUE(list.Load());
    EXPECT_TRUE(list.Load()) << "a loaded list loads again at once";
    const std::vector<CFileInfo> records = AllRecords(list);
    ASSERT_EQ(records.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].m_sourceFolder, "/media/Quarnel\\payload\\");
        EXPECT_EQ(records[i].m_targetFolder, "/opt/Orvane/Quarnel\\bin\\");
        EXPECT_EQ(records[i].m_copyMode, uint32_t(COPYMODE_NORMAL));
        EXPECT_EQ(records[i].m_componentIndex, 1);
        EXPECT_EQ(records[i].m_system, uint32_t(SYSTEM_ALL));
    }
    EXPECT_EQ(records[0].m_fileName, "quarnel");
    EXPECT_EQ(records[1].m_fileName, "tabrix");
    EXPECT_EQ(records[2].m_fileName, "readme.txt");
    // WINSYSDIR alone: the system folder and "\"; an empty "SYSTEM = " line: no condition.
    EXPECT_EQ(records[3].m_targetFolder, "/usr/local/lib\\");
    EXPECT_EQ(records[3].m_copyMode, uint32_t(COPYMODE_SHARED_FILE | COPYMODE_VERSION_CHECKING));
    EXPECT_EQ(records[3].m_system, uint32_t(SYSTEM_NONE));
    list.Unload();
    CFileInfo after;
    EXPECT_FALSE(list.GetNextFileInfo(after));
}

TEST(FileList, LineRules) {
    // Defaults before any line sets them; a key's value is cut after the key's length.
    auto records = ParseList("FILE = a.so\r\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].m_copyMode, uint32_t(COPYMODE_NORMAL));
    EXPECT_EQ(records[0].m_system, uint32_t(SYSTEM_ALL));
    EXPECT_EQ(records[0].m_componentIndex, 0);

    // A SYSTEM line after a record's FILE line applies to the next record; 95 and NT give NT.
    records = ParseList("FILE = a\r\nSYSTEM = 95 NT\r\nFILE = b\r\nSYSTEM = NT 98 ALL\r\nFILE = c\r\n");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].m_system, uint32_t(SYSTEM_ALL));
    EXPECT_EQ(records[1].m_system, uint32_t(SYSTEM_NT));
    EXPECT_EQ(records[2].m_system, uint32_t(SYSTEM_ALL));

    // A target without a macro gives "\"; a later macro replaces an earlier one; INSTALLDIR is cut at 10.
    records = ParseList(
        "TARGETPATH = /etc/x\r\nFILE = a\r\n"
        "TARGETPATH = TARGETDIR\\WINDIR\r\nFILE = b\r\n"
        "SOURCEPATH = INSTALLDIR\\sub\r\nTARGETPATH = WINDIR\\x\\\r\nFILE = c\r\n"
        "SOURCEPATH = /abs/src\r\nFILE = d\r\n");
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].m_targetFolder, "\\");
    // The later macro's value, then the text after as many characters as its name has.
    EXPECT_EQ(records[1].m_targetFolder, "/usr/local/etcDIR\\WINDIR\\");
    EXPECT_EQ(records[2].m_sourceFolder, "/media/Quarnel\\sub\\");
    EXPECT_EQ(records[2].m_targetFolder, "/usr/local/etc\\x\\");
    EXPECT_EQ(records[3].m_sourceFolder, "/abs/src\\");

    // ";" anywhere is a separator, an empty FILE value completes nothing, every mode word counts.
    records = ParseList(
        "COPYMODE = NORMAL UNTOUCHABLE PROMPT_IF_LOCKED UNREMOVABLE SELF_REGISTER\r\n"
        "FILE = a;b\r\nFILE = \r\nFILE = x\r\nINDEX =  -7xyz\r\nFILE = y\r\nCOPYMODE = none\r\nFILE = z");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].m_fileName, "x");
    EXPECT_EQ(records[0].m_copyMode, 0x79u);
    EXPECT_EQ(records[1].m_componentIndex, -7);
    EXPECT_EQ(records[2].m_fileName, "z") << "a last line without a line end is read";
    EXPECT_EQ(records[2].m_copyMode, 0u);
}

TEST(FileList, EverySecondLineEndCharacterEndsALine) {
    // In a list with CRs a bare LF joins lines in pairs; CR alone counts as a line end character as well.
    auto records = ParseList("FILE = a\nFILE = b\nFILE = c\r\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].m_fileName, "aFILE = b");
    EXPECT_EQ(records[1].m_fileName, "c");
    // A lone CR is the first of two line end characters; an empty CR LF line is an empty line.
    records = ParseList("FILE = a\rFILE = b\n\r\nFILE = c\r\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].m_fileName, "aFILE = b");
    EXPECT_EQ(records[1].m_fileName, "c");
    // A list without any CR has LF-ended lines: each LF ends one.
    records = ParseList("SOURCEPATH = INSTALLDIR\\files\nTARGETPATH = TARGETDIR\nFILE = a\nFILE = b\n;\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].m_fileName, "a");
    EXPECT_EQ(records[1].m_fileName, "b");
    EXPECT_EQ(records[1].m_sourceFolder, "/media/Quarnel\\files\\");
}

TEST(FileList, AnyBytesAreReadWithoutTrustingTheirShape) {
    // Each block of 1024 bytes counts up to its first NUL byte.
    std::string bytes = "FILE = first\r\n";
    bytes += std::string(1024 - bytes.size(), '\0');
    bytes += "FILE = second\r\n";
    auto records = ParseList(bytes);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].m_fileName, "second");

    CFileList list;
    EXPECT_FALSE(list.LoadBytes(std::string(10, '\0'))) << "nothing before the NUL: empty content";
    const std::string longLine = "FILE = " + std::string(200000, 'x');
    ASSERT_TRUE(list.LoadBytes(longLine));
    CFileInfo record;
    ASSERT_TRUE(list.GetNextFileInfo(record));
    EXPECT_EQ(record.m_fileName.size(), 200000u);
    EXPECT_FALSE(list.GetNextFileInfo(record));

    CFileList missing;
    EXPECT_FALSE(missing.Load()) << "no path";
    missing.SetPath(kData + "/absent.dat");
    EXPECT_FALSE(missing.Load());
}

TEST(FileList, ALineThatIsNotTheListsStopsReadingAndIsNamed) {
    const struct {
        std::string content;
        size_t records;  // read before the bad line
        size_t badLine;
    } kCases[] = {
        {"; list\r\n\r\n  \r\nFILE = a\r\nSYSTEM = \r\n;\r\n", 1, 0},
        {"FILE = a\r\nFILE = b\r\ngarbage\r\nFILE = c\r\n", 2, 3},
        {"\x8f\x13\xfe\x01\x7fz", 0, 1},
        // A list of LF-ended lines is read line by line.
        {"FILE = a\nFILE = b\n\n\nnonsense\n", 2, 5},
        // Where the file has CRs as well, a bare LF joins lines in pairs, but the line is counted as the
        // file counts it.
        {"FILE = a\nFILE = b\n\r\n\nnonsense\n", 1, 4},
    };
    for (const auto& c : kCases) {
        CFileList list;
        ASSERT_TRUE(list.LoadBytes(c.content));
        EXPECT_EQ(AllRecords(list).size(), c.records) << c.content;
        EXPECT_EQ(list.BadLine(), c.badLine) << c.content;
        CFileInfo record;
        EXPECT_FALSE(list.GetNextFileInfo(record)) << "reading stays stopped at the bad line";
    }
}

TEST(TreeInfo, ValidatesAndReadsTheComponents) {
    CTreeInfoFile tree;
    tree.SetPath(FindFileAnyCase(kData, "treeinfo.dat"));
    ASSERT_TRUE(tree.Load());
    ASSERT_TRUE(tree.Validate());
    TreeInfoEntry entry;
    ASSERT_TRUE(tree.GetNextEntry(entry));
    EXPECT_EQ(entry.m_first, "Core");
    EXPECT_EQ(entry.m_second, "Main files");
    EXPECT_EQ(entry.m_third, "core");
    EXPECT_EQ(entry.m_size, 123456);
    ASSERT_TRUE(tree.GetNextEntry(entry));
    EXPECT_EQ(entry.m_first, "Help");
    EXPECT_EQ(entry.m_size, -42);
    EXPECT_FALSE(tree.GetNextEntry(entry));
}

TEST(TreeInfo, ShapeTest) {
    const struct {
        const char* content;
        size_t invalidLine;  // 0: valid
    } kCases[] = {
        {"a\tb\tc\t1\tx\r\n", 0},
        {"a\tb\tc\t1\r\n", 1},  // three tabs reject the whole file
        {"; comment\r\na\tb\tc\t1\tx\r\n", 0},
        {"; comment\twith a tab\r\n", 1},
        {"a\tb\tc\t1\tx\r\nlast line\twithout end", 0},
        {"a\tb\tc\t1\tx\r\n;\r\na\tb\tc\t1\tx\t\r\n", 3},
        {"\r\n", 1},
    };
    for (const auto& c : kCases) {
        CTreeInfoFile tree;
        ASSERT_TRUE(tree.LoadBytes(c.content));
        EXPECT_EQ(tree.InvalidLine(), c.invalidLine) << c.content;
        EXPECT_EQ(tree.Validate(), c.invalidLine == 0) << c.content;
    }
    // A short last line parses as far as its tabs go.
    const TreeInfoEntry entry = CTreeInfoFile::ParseEntry("only\ttwo");
    EXPECT_EQ(entry.m_first, "only");
    EXPECT_EQ(entry.m_second, "");
    EXPECT_EQ(entry.m_size, 0);
}

TEST(VersionText, SplitsIntoVersionServicePackAndLanguage) {
    const struct {
        const char* text;
        const char* version;
        const char* servicePack;
        const char* language;
    } kCases[] = {
        {"4.0 English", "4.0", "  ", "English"},
        {"4.0 SP2 English ONLY", "4.0", "SP2", "English"},
        {"4.0 SP2 English\r\n", "4.0", "SP2", "English\r\n"},
        {"4.0", "4.0", "  ", "  "},
        {"4.0 SP1 German extra words", "4.0", "SP1", "German"},
        {"3.0 English ONLY", "3.0", "  ", "English"},
        {"", "  ", "  ", "  "},
    };
    for (const auto& c : kCases) {
        const InstallVersionTexts texts = SplitVersionText(c.text);
        EXPECT_EQ(texts.m_version, c.version) << c.text;
        EXPECT_EQ(texts.m_servicePack, c.servicePack) << c.text;
        EXPECT_EQ(texts.m_language, c.language) << c.text;
    }
    InstallVersionTexts texts;
    texts.m_version = "4.0";
    EXPECT_EQ(MakeProductVersionText(texts), "4.0 00");
    EXPECT_EQ(MakeProductVersionText(SplitVersionText("4.0 SP2 English ONLY")), "4.0 SP2 English");
    EXPECT_EQ(MakeProductVersionText(SplitVersionText("4.0 English")), "4.0 English");
}

TEST(ListInteger, ReadsLikeTheLists) {
    EXPECT_EQ(ParseListInteger("  42abc"), 42);
    EXPECT_EQ(ParseListInteger("-17"), -17);
    EXPECT_EQ(ParseListInteger("+5"), 5);
    EXPECT_EQ(ParseListInteger("x1"), 0);
    EXPECT_EQ(ParseListInteger("99999999999999999999"), INT32_MAX);
    EXPECT_EQ(ParseListInteger("-99999999999999999999"), INT32_MIN);
}

}  // namespace
