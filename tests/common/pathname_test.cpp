/*
 * Checks how a path is split into directory, name and extension, how it is built from parts, and
 * which lengths end in an exception. The directory keeps its closing slash and the extension its
 * dot, so the parts joined give the path back. The last test resolves a relative path and then
 * points the same object at the running program.
 */
#include "common/pathname.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/exceptions.h"

TEST(PathName, SplitsAndBuildsPosixPaths) {
    CQrPathName p("/home/u/data/file.tar.gz");
    EXPECT_EQ(p.GetDrive(), "");
    EXPECT_EQ(p.GetDirectory(), "/home/u/data/");
    EXPECT_EQ(p.GetName(), "file.tar");
    EXPECT_EQ(p.GetExtension(), ".gz");
    // A null part keeps what the path already has, so only .gz is replaced. The next call shows
    // that a missing slash after /tmp and a missing dot before txt are added.
    p.MakePath(nullptr, nullptr, nullptr, ".chm");
    EXPECT_EQ(p.GetPath(), "/home/u/data/file.tar.chm");
    p.MakePath(nullptr, "/tmp", "x", "txt");
    EXPECT_EQ(p.GetPath(), "/tmp/x.txt");

    // The last dot after the last slash starts the extension: .hidden is all extension with an
    // empty name, and the dot in /x.d/ does not count.
    struct Case {
        const char *path, *dir, *name, *ext;
    } cases[] = {
        {"file", "", "file", ""},           {"a/b", "a/", "b", ""}, {"/x/.hidden", "/x/", "", ".hidden"},
        {"/x.d/file", "/x.d/", "file", ""}, {"/", "/", "", ""},     {"dir/", "dir/", "", ""},
        {"ä/ö.ü", "ä/", "ö", ".ü"},
    };
    for (const Case& c : cases) {
        CQrPathName q(c.path);
        EXPECT_EQ(q.GetDirectory(), c.dir) << c.path;
        EXPECT_EQ(q.GetName(), c.name) << c.path;
        EXPECT_EQ(q.GetExtension(), c.ext) << c.path;
    }
    CQrPathName parts(nullptr, "/a/b", "c", ".d");
    EXPECT_EQ(parts.GetPath(), "/a/b/c.d");
}

TEST(PathName, LengthLimitsThrowTheMemoryException) {
    EXPECT_THROW(CQrPathName(std::string()), CMemoryException);
    // The slash and 4094 letters make 4095 characters, the longest path accepted here; one letter
    // more is refused.
    EXPECT_NO_THROW(CQrPathName("/" + std::string(4094, 'a')));
    EXPECT_THROW(CQrPathName("/" + std::string(4095, 'a')), CMemoryException);
    const std::string longPart(4096, 'n');
    EXPECT_THROW(CQrPathName(nullptr, nullptr, longPart.c_str(), nullptr), CMemoryException);
    CQrPathName p("/a/b");
    // 3000 and 2000 characters each fit alone but not together, so the limit applies to the built
    // path.
    EXPECT_THROW(p.MakePath(nullptr, std::string(3000, 'd').c_str(), std::string(2000, 'n').c_str(), nullptr),
                 CMemoryException);
}

TEST(PathName, FullPathAndProgramFile) {
    CQrPathName p("x/../y/z.txt");
    p.MakeFullPath();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(p.GetPath(), std::string(cwd) + "/y/z.txt");
    EXPECT_EQ(p.GetExtension(), ".txt");
    p.SetProgramFile();
    // This is the name of the test executable, so renaming that build target breaks the check.
    EXPECT_EQ(p.GetName() + p.GetExtension(), "test_common");
    EXPECT_EQ(QrProgramFolder(), p.GetDirectory());
    p.Clear();
    EXPECT_EQ(p.GetPath(), "");
}
