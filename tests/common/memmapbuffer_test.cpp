#include "common/memmapbuffer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "common/environment.h"
#include "common/exceptions.h"
#include "common/services.h"
#include "common/sysservices.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Constructed before main, so destroyed at exit after every static made later (the descriptor pool among
// them): what a static cache of contexts holding a store does.
std::unique_ptr<CMemMapBuffer> g_heldUntilExit;

// Points $TMPDIR at a fresh empty folder for one test.
class SpillTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* t = std::getenv("TMPDIR")) m_oldTmp = t, m_hadTmp = true;
        setenv("TMPDIR", m_dir.path().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadTmp)
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        QrEnvironment::Process().tempFolders.Set(nullptr);
        QrEnvironment::Process().mappedFileLimit = 0;
    }
    size_t OrvFiles() const { return OrvFilesIn(m_dir.path()); }
    // Temporary files lie in the run's folder inside the folder they were put in.
    static size_t OrvFilesIn(const fs::path& folder) {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.path().filename().string().rfind("orv", 0) == 0) ++n;
        return n;
    }
    static CMemMapOptions FileOnly() {
        CMemMapOptions o;
        o.memoryLimit = 0;
        return o;
    }

    qrtest::ScratchDir m_dir;
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

// The folder a temporary file was put in: the one that holds the run's folder that holds the file.
fs::path BaseFolderOf(const std::string& file) {
    const fs::path runFolder = fs::path(file).parent_path();
    EXPECT_EQ(runFolder.filename().string().rfind("quarnel-run-", 0), 0u) << file;
    return runFolder.parent_path();
}

// Folders of the test's choosing; counts how often each is asked for.
class FakeFolders : public TempFolderProvider {
public:
    std::string TempFolder() override { return asked.push_back('t'), temp; }
    std::string CacheFolder() override { return asked.push_back('p'), cache; }
    std::string CurrentFolder() override { return asked.push_back('c'), current; }
    std::string temp, cache, current;
    std::string asked;
};

}  // namespace

TEST_F(SpillTest, SizeUpToTheMemoryLimitStaysInMemory) {
    const uint64_t before = CMemMapBuffer::InMemoryTotal();
    {
        CMemMapBuffer atLimit(0, 0, 0x3FFFC);
        EXPECT_TRUE(atLimit.IsInMemory());
        EXPECT_EQ(CMemMapBuffer::InMemoryTotal(), before + 0x3FFFC);
        atLimit.Data()[0x3FFFB] = 7;
        CMemMapBuffer over(1, 2, 0x3FFFD);
        EXPECT_FALSE(over.IsInMemory());
        EXPECT_EQ(BaseFolderOf(over.FileName()), m_dir.path());
        EXPECT_EQ(fs::path(over.FileName()).filename().string().substr(0, 3), "orv");
        EXPECT_EQ(over.FileLength(), 0x3FFFDu);
        over.Data()[0x3FFFC] = 9;
        EXPECT_EQ(CMemMapBuffer::InMemoryTotal(), before + 0x3FFFC);
        EXPECT_EQ(OrvFiles(), 1u);
    }
    EXPECT_EQ(CMemMapBuffer::InMemoryTotal(), before);
    EXPECT_EQ(OrvFiles(), 0u);
}

TEST_F(SpillTest, GrowingPastTheLimitMovesTheContentIntoAFile) {
    const uint64_t before = CMemMapBuffer::InMemoryTotal();
    {
        CMemMapBuffer b(0, 0, 100);
        ASSERT_TRUE(b.IsInMemory());
        for (int i = 0; i < 100; ++i) b.Data()[i] = static_cast<uint8_t>(i);
        b.Resize(200000);  // still within the memory limit
        EXPECT_TRUE(b.IsInMemory());
        EXPECT_EQ(CMemMapBuffer::InMemoryTotal(), before + 200000);
        b.Resize(300000);
        EXPECT_FALSE(b.IsInMemory());
        EXPECT_EQ(b.Size(), 300000u);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(b.Data()[i], i);
        b.Data()[299999] = 1;
        EXPECT_EQ(CMemMapBuffer::InMemoryTotal(), before);
        EXPECT_EQ(OrvFiles(), 1u);
    }
    EXPECT_EQ(OrvFiles(), 0u);
}

TEST_F(SpillTest, ABudgetSpentOnMemoryBuffersSendsNewOnesToFiles) {
    CMemMapOptions big;
    big.memoryLimit = 40u << 20;
    const uint64_t before = CMemMapBuffer::InMemoryTotal();
    auto hog = std::make_unique<CMemMapBuffer>(0, 0, CMemMapBuffer::kInMemoryBudget + 1 - before, &big);
    ASSERT_TRUE(hog->IsInMemory());
    {
        CMemMapBuffer small(0, 1, 16);
        EXPECT_FALSE(small.IsInMemory());
    }
    hog.reset();
    CMemMapBuffer small(0, 1, 16);
    EXPECT_TRUE(small.IsInMemory());
}

TEST_F(SpillTest, FileLengthGrowsInWholePagesAndShrinkingKeepsTheMapping) {
    const uint64_t page = QrPageSize();
    CMemMapBuffer b(0, 0, 1000, nullptr);
    b.Resize(0x40000 + 10);  // into a file of exactly that length
    ASSERT_FALSE(b.IsInMemory());
    EXPECT_EQ(b.FileLength(), 0x40000u + 10);
    b.Data()[5] = 42;
    b.Resize(0x40000 + 20);  // at or past the file length: re-mapped, whole pages
    EXPECT_EQ(b.FileLength(), (0x40000 + 20 + page - 1) / page * page);
    uint8_t* p = b.Data();
    b.Resize(b.FileLength() - 1);  // within the file length: same mapping
    EXPECT_EQ(b.Data(), p);
    b.Resize(100);
    EXPECT_EQ(b.Data(), p);
    EXPECT_EQ(b.Size(), 100u);
    EXPECT_EQ(fs::file_size(b.FileName()), b.FileLength());  // shrinking never shortens the file
    EXPECT_EQ(b.Data()[5], 42);
    const uint64_t length = b.FileLength();
    EXPECT_EQ(b.Reserve(50, 10), b.Data() + 50);  // within the size: nothing changes
    EXPECT_EQ(b.Size(), 100u);
    uint8_t* at = b.Reserve(length + 5, 10);
    EXPECT_EQ(b.Size(), length + 15);
    EXPECT_EQ(at, b.Data() + length + 5);
    at[9] = 1;
}

TEST_F(SpillTest, AnEmptyFileBufferMapsOnePage) {
    const CMemMapOptions o = FileOnly();
    CMemMapBuffer b(0, 0, 10, &o);
    EXPECT_FALSE(b.IsInMemory());
    b.Resize(0);
    b.Close();
    b.Remap();
    ASSERT_NE(b.Data(), nullptr);
    b.Data()[0] = 1;  // the page is backed by the file
    EXPECT_EQ(b.FileLength(), QrPageSize());
}

TEST_F(SpillTest, CloseAndRemapKeepTheBytes) {
    const CMemMapOptions o = FileOnly();
    CMemMapBuffer b(3, 0, 5000, &o);
    std::memset(b.Data(), 0xAB, 5000);
    b.Close();
    EXPECT_FALSE(b.IsMapped());
    EXPECT_EQ(b.Data(), nullptr);
    b.Remap();
    ASSERT_TRUE(b.IsMapped());
    EXPECT_EQ(b.Data()[4999], 0xAB);

    b.MakeReadOnly();
    b.MakeReadOnly();
    EXPECT_TRUE(b.IsReadOnly());
    EXPECT_EQ(b.Data()[0], 0xAB);
    b.Close();
    b.Remap();
    EXPECT_EQ(b.Data()[1], 0xAB);

    CMemMapBuffer inMemory(0, 0, 10);
    inMemory.Close();
    inMemory.Remap();
    EXPECT_TRUE(inMemory.IsInMemory());
    EXPECT_NE(inMemory.Data(), nullptr);
}

TEST_F(SpillTest, ABufferWhoseFileHasGoneFailsWithAFileError) {
    const CMemMapOptions o = FileOnly();
    CMemMapBuffer b(0, 0, 5000, &o);
    b.m_bCloseFileOnClose = true;  // a delete-on-close file is deleted by closing it
    const std::string name = b.FileName();
    b.Close();
    EXPECT_FALSE(fs::exists(name));
    try {
        b.Remap();
        FAIL() << "re-mapped a deleted file";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
    EXPECT_EQ(b.Data(), nullptr);
    // A new buffer that happens to get the same name is never taken for the old one.
    {
        CMemMapBuffer other(0, 0, 5000, &o);
        EXPECT_THROW(b.Remap(), CFileException);
    }

    CMemMapBuffer c(0, 0, 5000, &o);
    const std::string cname = c.FileName();
    c.Close();
    fs::remove(cname);  // removed behind the buffer's back while closed, after its descriptor was given up
    QrEnvironment::Process().mappedFileLimit = 1;
    CMemMapBuffer d(0, 0, 10, &o);  // takes the only descriptor
    EXPECT_THROW(c.Remap(), CFileException);
}

TEST_F(SpillTest, FoldersAreTriedInTheGivenOrder) {
    FakeFolders folders;
    qrtest::ScratchDir cache, current;
    folders.temp = (m_dir.path() / "missing").string();
    folders.cache = cache.path().string();
    folders.current = current.path().string();
    QrEnvironment::Process().tempFolders.Set(&folders);
    const CMemMapOptions order0 = FileOnly();
    {
        CMemMapBuffer b(0, 0, 10, &order0);
        EXPECT_EQ(BaseFolderOf(b.FileName()), cache.path());
        EXPECT_EQ(folders.asked, "tp");
    }
    EXPECT_EQ(OrvFilesIn(cache.path()), 0u);

    CMemMapOptions order4 = FileOnly();
    order4.folderOrder = 4;
    folders.asked.clear();
    {
        CMemMapBuffer b(0, 0, 10, &order4);
        EXPECT_EQ(BaseFolderOf(b.FileName()), current.path());
        EXPECT_EQ(folders.asked, "c");
    }

    folders.cache = folders.current = folders.temp;
    folders.asked.clear();
    EXPECT_THROW(CMemMapBuffer(0, 0, 10, &order0), CFileException);
    EXPECT_EQ(folders.asked, "tpc");  // exactly three attempts

    // A failed move into a file leaves the buffer in memory with its content.
    CMemMapBuffer m(0, 0, 10);
    m.Data()[9] = 5;
    const uint64_t total = CMemMapBuffer::InMemoryTotal();
    EXPECT_THROW(m.Resize(1 << 20), CFileException);
    EXPECT_TRUE(m.IsInMemory());
    EXPECT_EQ(m.Size(), 10u);
    EXPECT_EQ(m.Data()[9], 5);
    EXPECT_EQ(CMemMapBuffer::InMemoryTotal(), total);
}

TEST_F(SpillTest, ManySectionsShareABoundedNumberOfDescriptors) {
    QrEnvironment::Process().mappedFileLimit = 4;
    const CMemMapOptions o = FileOnly();
    std::vector<std::unique_ptr<CMemMapBuffer>> sections;
    for (uint32_t i = 0; i < 40; ++i) {
        sections.push_back(std::make_unique<CMemMapBuffer>(i, 0, 8192, &o));
        std::memset(sections.back()->Data(), static_cast<int>(i), 8192);
        sections.back()->Close();
        EXPECT_LE(CMemMapBuffer::OpenDescriptors(), 4u);
    }
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t i = 0; i < 40; ++i) {
            CMemMapBuffer& s = *sections[i];
            s.Remap();
            ASSERT_EQ(s.Data()[8191], static_cast<uint8_t>(i));
            s.Resize(3 * 8192);  // growth needs the descriptor again
            ASSERT_EQ(s.Data()[0], static_cast<uint8_t>(i));
            s.Close();
        }
    }
    EXPECT_LE(CMemMapBuffer::OpenDescriptors(), 4u);
    sections.clear();
    EXPECT_EQ(OrvFiles(), 0u);
}

TEST_F(SpillTest, BytesReadAndWrittenThroughTheFileAreThoseOfTheView) {
    const CMemMapOptions o = FileOnly();
    CMemMapBuffer b(0, 0, 100000, &o);
    ASSERT_FALSE(b.IsInMemory());
    std::memset(b.Data(), 7, 100000);
    const std::vector<uint8_t> in(5000, 9);
    b.WriteAt(40000, in.data(), in.size());
    EXPECT_EQ(b.Data()[40000], 9);
    EXPECT_EQ(b.Data()[44999], 9);
    EXPECT_EQ(b.Data()[45000], 7);
    std::vector<uint8_t> out(6000);
    b.ReadFromFile(39500, out.data(), out.size());
    EXPECT_EQ(out[499], 7);
    EXPECT_EQ(out[500], 9);
    EXPECT_EQ(out[5500], 7);
    b.ReadAt(99000, out.data(), 1000);
    EXPECT_EQ(out[999], 7);
    EXPECT_THROW(b.ReadFromFile(99999, out.data(), 2), CMemoryException);
    // Writers of ranges that do not overlap, on several threads at once, each see their own bytes; a write
    // past the size is refused and does not grow the buffer.
    {
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&b, t] {
                std::vector<uint8_t> mine(1000, static_cast<uint8_t>(20 + t));
                for (uint64_t at = 1000 * static_cast<uint64_t>(t); at < 100000; at += 4000)
                    b.WriteInside(at, mine.data(), mine.size());
            });
        for (std::thread& t : writers) t.join();
        for (uint64_t at = 0; at < 100000; at += 997) EXPECT_EQ(b.Data()[at], 20 + (at / 1000) % 4) << at;
    }
    EXPECT_THROW(b.WriteInside(99999, in.data(), 2), CMemoryException);
    EXPECT_EQ(b.Size(), 100000u);
    b.MakeReadOnly();
    EXPECT_THROW(b.WriteAt(0, in.data(), 1), CFileException);
    EXPECT_THROW(b.WriteInside(0, in.data(), 1), CFileException);

    // Readers on several threads share the descriptors of a pool kept smaller than their number: a
    // descriptor one of them reads through is never closed under it for another.
    QrEnvironment::Process().mappedFileLimit = 2;
    std::vector<std::unique_ptr<CMemMapBuffer>> sections;
    for (uint32_t i = 0; i < 12; ++i) {
        sections.push_back(std::make_unique<CMemMapBuffer>(i, 0, 65536, &o));
        std::memset(sections.back()->Data(), static_cast<int>(i), 65536);
        sections.back()->Close();
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            std::vector<uint8_t> bytes(65536);
            for (int k = 0; k < 3000; ++k) {
                const size_t i = static_cast<size_t>(k * 7 + t) % sections.size();
                try {
                    sections[i]->ReadFromFile(0, bytes.data(), bytes.size());
                    if (bytes[0] != i || bytes[65535] != i) ++wrong;
                } catch (...) {
                    ++wrong;
                }
            }
        });
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SpillTest, NoTemporaryFileOutlivesAFailedCreationOrGrowth) {
    // Files larger than 1 MB are refused by the system (EFBIG): every attempt creates a file and then fails
    // to size it.
    FakeFolders folders;
    qrtest::ScratchDir cache, current;
    folders.temp = m_dir.path().string();
    folders.cache = cache.path().string();
    folders.current = current.path().string();
    QrEnvironment::Process().tempFolders.Set(&folders);
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    try {
        CMemMapBuffer b(0, 0, 2 << 20);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_NE(e.m_cause, CFileException::none);
    }
    EXPECT_EQ(folders.asked, "tpc");
    CMemMapBuffer m(0, 0, 100);
    m.Data()[0] = 3;
    EXPECT_THROW(m.Resize(2 << 20), CFileException);
    EXPECT_TRUE(m.IsInMemory());
    EXPECT_EQ(m.Data()[0], 3);

    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(OrvFiles(), 0u);
    EXPECT_EQ(OrvFilesIn(cache.path()), 0u);
    EXPECT_EQ(OrvFilesIn(current.path()), 0u);
}

TEST(SpillExit, AProgramThatExitsHoldingFileBuffersInAStaticEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static qrtest::ScratchDir dir;  // removed at exit after the buffers below
            setenv("TMPDIR", dir.path().c_str(), 1);
            CMemMapOptions fileOnly;
            fileOnly.memoryLimit = 0;
            // Several files, one of them closed by the pool's bound, so the pool has entries to tear down.
            QrEnvironment::Process().mappedFileLimit = 1;
            static std::vector<std::unique_ptr<CMemMapBuffer>> held;
            for (uint32_t i = 0; i < 3; ++i) held.push_back(std::make_unique<CMemMapBuffer>(i, 0, 5000, &fileOnly));
            g_heldUntilExit = std::make_unique<CMemMapBuffer>(9, 0, 5000, &fileOnly);
            std::memset(g_heldUntilExit->Data(), 7, 5000);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
