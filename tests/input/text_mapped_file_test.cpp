#include "input/text_mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/message_pump.h"
#include "input/text_mapping.h"
#include "input/text_reader_ui.h"
#include "tests/input/input_test_util.h"
#include "tests/support/built_files.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> Records(const C_ASCII_MappedFile& f) {
    std::vector<std::string> out;
    std::string r;
    for (uint32_t i = 0; i < f.GetRecordCount(); ++i) {
        EXPECT_TRUE(f.ReadRecord(i, r));
        out.push_back(r);
    }
    return out;
}

std::vector<uint64_t> Offsets(const C_ASCII_MappedFile& f) {
    std::vector<uint64_t> out;
    for (uint64_t i = 0; i < f.Count(); ++i) out.push_back(f.Offset(i));
    return out;
}

// Where the records of `bytes` begin with '"' as the qualifier: after every line feed outside quotes but
// the last byte.
std::vector<uint64_t> QuotedRecordStarts(const std::string& bytes) {
    std::vector<uint64_t> starts{0};
    bool quoted = false;
    for (size_t p = 0; p + 1 < bytes.size(); ++p) {
        if (bytes[p] == '"')
            quoted = !quoted;
        else if (bytes[p] == '\n' && !quoted)
            starts.push_back(p + 1);
    }
    return starts;
}

struct IndexCase {
    std::string bytes;
    std::vector<std::string> records;
};

TEST(MappedTextFile, RecordsAndLineEnds) {
    qrtest::ScratchDir dir;
    // A carriage return without a line feed after it ends a record too (classic Mac line ends), also where
    // it is the last byte of a block the scan reads.
    const std::string full(0x10000 - 1, 'x');
    const std::vector<IndexCase> cases = {
        {"a\nb\n", {"a\n", "b\n"}},
        {"a\nb", {"a\n", "b\n"}},
        {"\n", {"\n"}},
        {"a\r\nb\r\n", {"a\n", "b\n"}},
        {"\n\n\n", {"\n", "\n", "\n"}},
        {"a\rb\n", {"a\n", "b\n"}},
        {"a\rb\rc\r", {"a\n", "b\n", "c\n"}},
        {"a\r\rb\r\nc", {"a\n", "\n", "b\n", "c\n"}},
        {full + "\rb\n", {full + "\n", "b\n"}},
        {full + "\r\nb\n", {full + "\n", "b\n"}},
    };
    for (const auto& c : cases) {
        qrtest::WriteBytes(dir / "f.txt", c.bytes);
        C_ASCII_MappedFile f;
        f.Open((dir / "f.txt").string(), 1, 0);
        EXPECT_EQ(Records(f), c.records) << c.bytes.substr(0, 20);
        f.BuildIndex(U'"');  // the qualified scan cuts them alike
        EXPECT_EQ(Records(f), c.records) << c.bytes.substr(0, 20);
        std::string r;
        EXPECT_FALSE(f.ReadRecord(f.GetRecordCount(), r));
        EXPECT_TRUE(f.ReadRecord(-1, r));
        EXPECT_TRUE(r.empty());
    }
}

// A carriage return inside a quoted value is part of the value (a line break there, as a line feed is);
// only the one before the record's line feed goes.
TEST(MappedTextFile, ReturnsInsideQuotesAreKept) {
    qrtest::ScratchDir dir;
    const std::string text = "1,\"a\rb\"\r\n2,\"c\r\nd\"\n3,\"e\r\"\r";
    const std::vector<std::string> records = {"1,\"a\rb\"\n", "2,\"c\r\nd\"\n", "3,\"e\r\"\n"};
    const auto wide = [](const std::string& ascii) {
        return qrtest::Utf16Le(std::u32string(ascii.begin(), ascii.end()), false);
    };
    for (const uint32_t encoding : {1u, 2u}) {
        SCOPED_TRACE(encoding);
        qrtest::WriteBytes(dir / "q.txt", encoding == 2 ? wide(text) : text);
        C_ASCII_MappedFile f;
        f.Open((dir / "q.txt").string(), encoding, U'"');
        std::vector<std::string> expected = records;
        if (encoding == 2)
            for (std::string& r : expected) r = wide(r);
        EXPECT_EQ(Records(f), expected);
    }
}

TEST(MappedTextFile, EmptyFileHasNoRecordsAndNoMapping) {
    qrtest::ScratchDir dir;
    qrtest::WriteBytes(dir / "e.txt", "");
    C_ASCII_MappedFile f;
    f.Open((dir / "e.txt").string(), 1, 0);
    EXPECT_EQ(f.GetRecordCount(), 0u);
    EXPECT_EQ(f.GetFileSize(), 0u);
}

TEST(MappedTextFile, MissingFileIsAFileException) {
    C_ASCII_MappedFile f;
    try {
        f.Open("/nonexistent/dir/x.txt", 1, 0);
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

// A folder is said to be one, and a pipe is refused at once instead of waiting for a writer.
TEST(MappedTextFile, OnlyARegularFileIsOpened) {
    qrtest::ScratchDir dir;
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // A writer is there, so that a reader that opened the pipe would not wait for one.
    const int writer = ::open((dir / "pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    for (const auto& [name, error] : {std::pair{"folder", EISDIR}, std::pair{"pipe", ENOTSUP}}) {
        SCOPED_TRACE(name);
        C_ASCII_MappedFile f;
        try {
            f.Open((dir / name).string(), 1, 0);
            ADD_FAILURE() << "opened";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::invalidFile);
            EXPECT_EQ(e.m_lOsError, error);
            EXPECT_EQ(e.m_strFileName, (dir / name).string());
        }
    }
    ::close(writer);
}

// A record of the longest length read (with its line end) is indexed; one byte more, inside the file or as
// its last record, refuses the file with its own message before any record is read.
TEST(MappedTextFile, RecordsLongerThanTheLimitAreRefused) {
    qrtest::ScratchDir dir;
    const size_t limit = C_ASCII_MappedFile::kLongestRecordBytes;
    struct Case {
        std::string bytes;
        bool refused;
    };
    const Case cases[] = {
        {"a\n" + std::string(limit - 1, 'x') + "\nb\n", false},
        {"a\n" + std::string(limit, 'x') + "\nb\n", true},
        {"a\n" + std::string(limit, 'x') + "\n", true},
    };
    for (const Case& k : cases) {
        for (unsigned processors : {1u, 8u}) {  // the scan on one thread, and the parallel scan's join
            SCOPED_TRACE(std::to_string(k.bytes.size()) + " bytes, " + std::to_string(processors) +
                         " processors");
            const std::string path = (dir / "long.txt").string();
            qrtest::WriteBytes(path, k.bytes);
            C_ASCII_MappedFile f;
            f.SetProcessorCount(processors);
            try {
                f.Open(path, 1, 0);
                EXPECT_FALSE(k.refused);
                EXPECT_EQ(f.GetRecordCount(), 3u);
                EXPECT_EQ(f.GetLongestRecord(), limit + 10);  // with its line end
            } catch (const CFileException& e) {
                EXPECT_TRUE(k.refused);
                EXPECT_EQ(e.m_cause, CFileException::invalidFile);
                EXPECT_EQ(ErrorMessageOf(e),
                          "I/O Error:\r\nA record of the file is longer than 4 MB, more than the "
                          "program reads: the record that starts on line 2\r\nFile " +
                              path);
            }
        }
    }
}

// After a reading, a file written to since it was opened is told from one that was not: by its length,
// by its modification time, and, where another write left both as they were, by its first and last 64 KB.
TEST(MappedTextFile, AFileWrittenToSinceItWasOpenedIsNoticed) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "w.txt").string();
    std::string text;
    for (int i = 0; text.size() < 200'000; ++i) text += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;  // none: the file stays as it is
        bool keepTimes;                            // the file's times set back as they were
        int error;                                 // 0: unchanged
    };
    const Case cases[] = {
        {"untouched", nullptr, false, 0},
        {"same bytes written again", [](std::string&) {}, true, 0},
        {"first byte, times kept", [](std::string& t) { t[0] = 'L'; }, true, EBUSY},
        {"last line, times kept", [](std::string& t) { t[t.size() - 3] = 'x'; }, true, EBUSY},
        {"middle byte", [](std::string& t) { t[100'000] = '#'; }, false, EBUSY},
        {"appended", [](std::string& t) { t += "more\n"; }, true, EBUSY},
        {"shortened", [](std::string& t) { t.resize(t.size() / 2); }, true, ESTALE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        qrtest::WriteBytes(path, text);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        C_ASCII_MappedFile f;
        f.Open(path, 1, 0);
        if (k.change) {
            std::string changed = text;
            k.change(changed);
            // Written in place, as an editor saving over the file does.
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, changed.data(), changed.size()), static_cast<ssize_t>(changed.size()));
            ::close(fd);
            // The times as they were, or a second later (a write within the time stamp's tick would
            // leave them alike).
            timespec times[2] = {before.st_atim, before.st_mtim};
            if (!k.keepTimes) times[1].tv_sec += 1;
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        try {
            f.CheckUnchanged();
            EXPECT_EQ(k.error, 0);
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_lOsError, k.error);
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
            EXPECT_NE(ErrorMessageOf(e).find("The file changed while it was read"), std::string::npos);
        }
    }
}

TEST(MappedTextFile, QualifiedNewlineDoesNotSplit) {
    qrtest::ScratchDir dir;
    qrtest::WriteBytes(dir / "q.txt", "a,\"x\ny\",b\nc\n");
    C_ASCII_MappedFile f;
    f.Open((dir / "q.txt").string(), 1, U'"');
    EXPECT_EQ(Records(f), (std::vector<std::string>{"a,\"x\ny\",b\n", "c\n"}));
    f.BuildIndex(0);
    EXPECT_EQ(f.GetRecordCount(), 3u);
}

TEST(MappedTextFile, QualifiedIndexOverManyBlocks) {
    // Quoted line ends, doubled qualifiers and qualifiers on either side of the 64 KB blocks the scan copies
    // out: a record begins after every line end outside quotes (the last byte of the file never counts).
    std::mt19937 random(7);
    std::string bytes;
    while (bytes.size() < 300000) {
        const unsigned pick = random() % 10;
        bytes += pick < 6 ? std::string(1 + random() % 20, 'a') : pick < 8 ? "\"" : pick < 9 ? "\n" : ",";
    }
    bytes += "\n";
    const std::vector<uint64_t> expected = QuotedRecordStarts(bytes);
    ASSERT_GT(expected.size(), 100u);
    qrtest::ScratchDir dir;
    qrtest::WriteBytes(dir / "q.txt", bytes);
    for (int encoding : {1, 3}) {
        C_ASCII_MappedFile f;
        f.Open((dir / "q.txt").string(), encoding, U'"');
        EXPECT_EQ(Offsets(f), expected) << encoding;
    }
}

TEST(MappedTextFile, RecordsReadAheadAreTheRecordsReadByNumber) {
    // Short records around one longer than a read-ahead piece, carriage returns, and a last record without
    // its line feed; read in order, then again from the start, unbounded and in runs that bound the read-ahead
    // to their own records (one record, a few, runs longer than a piece); a bound left behind by the run
    // before, as a record beyond it, reads a whole piece again.
    std::string bytes;
    for (int i = 0; i < 30000; ++i) bytes += "record " + std::to_string(i) + (i % 7 ? "\n" : "\r\n");
    bytes += std::string(300000, 'x') + "\r\n";
    for (int i = 0; i < 100; ++i) bytes += "after " + std::to_string(i) + "\n";
    bytes += "last";
    qrtest::ScratchDir dir;
    qrtest::WriteBytes(dir / "r.txt", bytes);
    C_ASCII_MappedFile f;
    f.Open((dir / "r.txt").string(), 1, 0);
    ASSERT_EQ(f.GetRecordCount(), 30102u);
    const uint64_t n = f.GetRecordCount64();
    auto endOf = [&](uint64_t r) { return r + 1 < n ? f.Offset(r + 1) : f.GetFileSize(); };
    std::string byNumber, readAhead;
    for (const uint64_t run : {uint64_t{0}, uint64_t{1}, uint64_t{7}, uint64_t{40000}}) {
        C_ASCII_MappedFile::CReadAhead ahead;
        for (int round = 0; round < 2; ++round)
            for (uint64_t r = 0; r < n; ++r) {
                if (run > 0 && r % run == 0) ahead.until = endOf(std::min(n, r + run) - 1);
                ASSERT_TRUE(f.ReadRecord(static_cast<int64_t>(r), byNumber));
                f.ReadRecordBetween(f.Offset(r), endOf(r), readAhead, ahead);
                ASSERT_EQ(readAhead, byNumber) << run << " " << r;
                // Nothing past the run's end is read.
                if (run > 0 && ahead.held > 0) {
                    ASSERT_LE(ahead.start + ahead.held, ahead.until) << run << " " << r;
                }
            }
    }
    // A bound behind the record read is no bound.
    C_ASCII_MappedFile::CReadAhead ahead;
    ahead.until = f.Offset(10);
    f.ReadRecordBetween(f.Offset(20), f.Offset(21), readAhead, ahead);
    EXPECT_EQ(ahead.held, 0x40000u);
}

TEST(MappedTextFile, Utf16SplitsOnWholeUnitsOnly) {
    qrtest::ScratchDir dir;
    // U+0A05 and U+010A hold a 0x0A byte in their units; U+4E0A too.
    // U+0D0A holds both line-end bytes in one unit; a lone CR unit ends a record.
    const std::u32string text = U"\u0A05\u010A\u4E0A\nzweite\r\nx\u0D0A\ry";
    qrtest::WriteBytes(dir / "u.txt", qrtest::Utf16Le(text, true));
    C_ASCII_MappedFile f;
    f.Open((dir / "u.txt").string(), 2, 0);
    ASSERT_EQ(f.GetRecordCount(), 4u);
    const auto r = Records(f);
    EXPECT_EQ(r[0], std::string("\xFF\xFE\x05\x0A\x0A\x01\x0A\x4E\n\0", 10));
    EXPECT_EQ(r[1], qrtest::Utf16Le(U"zweite\n", false));  // CR unit removed before the LF unit
    EXPECT_EQ(r[2], qrtest::Utf16Le(U"x\u0D0A\n", false));  // the lone CR unit as its line end
    EXPECT_EQ(r[3], qrtest::Utf16Le(U"y\n", false));        // LF unit supplied
}

TEST(MappedTextFile, Utf16QualifierMatchedAsUnit) {
    qrtest::ScratchDir dir;
    // U+2200 has the byte 0x22 ('"') in its low half: it must not open quotes.
    const std::u32string text = U"\u2200a\n\"b\nc\"\nd\n";
    qrtest::WriteBytes(dir / "u.txt", qrtest::Utf16Le(text, false));
    C_ASCII_MappedFile f;
    f.Open((dir / "u.txt").string(), 2, U'"');
    EXPECT_EQ(f.GetRecordCount(), 3u);
}

TEST(MappedTextFile, ShortLinesNeverOutgrowTheIndex) {
    qrtest::ScratchDir dir;
    // 600,000 empty lines: more records than a third of the bytes.
    qrtest::WriteBytes(dir / "n.txt", std::string(600000, '\n'));
    C_ASCII_MappedFile f;
    f.SetProcessorCount(4);
    f.Open((dir / "n.txt").string(), 1, 0);
    EXPECT_EQ(f.GetRecordCount(), 600000u);
    EXPECT_EQ(f.LastWorkerCount(), 0u);  // within one 2 MB view the scan stays single-threaded
}

std::string GeneratedFile(size_t bytes, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(bytes + 100);
    while (s.size() < bytes) {
        const int len = static_cast<int>(rng() % 90);
        for (int i = 0; i < len; ++i) s.push_back(static_cast<char>('a' + rng() % 26));
        const unsigned end = rng() % 14;  // CR LF, a lone CR (classic Mac), or LF
        if (end < 2) s.push_back('\r');
        if (end != 0) s.push_back('\n');
    }
    return s;
}

TEST(MappedTextFile, ParallelIndexEqualsSingleScan) {
    qrtest::ScratchDir dir;
    const std::string bytes = GeneratedFile(10 * 1024 * 1024 + 12345, 7);
    qrtest::WriteBytes(dir / "g.txt", bytes);
    std::vector<uint64_t> base;
    uint32_t longest = 0;
    for (unsigned n : {1u, 2u, 3u, 4u, 8u}) {
        C_ASCII_MappedFile f;
        f.SetProcessorCount(n);
        f.Open((dir / "g.txt").string(), 1, 0);
        EXPECT_EQ(f.LastWorkerCount(), n >= 3 ? n - 1 : 0u);
        if (base.empty()) {
            base = Offsets(f);
            longest = f.GetLongestRecord();
        } else {
            EXPECT_EQ(Offsets(f), base) << n << " processors";
            EXPECT_EQ(f.GetLongestRecord(), longest) << n << " processors";
        }
        EXPECT_GT(f.GetLongestRecord(), 10u);
    }
    // Against a plain count of the line ends: line feeds and carriage returns without one after them.
    size_t ends = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        ends += bytes[i] == '\n' || (bytes[i] == '\r' && bytes[i + 1] != '\n');
    EXPECT_EQ(base.size(), ends + 1);
}

TEST(MappedTextFile, ParallelQualifiedIndexEqualsSingleScan) {
    // Short quoted texts with line feeds, doubled qualifiers, and now and then a quoted text of hundreds of
    // kilobytes, so that workers' ranges and whole views start inside quotes.
    std::mt19937 random(11);
    std::string bytes;
    while (bytes.size() < 9 * 1024 * 1024) {
        const unsigned pick = random() % 1000;
        if (pick == 0) {
            bytes += "\"";
            for (size_t length = 200000 + random() % 900000; length > 0; --length)
                bytes += random() % 9 ? 'q' : '\n';
            bytes += "\"";
        } else {
            bytes += pick < 600   ? std::string(1 + random() % 20, 'a')
                     : pick < 800 ? "\""
                     : pick < 900 ? "\n"
                                  : ",";
        }
    }
    bytes += "\n";
    const std::vector<uint64_t> expected = QuotedRecordStarts(bytes);
    qrtest::ScratchDir dir;
    qrtest::WriteBytes(dir / "q.txt", bytes);
    for (unsigned n : {1u, 2u, 3u, 4u, 8u}) {
        C_ASCII_MappedFile f;
        f.SetProcessorCount(n);
        f.Open((dir / "q.txt").string(), 1, U'"');
        EXPECT_EQ(f.LastWorkerCount(), n >= 3 ? n - 1 : 0u);
        EXPECT_TRUE(Offsets(f) == expected) << n << " processors";
    }
}

TEST(MappedTextFile, ParallelQualifiedIndexOverManyChunksEqualsExpected) {
    // Records with quoted line breaks (line feeds, carriage returns, doubled qualifiers) all over a file of
    // 24 MB: the workers' chunks are joined many times over, each starting inside or outside a quoted text
    // by the chunks before it, while the workers scan the chunks after it.
    std::mt19937 random(23);
    std::string bytes;
    while (bytes.size() < 24 * 1024 * 1024) {
        bytes += std::string(1 + random() % 12, 'a');
        bytes += ',';
        switch (random() % 5) {
            case 0:
                bytes += "\"one\ntwo \"\"x\"\"\r\nthree\r\"";
                break;
            case 1:
                bytes += "\"" + std::string(random() % 3000, 'q') + "\n\"";
                break;
            default:
                bytes += std::to_string(random() % 1000);
                break;
        }
        bytes += random() % 4 ? "\n" : "\r\n";
    }
    const std::vector<uint64_t> expected = QuotedRecordStarts(bytes);
    uint64_t longest = bytes.size() - expected.back() - 1;  // the last record, without its line end
    for (size_t k = 1; k < expected.size(); ++k) longest = std::max(longest, expected[k] - expected[k - 1]);
    qrtest::ScratchDir dir;
    qrtest::WriteBytes(dir / "q.txt", bytes);
    for (unsigned n : {1u, 3u, 8u}) {
        C_ASCII_MappedFile f;
        f.SetProcessorCount(n);
        f.Open((dir / "q.txt").string(), 1, U'"');
        EXPECT_EQ(f.LastWorkerCount(), n >= 3 ? n - 1 : 0u);
        EXPECT_TRUE(Offsets(f) == expected) << n << " processors";
        EXPECT_EQ(f.GetLongestRecord(), longest + 10) << n << " processors";
    }
}

TEST(MappedTextFile, AnUnchangedFileTakesTheIndexOfAnotherOpenOfIt) {
    // Quoted line feeds, so that the qualifier decides the records. A taken index is copied (no scan
    // workers); anything else that differs from the other open is scanned again, and either way the index
    // is the one a fresh open builds.
    std::mt19937 random(5);
    std::string bytes;
    while (bytes.size() < 5 * 1024 * 1024) {
        const unsigned pick = random() % 10;
        bytes += pick < 6 ? std::string(1 + random() % 30, 'a') : pick < 7 ? "\"" : pick < 9 ? "\n" : ",";
    }
    bytes += "\n";
    qrtest::ScratchDir dir;
    const std::string path = (dir / "t.txt").string();
    struct Case {
        const char* what;
        char32_t likeQualifier;  // the other open's
        char32_t qualifier;      // this open's
        uint32_t encoding;       // this open's (the other's is 1)
        bool rewrite;            // the file written again between the two opens
        bool taken;
    };
    const Case cases[] = {
        {"same file, same definition", U'"', U'"', 1, false, true},
        {"no qualifier either time", 0, 0, 1, false, true},
        {"other qualifier", 0, U'"', 1, false, false},
        {"other encoding", U'"', U'"', 3, false, false},
        {"file written again", U'"', U'"', 1, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        qrtest::WriteBytes(path, bytes);
        C_ASCII_MappedFile like;
        like.SetProcessorCount(4);
        like.Open(path, 1, k.likeQualifier);
        if (k.rewrite) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            std::string changed = bytes;
            changed[10] = '\n';
            qrtest::WriteBytes(path, changed);
            timespec times[2] = {st.st_atim, st.st_mtim};
            times[1].tv_sec += 1;
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        C_ASCII_MappedFile fresh;
        fresh.Open(path, k.encoding, k.qualifier);
        C_ASCII_MappedFile f;
        f.SetProcessorCount(4);
        f.Open(path, k.encoding, k.qualifier, &like);
        EXPECT_EQ(f.LastWorkerCount(), k.taken ? 0u : 3u);
        EXPECT_TRUE(Offsets(f) == Offsets(fresh));
        EXPECT_EQ(f.GetLongestRecord(), fresh.GetLongestRecord());
        EXPECT_TRUE(f.IndexFits(k.encoding, k.qualifier));
        std::string a, b;
        for (uint32_t i : {0u, f.GetRecordCount() / 2, f.GetRecordCount() - 1}) {
            ASSERT_TRUE(f.ReadRecord(i, a));
            ASSERT_TRUE(fresh.ReadRecord(i, b));
            EXPECT_EQ(a, b);
        }
    }
}

TEST(MappedTextFile, ParallelUtf16IndexEqualsSingleScan) {
    qrtest::ScratchDir dir;
    std::u32string text;
    std::mt19937 rng(3);
    while (text.size() < 3 * 1024 * 1024) {
        const int len = static_cast<int>(rng() % 30);
        for (int i = 0; i < len; ++i)
            text.push_back(static_cast<char32_t>(rng() % 3 ? 0x0A00 + rng() % 256 : 'a' + rng() % 26));
        text.push_back(U'\n');
    }
    qrtest::WriteBytes(dir / "g.txt", qrtest::Utf16Le(text, true));
    C_ASCII_MappedFile one, four;
    one.SetProcessorCount(1);
    four.SetProcessorCount(4);
    one.Open((dir / "g.txt").string(), 2, 0);
    four.Open((dir / "g.txt").string(), 2, 0);
    EXPECT_EQ(four.LastWorkerCount(), 3u);
    EXPECT_EQ(Offsets(one), Offsets(four));
    size_t lf = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) lf += text[i] == U'\n';
    EXPECT_EQ(one.GetRecordCount(), lf + 1);
}

TEST(MappedTextFile, CounterBoxAndCancel) {
    qrtest::ScratchDir dir;
    qrtest::WriteBytes(dir / "g.txt", GeneratedFile(5 * 1024 * 1024, 1));
    for (unsigned n : {1u, 4u}) {
        CHeadlessTextReaderUi ui;
        C_ASCII_MappedFile f;
        f.SetUi(&ui);
        f.SetProcessorCount(n);
        f.Open((dir / "g.txt").string(), 1, 0);
        EXPECT_EQ(ui.counterBoxesShown, 1);
        EXPECT_FALSE(ui.counts.empty());

        CHeadlessTextReaderUi cancel;
        cancel.cancelCountAt = 1;
        C_ASCII_MappedFile g;
        g.SetUi(&cancel);
        g.SetProcessorCount(n);
        EXPECT_THROW(g.Open((dir / "g.txt").string(), 1, 0), CFileException);
    }
    // Small files show no box.
    qrtest::WriteBytes(dir / "s.txt", "a\nb\n");
    CHeadlessTextReaderUi ui;
    C_ASCII_MappedFile f;
    f.SetUi(&ui);
    f.Open((dir / "s.txt").string(), 1, 0);
    EXPECT_EQ(ui.counterBoxesShown, 0);
}

}  // namespace

namespace {

// The counted scan runs on a worker while the interface thread pumps: a task the counter box posts runs
// while the scan waits for it (up to 10 seconds: a pump that did not run it fails the test, however fast
// the scan).
TEST(MappedTextFile, InterfaceThreadPumpsDuringTheScan) {
    qrtest::ScratchDir dir;
    std::string text;
    while (text.size() < 5 * 1024 * 1024) text += "some record text\n";
    qrtest::WriteBytes(dir / "g.txt", text);
    HeadlessMessagePump pump;
    struct PostingUi : CHeadlessTextReaderUi {
        HeadlessMessagePump* pump = nullptr;
        bool onWorker = false;
        std::atomic<int> ran{0};
        bool SetRecordCount(uint64_t count) override {
            onWorker = !pump->IsInterfaceThread();
            pump->Post([this] { ++ran; });
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (ran.load() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return CHeadlessTextReaderUi::SetRecordCount(count);
        }
    } ui;
    ui.pump = &pump;
    C_ASCII_MappedFile f;
    f.SetUi(&ui);
    f.SetMessagePump(&pump);
    f.SetProcessorCount(4);
    f.Open((dir / "g.txt").string(), 1, 0);
    EXPECT_TRUE(ui.onWorker);
    EXPECT_GT(ui.ran.load(), 0);
    EXPECT_EQ(f.GetRecordCount(), text.size() / 17);
}

}  // namespace

namespace {

// A file that another program shortens while it is mapped: reading the pages past its new end is the
// changed-file error (cause endOfFile, naming the file), never a bus error, for the index scans and the
// record reads alike.
class ShrinkingFile : public ::testing::Test {
public:
    void SetUp() override {
        // A page past the end of a shortened file raises SIGBUS, which the mapping turns into its error
        // by a jump out of its signal handler; under ThreadSanitizer, which wraps the program's signal
        // handlers, the process dies of the SIGBUS instead.
        if (qrtest::UnderThreadSanitizer())
            GTEST_SKIP() << "under ThreadSanitizer a SIGBUS of the mapping ends the process";
        while (m_text.size() < 3 * C_ASCII_MappedFile::kViewBytes) m_text += "a record, \"quoted\"\n";
        qrtest::WriteBytes(path(), m_text);
    }
    std::string path() const { return (m_dir / "g.txt").string(); }
    void Shrink() const { std::filesystem::resize_file(path(), 100); }

    static void ExpectChanged(const std::function<void()>& read, const std::string& path) {
        try {
            read();
            ADD_FAILURE() << "no error";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, CFileException::endOfFile);
            EXPECT_EQ(e.m_strFileName, path);
        }
    }

    qrtest::ScratchDir m_dir;
    std::string m_text;
};

TEST_F(ShrinkingFile, RecordReadsAndMappedBytes) {
    C_ASCII_MappedFile f;
    f.Open(path(), 1, 0);
    CTextFileMapping mapping;
    mapping.Open(path());
    Shrink();
    std::string record;
    EXPECT_TRUE(f.ReadRecord(0, record));  // the first page is still part of the file
    ExpectChanged([&] { f.ReadRecord(f.GetRecordCount() - 1, record); }, path());
    ExpectChanged([&] { (void)mapping.Find(0, mapping.Size(), '#'); }, path());
    // A reader's read-ahead: the record at the start still reads, one past the new end does not.
    C_ASCII_MappedFile::CReadAhead ahead;
    f.ReadRecordBetween(0, f.Offset(1), record, ahead);
    EXPECT_EQ(record, "a record, \"quoted\"\n");
    ahead = {};
    ExpectChanged([&] { f.ReadRecordBetween(f.Offset(10), f.Offset(11), record, ahead); }, path());
}

TEST_F(ShrinkingFile, IndexScans) {
    // The counted scans (one thread, and workers): shortened as the counter box opens.
    struct ShrinkingUi : CHeadlessTextReaderUi {
        const ShrinkingFile* test = nullptr;
        void BeginRecordCount(const std::string& title) override {
            CHeadlessTextReaderUi::BeginRecordCount(title);
            test->Shrink();
        }
    };
    for (unsigned processors : {1u, 4u}) {
        SetUp();
        ShrinkingUi ui;
        ui.test = this;
        C_ASCII_MappedFile f;
        f.SetUi(&ui);
        f.SetProcessorCount(processors);
        ExpectChanged([&] { f.Open(path(), 1, 0); }, path());
    }
    // The scan with a qualifier.
    SetUp();
    C_ASCII_MappedFile f;
    f.Open(path(), 1, 0);
    Shrink();
    ExpectChanged([&] { f.BuildIndex(U'"'); }, path());
}

TEST_F(ShrinkingFile, IndexScanCutWhileTheWorkersScanAhead) {
    // The workers scan chunks beyond the one being joined: a file cut at the first count, while they are
    // still at it, is the changed-file error, whether a worker's read or the next size check meets the cut.
    std::string text;
    while (text.size() < 24 * 1024 * 1024) text += "a record, \"quoted\"\n";
    struct CuttingUi : CHeadlessTextReaderUi {
        const ShrinkingFile* test = nullptr;
        bool SetRecordCount(uint64_t count) override {
            if (counts.empty()) test->Shrink();
            return CHeadlessTextReaderUi::SetRecordCount(count);
        }
    };
    for (unsigned processors : {3u, 8u}) {
        SCOPED_TRACE(processors);
        qrtest::WriteBytes(path(), text);
        CuttingUi ui;
        ui.test = this;
        C_ASCII_MappedFile f;
        f.SetUi(&ui);
        f.SetProcessorCount(processors);
        ExpectChanged([&] { f.Open(path(), 1, 0); }, path());
        EXPECT_EQ(ui.counts.size(), 1u);
    }
}

}  // namespace
