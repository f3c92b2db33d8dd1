/*
 * Pins down the stored bytes of numbers, strings, counts and objects, and the exceptions raised
 * for data that breaks the rules. Many tests go through two helpers: Store runs a callback on a
 * storing archive and returns the bytes, and Load runs one on a loading archive and returns how
 * many bytes it left, so a test can check the values and also how much was consumed. CauseOf wraps
 * Load and turns an archive exception into its cause. Width rules depend on the archive's
 * m_nObjectSchema and on whether it has a document, so the tests concerned set the one inside the
 * callback and pass the other to the helper. Objects come back from a read as raw pointers, which
 * the test must own, and a repeated reference must not get a second owner.
 */
#include "common/archive.h"
#include "common/doublearray.h"
#include "common/exceptions.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs `write` on a storing archive and returns the bytes once the archive is closed. The document
// matters only to tests of rules that depend on one.
Bytes Store(const std::function<void(CArchive&)>& write, CArchiveDocument* doc = nullptr) {
    CMemoryArchiveStream stream;
    CArchive ar(stream, CArchive::store, doc);
    write(ar);
    ar.Close();
    return stream.GetData();
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The characters alone, without a length prefix or a closing zero.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Runs `read` on a loading archive over `bytes` and returns how many bytes it left unread.
uint64_t Load(const Bytes& bytes, const std::function<void(CArchive&)>& read, CArchiveDocument* doc = nullptr) {
    CMemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load, doc);
    read(ar);
    return ar.GetBytesRemaining();
}

// Returns -1 when the read ends without an archive exception, so a comparison with an expected
// cause then fails. Exceptions of other types pass through and fail the test.
int CauseOf(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
    try {
        Load(bytes, read);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

// Negative numbers are in two's complement (-2 is FE FF) and floating-point numbers are IEEE 754
// with the lowest byte first, so 1.0 ends in F0 3F and 1.0f in 80 3F.
TEST(ArchiveTest, PrimitivesAreLittleEndian) {
    const Bytes bytes = Store([](CArchive& ar) {
        ar << uint8_t{0x12} << int16_t{-2} << uint32_t{0x01020304} << int64_t{-1} << 1.0 << 1.0f;
    });
    EXPECT_EQ(bytes, (Bytes{0x12, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                            0xFF, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0x80, 0x3F}));
    Load(bytes, [](CArchive& ar) {
        uint8_t b;
        int16_t s;
        uint32_t d;
        int64_t q;
        double x;
        float f;
        ar >> b >> s >> d >> q >> x >> f;
        EXPECT_EQ(b, 0x12);
        EXPECT_EQ(s, -2);
        EXPECT_EQ(d, 0x01020304u);
        EXPECT_EQ(q, -1);
        EXPECT_EQ(x, 1.0);
        EXPECT_EQ(f, 1.0f);
    });
}

// A length up to 254 takes one byte, one up to 65533 takes 0xFF and 16 bits, and a longer one
// takes three 0xFF bytes and 32 bits. 65534 cannot use the 16-bit form: it would be written FF FE
// FF, which is the tag of a UTF-16 string. 70000 is 0x11170, hence 70 11 01 00.
TEST(ArchiveTest, StringLengthLadder) {
    struct Case {
        size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        const std::string text(c.length, 'x');
        const Bytes bytes = Store([&](CArchive& ar) { ar << text; });
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix) << c.length;
        std::string back;
        EXPECT_EQ(Load(bytes, [&](CArchive& ar) { ar >> back; }), 0u);
        EXPECT_EQ(back, text) << c.length;
    }
}

TEST(ArchiveTest, StringsInWindows1252OrTaggedUtf16) {
    // é and € have Windows-1252 bytes: untagged.
    EXPECT_EQ(Store([](CArchive& ar) { ar.WriteString("\xC3\xA9\xE2\x82\xAC"); }), (Bytes{0x02, 0xE9, 0x80}));
    // Ω has none: the whole string goes tagged, in UTF-16 units (a character beyond the BMP takes two).
    EXPECT_EQ(Store([](CArchive& ar) { ar.WriteString("a\xCE\xA9\xF0\x9F\x98\x80"); }),
              (Bytes{0xFF, 0xFE, 0xFF, 0x04, 0x61, 0x00, 0xA9, 0x03, 0x3D, 0xD8, 0x00, 0xDE}));

    std::string text;
    // The reader accepts a tagged string even where each character has a Windows-1252 byte and the
    // writer would have left the tag out.
    Load({0xFF, 0xFE, 0xFF, 0x03, 0x41, 0x00, 0x42, 0x00, 0x43, 0x00}, [&](CArchive& ar) { ar >> text; });
    EXPECT_EQ(text, "ABC");
    Load({0x01, 0xE9}, [&](CArchive& ar) { ar >> text; });
    EXPECT_EQ(text, "\xC3\xA9");

    // Bytes that Windows-1252 leaves undefined survive a read and a write.
    const Bytes odd{0x03, 0x81, 0x8D, 0x9D};
    Load(odd, [&](CArchive& ar) { ar >> text; });
    EXPECT_EQ(Store([&](CArchive& ar) { ar << text; }), odd);

    // A long tagged string: the length after the tag climbs the ladder too.
    const std::string omegas = [] {
        std::string s;
        for (int i = 0; i < 300; ++i)
            s += "\xCE\xA9";
        return s;
    }();
    const Bytes tagged = Store([&](CArchive& ar) { ar << omegas; });
    // The length counts UTF-16 units, not UTF-8 bytes: 300 omegas are 600 bytes in memory but are
    // stored as 300, or 0x012C, after the tag and one 0xFF.
    EXPECT_EQ(Bytes(tagged.begin(), tagged.begin() + 6), (Bytes{0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}));
    Load(tagged, [&](CArchive& ar) { ar >> text; });
    EXPECT_EQ(text, omegas);
}

// A text sink over a string, as a reader's pool would be.
class StringSink : public CArchiveTextSink {
public:
    // Returns the start of the n new characters. The pointer holds only until the text is next
    // resized, since that may move the storage.
    char* Extend(size_t n) override {
        text.resize(text.size() + n);
        return text.data() + text.size() - n;
    }
    // n must not exceed the present size, or the unsigned subtraction wraps round.
    void Shorten(size_t n) override { text.resize(text.size() - n); }

    std::string text;
};

// ReadStringAppend appends what ReadString reads, whatever the stored form; a string cut short fails and
// leaves the text as it was.
TEST(ArchiveTest, StringAppendedToASinkIsWhatReadStringReads) {
    // One text for each stored form: empty, plain, Windows-1252 bytes that grow when turned into
    // UTF-8, tagged UTF-16, and lengths in 16 and in 32 bits. The last one is stored as 70001
    // characters but comes back as 70002 bytes, so the stored length cannot be taken for the final
    // size.
    const std::vector<std::string> texts = {"",
                                            "50x38",
                                            "\xC3\xA9\xE2\x82\xAC n/a",
                                            "a\xCE\xA9\xF0\x9F\x98\x80",
                                            std::string(300, 'x'),
                                            std::string(70000, 'y') + "\xC3\xA9"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        const Bytes stored = Store([&](CArchive& ar) {
            ar << text;
            // A second string right behind the first shows that the append stopped exactly at the
            // end of its own data.
            ar << "next";
        });
        StringSink sink;
        sink.text = "before|";
        std::string next;
        EXPECT_EQ(Load(stored,
                       [&](CArchive& ar) {
                           ar.ReadStringAppend(sink);
                           ar >> next;
                       }),
                  0u);
        EXPECT_EQ(sink.text, "before|" + text);
        EXPECT_EQ(next, "next");
    }
    // The first cut promises five characters and holds two. The second is tagged and promises two
    // UTF-16 units, four bytes, but holds a single byte.
    for (const Bytes& cut : {Bytes{0x05, 'a', 'b'}, Bytes{0xFF, 0xFE, 0xFF, 0x02, 0x41}}) {
        StringSink sink;
        sink.text = "kept";
        EXPECT_EQ(CauseOf(cut, [&](CArchive& ar) { ar.ReadStringAppend(sink); }), CArchiveException::endOfFile);
        EXPECT_EQ(sink.text, "kept");
    }
}

TEST(ArchiveTest, StringLongerThanTheDataIsRefusedBeforeAllocating) {
    // The stored length is 0x7FFFFFFE with one byte of text behind it, so it has to be compared
    // with the bytes remaining before any buffer is made for it.
    EXPECT_EQ(CauseOf({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F, 'a'}, [](CArchive& ar) { ar.ReadString(); }),
              CArchiveException::endOfFile);
    EXPECT_EQ(CauseOf({0x05, 'a', 'b'}, [](CArchive& ar) { ar.ReadString(); }), CArchiveException::endOfFile);
}

// Counts up to 0xFFFE take 16 bits. 0xFFFF announces a 32-bit count, and 0xFFFFFFFF in that place
// announces a 64-bit one. The count 0xFFFF itself therefore needs the 32-bit form, or it would be
// read as the announcement.
TEST(ArchiveTest, FrameworkCount) {
    struct Case {
        uint64_t count;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {10000, {0x10, 0x27}},
        {0x12345678, {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
        {0x100000000ull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes) << c.count;
        uint64_t back = 0;
        Load(c.bytes, [&](CArchive& ar) { back = ar.ReadCount(); });
        EXPECT_EQ(back, c.count);
    }
    uint64_t count = 0;
    // The reader takes the 32-bit form for a count that would have fitted in 16 bits (0x2710 is
    // 10000).
    Load({0xFF, 0xFF, 0x10, 0x27, 0x00, 0x00}, [&](CArchive& ar) { count = ar.ReadCount(); });
    EXPECT_EQ(count, 10000u);
}

TEST(ArchiveTest, ArchiveCountsFollowTheObjectSchema) {
    CArchiveDocument doc;
    // The same eight bytes serve the three width cases below. The number that Load returns as left
    // over tells whether four or eight were read.
    const Bytes wide{0x05, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};

    // Width 32 with a document: 4 bytes.
    EXPECT_EQ(Load(wide, [](CArchive& ar) {
                  ar.m_nObjectSchema = 32;
                  EXPECT_EQ(ReadArchiveCount(ar), 5u);
              }, &doc),
              4u);
    // Width 64 with a document: 8 bytes; a high half of all ones gives the low half.
    EXPECT_EQ(Load(wide, [](CArchive& ar) {
                  ar.m_nObjectSchema = 64;
                  EXPECT_EQ(ReadArchiveCount(ar), 5u);
              }, &doc),
              0u);
    // Width 64 without a document: 4 bytes.
    EXPECT_EQ(Load(wide, [](CArchive& ar) {
                  ar.m_nObjectSchema = 64;
                  EXPECT_EQ(ReadArchiveUnsigned(ar), 5u);
              }),
              4u);
    // A high half of 1 is beyond 32 bits.
    try {
        Load({5, 0, 0, 0, 1, 0, 0, 0}, [](CArchive& ar) {
            ar.m_nObjectSchema = 64;
            ReadArchiveCount(ar);
        }, &doc);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }

    // Short or long.
    const Bytes shortOrLong{0xFE, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Over the same eight bytes, a schema other than 32 or 64 reads two and leaves 6, and 32 reads
    // four. 64 reads eight only when the archive has a document, and four otherwise.
    const auto readShortOrLong = [&](uint32_t schema, CArchiveDocument* pDoc, uint32_t expected) {
        return Load(shortOrLong, [&](CArchive& ar) {
            ar.m_nObjectSchema = schema;
            EXPECT_EQ(ReadArchiveShortOrLong(ar), expected) << schema;
        }, pDoc);
    };
    EXPECT_EQ(readShortOrLong(0, nullptr, 65534), 6u);
    EXPECT_EQ(readShortOrLong(0xFFFFFFFFu, &doc, 65534), 6u);
    EXPECT_EQ(readShortOrLong(64, nullptr, 65534), 4u);
    EXPECT_EQ(readShortOrLong(32, &doc, 65534), 4u);
    EXPECT_EQ(readShortOrLong(64, &doc, 65534), 0u);

    // A first long of 0x8000000A makes the reader take eight more bytes. The value is the long
    // right after it, 0x2A or 42, the next four bytes are read but not returned, and only the 0x99
    // is left.
    EXPECT_EQ(Load({0x0A, 0x00, 0x00, 0x80, 0x2A, 0, 0, 0, 0x01, 0, 0, 0, 0x99},
                   [](CArchive& ar) { EXPECT_EQ(ReadArchiveLongOrEscaped(ar), 42u); }),
              1u);
    EXPECT_EQ(Load({0x07, 0, 0, 0}, [](CArchive& ar) { EXPECT_EQ(ReadArchiveLongOrEscaped(ar), 7u); }), 0u);

    // Writers: counts always 32 bits; short-or-long 16 bits unless the schema is 32 or 64.
    EXPECT_EQ(Store([](CArchive& ar) {
                  ar.m_nObjectSchema = 64;
                  WriteArchiveCount(ar, 7);
                  WriteArchiveLong(ar, -1);
              }, &doc),
              (Bytes{7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The return value is what was really stored: 16 bits keep 0x2345 of 0x12345, and a caller can
    // tell the loss by comparing.
    EXPECT_EQ(Store([](CArchive& ar) { EXPECT_EQ(WriteArchiveShortOrLong(ar, 0x12345), 0x2345u); }),
              (Bytes{0x45, 0x23}));
    EXPECT_EQ(Store([](CArchive& ar) {
                  ar.m_nObjectSchema = 32;
                  EXPECT_EQ(WriteArchiveShortOrLong(ar, 0x12345), 0x12345u);
              }),
              (Bytes{0x45, 0x23, 0x01, 0x00}));
}

const Bytes kDoubleArrayName = Text("CDoubleArray");

// In order: the new-class tag FF FF, schema 0, name length 12 and the name, then an array with
// count 1 and the value 1.0. Next comes 0x8001, the high bit marking a class and 1 being its
// index, with an empty array behind it, and last a null tag. Other tests damage these bytes by
// offset, so a change to the layout must be carried over to them.
Bytes ThreeObjects() {
    return Concat({{0xFF, 0xFF, 0x00, 0x00, 0x0C, 0x00},
                   kDoubleArrayName,
                   {0x01, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
                   {0x01, 0x80, 0x00, 0x00},
                   {0x00, 0x00}});
}

TEST(ArchiveTest, ObjectsWithClassTagsAndNull) {
    CDoubleArray one;
    one.Add(1.0);
    CDoubleArray empty;
    const Bytes bytes = Store([&](CArchive& ar) { ar << &one << &empty << static_cast<CObject*>(nullptr); });
    EXPECT_EQ(bytes, ThreeObjects());

    Load(bytes, [](CArchive& ar) {
        CDoubleArray* a = nullptr;
        CDoubleArray* b = nullptr;
        CDoubleArray* c = nullptr;
        ar >> a >> b >> c;
        // Owned before the first ASSERT, because a failing ASSERT returns from the callback and
        // would leak both arrays.
        std::unique_ptr<CDoubleArray> ownA(a), ownB(b);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->GetSize(), 1);
        EXPECT_EQ(a->GetAt(0), 1.0);
        EXPECT_EQ(b->GetSize(), 0);
        EXPECT_EQ(c, nullptr);
    });
}

TEST(ArchiveTest, RepeatedObjectIsWrittenAsItsIndexAndReadAsTheSamePointer) {
    CDoubleArray one;
    one.Add(2.0);
    const Bytes bytes = Store([&](CArchive& ar) { ar << &one << &one; });
    // Class is index 1, the object index 2.
    EXPECT_EQ(Bytes(bytes.end() - 2, bytes.end()), (Bytes{0x02, 0x00}));
    Load(bytes, [](CArchive& ar) {
        CObject* a = nullptr;
        CObject* b = nullptr;
        ar >> a >> b;
        // Only one pointer gets an owner, since both are the same object and a second owner would
        // delete it twice.
        std::unique_ptr<CObject> own(a);
        EXPECT_EQ(a, b);
        EXPECT_TRUE(a->IsKindOf(QR_RUNTIME_CLASS(CDoubleArray)));
    });
}

TEST(ArchiveTest, ObjectReadingFailures) {
    // Each object is freed as soon as it is read. That works because ThreeObjects holds no
    // reference back to an earlier object.
    const auto readThree = [](CArchive& ar) {
        for (int i = 0; i < 3; ++i)
            std::unique_ptr<CObject>(ar.ReadObject(QR_RUNTIME_CLASS(CDoubleArray)));
    };
    Bytes wrongSchema = ThreeObjects();
    // Offset 2 is the low byte of the stored schema, which becomes 1 while the class has 0.
    wrongSchema[2] = 0x01;
    EXPECT_EQ(CauseOf(wrongSchema, readThree), CArchiveException::badSchema);

    Bytes unknownClass = ThreeObjects();
    // Offset 6 is the first letter of the class name, so the reader looks up XDoubleArray, which
    // is not registered.
    unknownClass[6] = 'X';
    EXPECT_EQ(CauseOf(unknownClass, readThree), CArchiveException::badClass);

    // A class of another branch than the one asked for.
    EXPECT_EQ(CauseOf(ThreeObjects(),
                      [](CArchive& ar) { std::unique_ptr<CObject>(ar.ReadObject(QR_RUNTIME_CLASS(CQrObject))); }),
              CArchiveException::badClass);

    // A name of 64 characters or more is never a class.
    EXPECT_EQ(CauseOf({0xFF, 0xFF, 0x00, 0x00, 0x40, 0x00}, readThree), CArchiveException::badClass);

    // Indexes not in the map.
    EXPECT_EQ(CauseOf({0x05, 0x80}, readThree), CArchiveException::badIndex);
    EXPECT_EQ(CauseOf({0x05, 0x00}, readThree), CArchiveException::badIndex);
    // The long form: 0x7FFF announces 32 bits, here 0x80000009, where the high bit marks a class
    // and the index is 9.
    EXPECT_EQ(CauseOf({0xFF, 0x7F, 0x09, 0x00, 0x00, 0x80}, readThree), CArchiveException::badIndex);
    // An object index used as a class: index 2 is an object.
    Bytes objectAsClass = ThreeObjects();
    // The sixth byte from the end is the low byte of the second array's class tag 0x8001. It
    // becomes 0x8002 and so asks for a class at the index of the first array.
    objectAsClass[objectAsClass.size() - 6] = 0x02;
    EXPECT_EQ(CauseOf(objectAsClass, readThree), CArchiveException::badIndex);
    // Reading a class where an object reference stands.
    EXPECT_EQ(CauseOf({0x00, 0x00}, [](CArchive& ar) { ar.ReadClass(); }), CArchiveException::badIndex);

    // Truncated anywhere: end of file.
    const Bytes whole = ThreeObjects();
    // Cuts inside the class name are among these. They too must report the end of the file, not an
    // unknown class with a shortened name.
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_EQ(CauseOf(Bytes(whole.begin(), whole.begin() + length), readThree), CArchiveException::endOfFile)
            << length;
}

TEST(ArchiveTest, ExceptionCarriesTheFileName) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "doc.qr").string();
    // The length 2 is given because the text contains a zero byte, at which a plain literal would
    // end. The temporary stream closes the file at the end of the statement, before it is opened
    // for reading. The two bytes are a reference to object 1, which is not in the map.
    std::ofstream(path, std::ios::binary) << std::string("\x01\x00", 2);
    CFileArchiveStream file(path, CFileArchiveStream::openRead);
    CArchive ar(file, CArchive::load);
    EXPECT_EQ(ar.m_strFileName, path);
    try {
        ar.ReadObject(nullptr);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        EXPECT_EQ(e.m_strFileName, path);
    }
}

TEST(ArchiveTest, RoundTripThroughAFile) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "doc.qr").string();
    CDoubleArray values;
    for (int i = 0; i < 20000; ++i)
        values.Add(i * 0.5);
    {
        CFileArchiveStream file(path, CFileArchiveStream::openWrite);
        CArchive ar(file, CArchive::store);
        ar << uint16_t{20} << std::string(100000, 'q') << &values;
        // The archive is closed before the file under it, as it still needs the stream until then.
        ar.Close();
        file.Close();
    }
    CFileArchiveStream file(path, CFileArchiveStream::openRead);
    CArchive ar(file, CArchive::load);
    // Two bytes of format, seven of length prefix for a text above 65533 characters, and the text.
    // Then 18 for the class header (6 and a name of 12), two for the array's count and eight for
    // each double, 260029 in all.
    EXPECT_EQ(ar.GetBytesRemaining(), 2u + 7u + 100000u + 18u + 2u + 20000u * 8u);
    uint16_t format;
    std::string text;
    CDoubleArray* back = nullptr;
    ar >> format >> text >> back;
    std::unique_ptr<CDoubleArray> own(back);
    EXPECT_EQ(format, 20);
    EXPECT_EQ(text, std::string(100000, 'q'));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetSize(), 20000);
    EXPECT_EQ(back->GetAt(19999), 19999 * 0.5);
    EXPECT_EQ(ar.GetBytesRemaining(), 0u);
    char extra;
    EXPECT_EQ(ar.Read(&extra, 1), 0u);   // raw reads return short
}

// Peek lends the bytes ahead without moving the position, Skip moves past some of them, and reading goes on
// where they end: from memory and from a file, whose buffer is refilled (what is left of it kept) when it
// holds fewer bytes than asked for.
TEST(ArchiveTest, PeekLendsTheBytesAheadAndSkipMovesPastThem) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "bytes").string();
    Bytes data(200000);
    // i * 7 alone would repeat every 256 bytes. The slowly growing second term makes bytes 256
    // apart differ, so a position that is off by such a step is noticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    CMemoryArchiveStream memory(data);
    CFileArchiveStream file(path, CFileArchiveStream::openRead);
    for (CArchiveStream* stream : std::initializer_list<CArchiveStream*>{&memory, &file}) {
        SCOPED_TRACE(stream == &file ? "file" : "memory");
        CArchive ar(*stream, CArchive::load);
        const auto expectAt = [&](std::span<const uint8_t> lent, size_t at) {
            ASSERT_LE(at + lent.size(), data.size());
            EXPECT_TRUE(std::equal(lent.begin(), lent.end(), data.begin() + static_cast<std::ptrdiff_t>(at)));
        };
        uint8_t first[10];
        ar.ReadExact(first, sizeof first);
        std::span<const uint8_t> lent = ar.Peek(100);
        ASSERT_EQ(lent.size(), 100u);
        expectAt(lent, 10);
        EXPECT_EQ(stream->GetPosition(), 10u);
        ar.Skip(60);
        EXPECT_EQ(stream->GetPosition(), 70u);
        uint8_t five[5];
        ar.ReadExact(five, sizeof five);
        expectAt(five, 70);
        // Past the file's buffer: a refill that keeps the bytes not yet taken.
        size_t at = 75;
        // Peek may lend fewer bytes than asked for, so the loop moves by what it got. It leaves
        // three lent bytes untaken each time, and the next Peek must begin with those same three,
        // even when the buffer was refilled in between.
        while (at < 150000) {
            lent = ar.Peek(50000);
            ASSERT_GE(lent.size(), 1u);
            EXPECT_LE(lent.size(), 50000u);
            expectAt(lent, at);
            ar.Skip(lent.size() - 3);
            at += lent.size() - 3;
            EXPECT_EQ(stream->GetPosition(), at);
        }
        EXPECT_EQ(ar.GetBytesRemaining(), data.size() - at);
        uint8_t next[3];
        ar.ReadExact(next, sizeof next);
        expectAt(next, at);
        at += 3;
        // At the end it lends what is left.
        std::vector<uint8_t> rest(data.size() - at - 4);
        ar.ReadExact(rest.data(), rest.size());
        expectAt(rest, at);
        // Only four bytes are left of the 100 asked for. Peek lends those, and once they are
        // skipped it lends an empty span instead of throwing.
        lent = ar.Peek(100);
        ASSERT_EQ(lent.size(), 4u);
        expectAt(lent, data.size() - 4);
        ar.Skip(4);
        EXPECT_EQ(ar.GetBytesRemaining(), 0u);
        EXPECT_TRUE(ar.Peek(100).empty());
    }
}

TEST(ArchiveTest, MissingFileThrowsTheFileException) {
    qrtest::ScratchDir dir;
    try {
        // The constructor opens the file, so the failure arrives here as a file exception, before
        // there is an archive to raise its own.
        CFileArchiveStream file((dir / "absent.qr").string(), CFileArchiveStream::openRead);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

TEST(ArchiveTest, CountChecksAgainstTheDocumentAndTheData) {
    CArchiveDocument doc;
    doc.m_nLargestCount = 500000;
    // Two items of eight bytes fill the 16 bytes exactly and pass. 500001 is one above the
    // document's limit, and with an item size of 0 only that limit can refuse it. Three items
    // would need 24 bytes, more than the data holds, which counts as the end of the file.
    Load(Bytes(16), [](CArchive& ar) {
        EXPECT_NO_THROW(ar.CheckCount(2, 8));
        EXPECT_EQ(ar.GetLargestCount(), 500000u);
        try {
            ar.CheckCount(500001, 0);
            FAIL();
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        }
        try {
            ar.CheckCount(3, 8);
            FAIL();
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
    }, &doc);
}

TEST(ArchiveTest, WrongDirectionIsRefused) {
    CMemoryArchiveStream stream;
    CArchive ar(stream, CArchive::store);
    uint8_t b;
    try {
        // The cause names what the archive is, not what was tried: one opened for storing reports
        // writeOnly when it is read.
        ar >> b;
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
}

// A class with a versionable schema reads the stored schema itself; the object schema is the object's own
// while it reads, and the archive's count width again afterwards.
class CSchemaProbe : public CQrObject {
    QR_DECLARE_SERIAL(CSchemaProbe)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsLoading()) {
            seenSchema = ar.m_nObjectSchema;
            value = ReadArchiveShortOrLong(ar);
        } else {
            WriteArchiveShortOrLong(ar, value);
        }
    }
    // The archive's object schema as it stood when Serialize ran, kept so that the test can
    // compare it afterwards.
    uint32_t seenSchema = 0;
    uint32_t value = 0;
};
QR_IMPLEMENT_SERIAL(CSchemaProbe, CQrObject, 7)

TEST(ArchiveTest, ObjectSchemaIsSetWhileAnObjectReads) {
    CArchiveDocument doc;
    CSchemaProbe probe;
    probe.value = 0x1234;
    const Bytes bytes = Store([&](CArchive& ar) { ar << &probe; });
    EXPECT_EQ(bytes, Concat({{0xFF, 0xFF, 0x07, 0x00, 0x0C, 0x00}, Text("CSchemaProbe"), {0x34, 0x12}}));
    // Four bytes follow the object, so that a read after it shows which width the archive has gone
    // back to.
    Load(Concat({bytes, {0xAA, 0xBB, 0xCC, 0xDD}}), [](CArchive& ar) {
        ar.m_nObjectSchema = 32;   // the document's count width
        CSchemaProbe* back = nullptr;
        ar >> back;
        std::unique_ptr<CSchemaProbe> own(back);
        EXPECT_EQ(back->seenSchema, 7u);
        EXPECT_EQ(back->value, 0x1234u);   // 2 bytes although the document width is 32
        EXPECT_EQ(ar.m_nObjectSchema, 32u);
        // Takes all four bytes, lowest first, because the width is 32 again. Had the object's
        // schema 7 stayed in force, only AA BB would be read, giving 0xBBAA.
        EXPECT_EQ(ReadArchiveShortOrLong(ar), 0xDDCCBBAAu);
    }, &doc);
}

// Adds no data, so each object after the first costs just its two-byte class tag and tens of
// thousands stay cheap to store.
class CTinyObject : public CQrObject {
    QR_DECLARE_SERIAL(CTinyObject)
};
QR_IMPLEMENT_SERIAL(CTinyObject, CQrObject, 7)

TEST(ArchiveTest, LongFormsOfClassAndObjectTags) {
    // Objects of a new class each: the class gets index 1, the objects 2, 3, ...; index 0x7FFF and above take
    // the long forms.
    std::vector<std::unique_ptr<CTinyObject>> objects;
    // With the class at index 1, 0x7FFE objects take the indexes 2 to 0x7FFF. The last index is
    // the lowest that needs the long form, since a short tag of 0x7FFF is what announces it.
    for (int i = 0; i < 0x7FFE; ++i)
        objects.push_back(std::make_unique<CTinyObject>());
    CDoubleArray array;
    const Bytes bytes = Store([&](CArchive& ar) {
        for (const auto& object : objects)
            ar << object.get();   // indexes 2 .. 0x7FFF
        ar << &array;             // class 0x8000, object 0x8001
        ar << objects.back().get() << &array;
        CDoubleArray second;
        ar << &second;            // known class 0x8000
    });
    // The first object brings 6 bytes of header and the 11 letters of its class name, and each of
    // the other 0x7FFD adds a two-byte tag. The header of the array's class starts right after
    // them.
    const size_t head = 6 + 11 + 2 * (0x7FFE - 1);
    EXPECT_EQ(Bytes(bytes.begin() + head, bytes.begin() + head + 6), (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x0C, 0x00}));
    // Two object references of six bytes, to 0x7FFF and 0x8001, then the class reference
    // 0x80008000 (high bit and index 0x8000) in six bytes, and the empty array's two-byte count:
    // 20 in all.
    const Bytes tail(bytes.end() - 20, bytes.end());
    EXPECT_EQ(tail, (Bytes{0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0x7F, 0x01, 0x80, 0x00, 0x00, 0xFF, 0x7F, 0x00,
                           0x80, 0x00, 0x80, 0x00, 0x00}));

    Load(bytes, [&](CArchive& ar) {
        std::vector<std::unique_ptr<CObject>> read;
        for (size_t i = 0; i < objects.size() + 1; ++i)
            read.emplace_back(ar.ReadObject(nullptr));
        // This and the next read return objects that the vector already owns, so they stay plain
        // pointers. Only the second array is new and gets its own owner.
        CObject* again = ar.ReadObject(nullptr);
        CObject* arrayAgain = ar.ReadObject(nullptr);
        std::unique_ptr<CObject> second(ar.ReadObject(QR_RUNTIME_CLASS(CDoubleArray)));
        EXPECT_EQ(again, read[objects.size() - 1].get());
        EXPECT_EQ(arrayAgain, read.back().get());
        EXPECT_TRUE(second->IsKindOf(QR_RUNTIME_CLASS(CDoubleArray)));
    });
}

TEST(RuntimeClassTest, RegistryAndCreation) {
    const CRuntimeClass* pClass = CRuntimeClass::FromName("CQrObject");
    // The registry hands out the very object that the macro names, so classes can be compared by
    // address.
    ASSERT_EQ(pClass, QR_RUNTIME_CLASS(CQrObject));
    EXPECT_EQ(pClass->m_wSchema, 7u);
    std::unique_ptr<CObject> object(pClass->CreateObject());
    EXPECT_TRUE(object->IsKindOf(QR_RUNTIME_CLASS(CQrObject)));
    EXPECT_TRUE(object->IsKindOf(&CObject::classCObject));
    EXPECT_FALSE(object->IsKindOf(QR_RUNTIME_CLASS(CDoubleArray)));
    EXPECT_EQ(CRuntimeClass::FromName("CDateIndexArray"), nullptr);   // not creatable by name
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
    // A class that cannot be created gives null here instead of an exception, so callers have to
    // test the result.
    EXPECT_EQ(QR_RUNTIME_CLASS(CDateIndexArray)->CreateObject(), nullptr);
}

}  // namespace
