// The value dictionary of a categorical field: the pool of value texts indexed by code, the letter classes
// and the two hash tables with the letter-position table that let the first reading pass learn, without a
// dictionary, which values can reach the minimum number of cases.
//
// Texts are UTF-8, read as common/utf8.h reads them (a byte outside a well-formed sequence is U+FFFD);
// every per-character rule here works on characters (code points). A character's letter
// class comes from its Windows-1252 code where it has one.
//
// Threading: owned by one field and used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- characters ------------------------------------------------------------------------------------------

// The characters of a UTF-8 text.
std::u32string QrToChars(std::string_view text);
// The same into `chars` (its room reused).
void QrToChars(std::string_view text, std::u32string& chars);
// The number of characters of a UTF-8 text.
size_t QrCharLength(std::string_view text);
// The first n characters of a UTF-8 text (never cut inside a character).
std::string QrLeftChars(std::string_view text, size_t n);
// The letter class (0 .. 39) of a character.
int QrLetterClass(char32_t c);
// The order of two texts as the program sorts value texts: character by character by their Windows-1252
// codes (characters without one after all those, by code point). Negative, 0 or positive.
int QrCompareTexts(std::string_view a, std::string_view b);
// The text without blanks (space, tab, line ends) at both ends.
std::string QrTrimBlanks(std::string_view text);
// The same as a part of `text` (nothing copied).
std::string_view QrTrimmedBlanks(std::string_view text);

// ---- hash tables -----------------------------------------------------------------------------------------

class CQrHashTable {
public:
    explicit CQrHashTable(uint32_t buckets) : m_arrBuckets(buckets, 0) {}
    virtual ~CQrHashTable() = default;

    virtual void Resize(uint32_t records, uint32_t minCases) = 0;
    virtual uint32_t GetSizeFor(uint32_t records, uint32_t minCases) const = 0;
    virtual uint32_t Hash(const std::u32string& text) const = 0;

    uint32_t GetBucketCount() const { return static_cast<uint32_t>(m_arrBuckets.size()); }
    int32_t& Bucket(uint32_t i) { return m_arrBuckets[i]; }
    int32_t Bucket(uint32_t i) const { return m_arrBuckets[i]; }
    // End of the first pass: a bucket that reached the minimum becomes -1, any other 0.
    void MarkReached(uint32_t minCases);

protected:
    std::vector<int32_t> m_arrBuckets;
};

// Hash over the first up to 200 characters; grows with records / minimum cases.
class CQrFirstQlHashTable : public CQrHashTable {
public:
    static constexpr uint32_t InitialBuckets = 24371;
    CQrFirstQlHashTable() : CQrHashTable(InitialBuckets) {}
    void Resize(uint32_t records, uint32_t minCases) override;
    uint32_t GetSizeFor(uint32_t records, uint32_t minCases) const override;
    uint32_t Hash(const std::u32string& text) const override;
};

// Hash over the last up to 200 characters, never the first; fixed size.
class CQrSecondQlHashTable : public CQrHashTable {
public:
    static constexpr uint32_t Buckets = 24413;
    CQrSecondQlHashTable() : CQrHashTable(Buckets) {}
    void Resize(uint32_t, uint32_t) override {}
    uint32_t GetSizeFor(uint32_t, uint32_t) const override { return Buckets; }
    uint32_t Hash(const std::u32string& text) const override;
};

// Counts per (character position, letter class): 40 cells per position. Positions from OwnRows on share
// one row, which counts a value once for each letter class it has anywhere there; so the table stays small
// however long a value is, answers exactly as a row per position would for every value of up to OwnRows
// characters, and for a longer one never answers 0 where a row per position would not.
class CQrHashLetterTable {
public:
    static constexpr int Classes = 40;
    static constexpr uint32_t OwnRows = 256;

    void Clear() {
        m_nLongest = 0;
        m_arrCells.clear();
    }
    // First pass: counts the text's letter classes by position, `times` times.
    void Count(const std::u32string& text, uint32_t times = 1);
    // End of the first pass: a cell that reached the minimum becomes -1, any other 0.
    void MarkReached(uint32_t minCases);
    // The same for a text of ASCII characters, given as its bytes.
    void CountAscii(std::string_view text, uint32_t times);
    // 0 when any of the text's cells is 0, else the cell of its last position.
    int32_t Lookup(const std::u32string& text) const;
    // The cell of the text's last character (the text is not empty and was counted).
    int32_t* LastCell(const std::u32string& text);
    // The cell of the text's last character when none of its cells is 0 (Lookup's cell), else nullptr;
    // for a text of characters and for one of ASCII bytes.
    int32_t* FindCell(const std::u32string& text);
    int32_t* FindCellAscii(std::string_view text);
    uint32_t GetLongest() const { return m_nLongest; }
    // The cells held (the rows times Classes).
    size_t GetCellCount() const { return m_arrCells.size(); }

private:
    static size_t Row(size_t position) { return position < OwnRows ? position : OwnRows; }
    // Count and CountAscii: `classOf` gives the letter class of a character of the text.
    template <class Text, class ClassOf>
    void CountClasses(const Text& text, uint32_t times, ClassOf classOf);

    uint32_t m_nLongest = 0;
    std::vector<int32_t> m_arrCells;
};

// The first-pass counting structures of a categorical field; after the rebuild its chain is the code map.
class CQrQualHashing {
public:
    CQrHashLetterTable m_letters;
    std::unique_ptr<CQrFirstQlHashTable> m_pFirst = std::make_unique<CQrFirstQlHashTable>();
    std::unique_ptr<CQrSecondQlHashTable> m_pSecond = std::make_unique<CQrSecondQlHashTable>();
    // Collision chain by value code (-1 = end); the code map after the rebuild.
    std::vector<int32_t> m_arrChain;
    // While values are interned: the dictionary codes of recently interned texts, in a slot chosen by
    // their bytes (0: none), so that a text seen again is found without its characters being decoded and
    // hashed once more. A slot's code stands for a text only when the dictionary's text of it is that text.
    static constexpr size_t RecentSlots = 256;
    std::array<int32_t, RecentSlots> m_arrRecent{};
    // While the first pass counts: recently counted texts in a slot chosen the same way, with their
    // characters and buckets (for a first table of `firstBuckets` buckets), so that a text counted again
    // is not decoded and hashed once more. Made when the first value is counted. A slot gathers the counts
    // of its text and adds them to the tables when another text takes it, or when the tables are resized
    // or read (FlushCounted): the counts are sums, so the tables end as counting each value at once would
    // leave them.
    struct CCountedText {
        std::string text;
        std::u32string chars;
        uint32_t first = 0, second = 0;
        uint32_t firstBuckets = 0;  // 0: the slot holds no text
        uint32_t pending = 0;       // counts of the text not yet in the tables
        bool ascii = false;         // the text is ASCII (and `chars` is left empty)
        int32_t prefixLength = -1;  // the value parts' prefix length when they last learnt the text
    };
    std::vector<CCountedText> m_arrCounted;
    // The sums behind the two hash tables' buckets for a text of ASCII characters given as its bytes (a
    // bucket is its table's sum modulo the table's bucket count, as Hash gives it), in one reading of the
    // bytes instead of decoding them and reading the characters twice. False when the text has a byte of
    // 128 or more.
    static bool AsciiSums(std::string_view text, uint32_t& first, uint32_t& second);
    // Adds the slot's gathered counts to the tables.
    void FlushCounted(CCountedText& counted);
    // The same for every slot.
    void FlushCounted();
};

// The value texts of a categorical field, indexed by code.
class CQrValueNamePool {
public:
    size_t GetSize() const { return m_arrTexts.size(); }
    bool IsEmpty() const { return m_arrTexts.empty(); }
    const std::string& GetText(size_t i) const { return m_arrTexts[i]; }
    // The length of text i in characters.
    int GetLength(size_t i) const { return m_arrLengths[i]; }
    size_t Add(std::string text);
    void Clear() {
        m_arrTexts.clear();
        m_arrLengths.clear();
    }
    void Reserve(size_t n) {
        m_arrTexts.reserve(n);
        m_arrLengths.reserve(n);
    }

private:
    std::vector<std::string> m_arrTexts;
    std::vector<int32_t> m_arrLengths;
};

// ---- the rebuild after the second pass --------------------------------------------------------------------

// Every value from code 1 whose record count stays below minCases leaves the dictionary; the last values
// that stay move into the places freed, so the kept values hold codes 0 .. kept - 1. On return map[code] is
// each value's new code, or for a value that left what leave(code, its record count) answered; order[k] is
// the old code of new code k; counts are moved with their values. Answers the number of values kept (the
// size of counts when every value stayed).
int QrPartitionRareValues(std::vector<uint32_t>& counts, uint32_t minCases, std::vector<int32_t>& map,
                          std::vector<int32_t>& order, const std::function<int32_t(int, uint32_t)>& leave);
