#include "common/win32file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <vector>

#include "common/environment.h"
#include "common/exceptions.h"
#include "common/filefinder.h"
#include "common/guards.h"
#include "common/services.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Counts the system calls and cuts every read to at most `readCap` bytes; a write may be made to move
// nothing.
class CountingIo : public FileIoHooks {
public:
    ssize_t Read(int fd, void* buffer, size_t count) override {
        ++reads;
        return FileIoHooks::Read(fd, buffer, std::min(count, readCap));
    }
    ssize_t Write(int fd, const void* buffer, size_t count) override {
        writeSizes.push_back(count);
        if (stuck) return 0;
        return FileIoHooks::Write(fd, buffer, count);
    }
    size_t readCap = SIZE_MAX;
    int reads = 0;
    bool stuck = false;
    std::vector<size_t> writeSizes;
};

struct IoHooksScope {
    explicit IoHooksScope(FileIoHooks* h) { QrEnvironment::Process().fileIo.Set(h); }
    ~IoHooksScope() { QrEnvironment::Process().fileIo.Set(nullptr); }
};

void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

}  // namespace

TEST(Win32File, WritesAndReadsInChunksOf65520Bytes) {
    qrtest::ScratchDir dir;
    CountingIo io;
    IoHooksScope scope(&io);
    std::vector<uint8_t> data(200000);
    std::iota(data.begin(), data.end(), uint8_t{0});
    CWin32File f;
    f.Open((dir / "a.bin").string(), CWin32File::accessReadWrite, CWin32File::createAlways);
    EXPECT_EQ(f.Write(data.data(), data.size()), 200000u);
    EXPECT_EQ(io.writeSizes, (std::vector<size_t>{65520, 65520, 65520, 3440}));
    EXPECT_EQ(f.GetLength(), 200000u);

    // Short reads from the system: the wrapper goes on until the count is read or the file ends.
    io.readCap = 1000;
    std::vector<uint8_t> back(200000);
    f.SeekTo(0, CWin32File::begin);
    EXPECT_EQ(f.Read(back.data(), back.size()), 200000u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(io.reads, 200);
    uint8_t tail[10] = {};
    EXPECT_EQ(f.Seek(199995, CWin32File::begin), 199995u);
    EXPECT_EQ(f.Read(tail, 10), 5u);
    EXPECT_EQ(tail[4], data[199999]);
    EXPECT_EQ(f.Read(tail, 0), 0u);

    f.SetLength(10);
    EXPECT_EQ(f.GetLength(), 10u);
    CWin32File::Information info;
    f.GetInformation(info);
    EXPECT_EQ(info.length, 10u);
    EXPECT_EQ(info.attributes, static_cast<uint32_t>(QR_ATTRIBUTE_NORMAL));
}

TEST(Win32File, AWriteThatMovesNothingThrowsInsteadOfLooping) {
    qrtest::ScratchDir dir;
    CountingIo io;
    io.stuck = true;
    IoHooksScope scope(&io);
    CWin32File f;
    f.Open((dir / "a.bin").string(), CWin32File::accessWrite, CWin32File::createAlways);
    char byte = 'x';
    try {
        f.Write(&byte, 1);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
    }
    EXPECT_EQ(io.writeSizes.size(), 1u);
}

TEST(Win32File, SystemErrorsMapToCauses) {
    const std::pair<int, int> table[] = {
        {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},  {ENFILE, 4}, {EACCES, 5},
        {EPERM, 5},    {EROFS, 5},   {EISDIR, 5},       {ESPIPE, 9},  {EIO, 10},   {EBUSY, 11},
        {ETXTBSY, 11}, {EAGAIN, 12}, {ENOSPC, 13},      {EDQUOT, 13}, {EINVAL, 1}, {0, 1},
    };
    for (auto [error, cause] : table) EXPECT_EQ(FileCauseFromErrno(error), cause) << error;

    qrtest::ScratchDir dir;
    CWin32File f;
    try {
        f.Open((dir / "missing").string(), CWin32File::accessRead, CWin32File::openExisting);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_lOsError, ENOENT);
    }
    EXPECT_FALSE(f.IsOpen());
    WriteText(dir / "there", "x");
    EXPECT_THROW(f.Open((dir / "there").string(), CWin32File::accessReadWrite, CWin32File::createNew),
                 CFileException);
}

TEST(Win32File, DeleteOnCloseRemovesTheFile) {
    qrtest::ScratchDir dir;
    const std::string name = (dir / "t.tmp").string();
    {
        CWin32File f;
        f.Open(name, CWin32File::accessReadWrite, CWin32File::createAlways,
               CWin32File::flagDeleteOnClose | CWin32File::flagTemporary);
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(fs::exists(name));
}

TEST(Win32File, ExistsWithAttributes) {
    qrtest::ScratchDir dir;
    const std::string plain = (dir / "plain").string(), ro = (dir / "ro").string(),
                      hidden = (dir / ".h").string();
    WriteText(plain, "x");
    WriteText(ro, "x");
    WriteText(hidden, "x");
    SetFileAttributesOrThrow(ro, QR_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesOrThrow(ro), static_cast<uint32_t>(QR_ATTRIBUTE_READONLY));
    EXPECT_FALSE(CWin32File::ExistsWithAttributes(ro, 0));
    EXPECT_TRUE(CWin32File::ExistsWithAttributes(ro, QR_ATTRIBUTE_READONLY));
    EXPECT_TRUE(CWin32File::ExistsWithAttributes(plain, QR_ATTRIBUTE_DIRECTORY | QR_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(CWin32File::ExistsWithAttributes(plain, QR_ATTRIBUTE_READONLY));
    EXPECT_FALSE(CWin32File::ExistsWithAttributes(hidden, 0));
    EXPECT_TRUE(CWin32File::ExistsWithAttributes(hidden, QR_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(CWin32File::ExistsWithAttributes(dir.path().string(), QR_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(CWin32File::ExistsWithAttributes(dir.path().string(), QR_ATTRIBUTE_ARCHIVE));
    EXPECT_FALSE(CWin32File::ExistsWithAttributes((dir / "none").string(), 0));
    SetFileAttributesOrThrow(ro, QR_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(CWin32File::ExistsWithAttributes(ro, 0));
}

TEST(Win32File, WholeFileOperations) {
    qrtest::ScratchDir dir;
    const std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string();
    WriteText(a, "alpha");
    CopyFileOrThrow(a, b, true);
    EXPECT_THROW(CopyFileOrThrow(a, b, true), CFileException);
    CopyFileOrThrow(a, b, false);
    EXPECT_THROW(MoveFileOrThrow(a, b, 0), CFileException);
    MoveFileOrThrow(a, c, 0);
    EXPECT_FALSE(fs::exists(a));
    MoveFileOrThrow(c, b, QR_MOVE_REPLACE_EXISTING);
    EXPECT_EQ(fs::file_size(b), 5u);
    DeleteFileOrThrow(b);
    EXPECT_THROW(DeleteFileOrThrow(b), CFileException);
    CreateDirectoryOrThrow((dir / "d").string());
    EXPECT_THROW(CreateDirectoryOrThrow((dir / "d").string()), CFileException);
    EXPECT_THROW(DeleteFileAtReboot(a), CNotSupportedException);

    const std::string made = MakeTempFileName(dir.path().c_str(), nullptr, 0);
    EXPECT_EQ(fs::path(made).parent_path(), dir.path());
    EXPECT_EQ(fs::path(made).filename().string().substr(0, 3), "ORV");
    EXPECT_EQ(fs::path(made).filename().string().size(), 9u);
    EXPECT_TRUE(fs::exists(made));
    EXPECT_EQ(MakeTempFileName("/x", "abcdef", 0x1A2B3), "/x/abcA2B3.TMP");

    const std::string old = GetCurrentFolder();
    SetCurrentFolder(dir.path().string());
    const std::string inCurrent = MakeTempFileName(nullptr, nullptr, 0);
    SetCurrentFolder(old);
    EXPECT_EQ(inCurrent.substr(0, 5), "./ORV");
    EXPECT_TRUE(fs::exists(dir / inCurrent.substr(2)));
}

TEST(Win32File, RemoveFolderTreeStaysInsideTheTreeAndKeepsTheCurrentFolder) {
    qrtest::ScratchDir dir;
    fs::create_directories(dir / "a" / "b" / "c");
    fs::create_directories(dir / "outside");
    WriteText(dir / "outside" / "keep.txt", "keep");
    WriteText(dir / "a" / "f1", "1");
    WriteText(dir / "a" / "b" / "f2", "2");
    WriteText(dir / "a" / "b" / "c" / ".f3", "3");
    fs::create_directory_symlink("../outside", dir / "a" / "link");
    fs::create_symlink("../outside/keep.txt", dir / "a" / "b" / "filelink");
    const std::string before = GetCurrentFolder();
    RemoveFolderTree((dir / "a").string(), true);
    EXPECT_EQ(GetCurrentFolder(), before);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_TRUE(fs::exists(dir / "outside" / "keep.txt"));

    fs::create_directories(dir / "e" / "x");
    EXPECT_THROW(RemoveFolderTree((dir / "e").string(), false), CFileException);  // not empty
    RemoveFolderContents((dir / "e").string());
    EXPECT_TRUE(fs::is_empty(dir / "e"));
    RemoveFolderTree((dir / "e").string(), false);
    EXPECT_FALSE(fs::exists(dir / "e"));
    EXPECT_THROW(RemoveFolderTree((dir / "e").string(), true), CFileException);
}

TEST(FileFinder, WalksTheMatchesOfAPattern) {
    qrtest::ScratchDir dir;
    for (const char* n : {"a.csv", "B.CSV", "c.csv", "d.txt"}) WriteText(dir / n, n);
    COrvFileFinder finder;
    finder.FindFirst((dir / "*.zip").string());
    EXPECT_FALSE(finder.FindNext());
    EXPECT_FALSE(finder.FindNext());

    finder.FindFirst((dir / "*.csv").string());
    std::vector<std::string> names;
    while (finder.FindNext()) names.push_back(finder.Current().name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.CSV", "a.csv", "c.csv"}));

    finder.FindFirst((dir / "*.*").string());
    int count = 0;
    while (finder.FindNext()) ++count;
    EXPECT_EQ(count, 6);  // the four files with "." and ".."

    finder.FindFirst((dir / "nosuchfolder" / "*").string());
    EXPECT_FALSE(finder.FindNext());
}

TEST(Guards, RestoreOnTheWayOutAlsoAfterAnException) {
    int32_t i = 5;
    double d = 1.5;
    try {
        CScopedIntRestore gi(i);
        CScopedDoubleRestore gd(d);
        i = 9;
        d = 2.5;
        throw CUserException();
    } catch (const CUserException&) {
    }
    EXPECT_EQ(i, 5);
    EXPECT_EQ(d, 1.5);

    int value = 1;
    int* p = &value;
    { CScopedPointerReset<int> reset(p); }
    EXPECT_EQ(p, nullptr);
    EXPECT_THROW(CScopedPointerReset<int> bad(p), CMemoryException);
}
