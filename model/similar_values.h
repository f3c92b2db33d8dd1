// Similar values of a categorical field: rare texts that are one edit (one inserted, missing or changed
// character, or two neighbours exchanged) away from a frequent value of the same field. The spelling
// report lists them as suspected typing errors.
//
// The search works in two steps. `CQrSimilarValues::Find` builds, once per field, a bitmap of the letter
// classes that occur in the frequent values at each text length; it lets most rare texts be refused without
// comparing them with any value. `CQrSimilarValues::IsSimilar` then tests one rare text: the bitmap decides
// which kinds of edit are possible at all, and the frequent values of the three neighbouring lengths are
// compared in code order. Each hit is kept as a group (frequent value, rare text, number of records, first
// three records and the later ones).
//
// Texts are UTF-8; lengths, letter classes and edits count characters (code points), never bytes.
//
// Threading: owned by one field; `Find` and `IsSimilar` change it and run on one thread at a time. The
// const operations may run concurrently once the search is done.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CQrValueNamePool;

// One group of similar values: the frequent value, and a rare text that resembles it with the records that
// hold that text.
struct CQlFieldSimilValue {
    uint16_t valueCode = 0;
    // The number of records that hold the rare text.
    uint32_t count = 0;
    std::string text;
    // The serial numbers of the first three records that hold the rare text; -1 where fewer were seen.
    std::array<int32_t, 3> records{-1, -1, -1};
    // The serial numbers of the records after the first three, in the order seen: a rare text of a large
    // table is held by many records, and the spelling findings list them all.
    std::vector<int32_t> laterRecords;
};
using CQlFieldSimilValuesArr = std::vector<CQlFieldSimilValue>;

// Which kinds of edit the letter classes of a rare text leave possible.
enum QrSimilarEdits : int {
    QrSimilarSameLengthAll = 1,     // every character's class occurs in frequent values of its length
    QrSimilarSameLengthButOne = 2,  // all but at most one of them do
    QrSimilarLonger = 4,            // the text may be a frequent value with one character inserted
    QrSimilarShorter = 8,           // the text may be a frequent value with one character missing
    QrSimilarSameLength = QrSimilarSameLengthAll | QrSimilarSameLengthButOne,
    QrSimilarAnyEdit = QrSimilarSameLength | QrSimilarLonger | QrSimilarShorter,
};

// Whether text t is one edit away from value v, for the edits that `edits` allows: one character of t
// inserted into v (t one longer), one character of v missing in t (t one shorter), or, at equal lengths,
// one changed character or two exchanged neighbours. Equal texts are not similar.
bool QrAreSimilarTexts(std::u32string_view t, std::u32string_view v, int edits);

// Letter classes by text length of the frequent values of a field: 41 rows of 30 bytes. Row k (0..39) is
// letter class k, column n (1..29) a text length, 29 standing for 29 or more; a byte is 1 when some
// frequent value of length n holds a character of class k. Row 40 marks, for lengths 3..29, that some
// frequent value has that length.
class CQrSimilarityBitmap {
public:
    static constexpr int Rows = 41;
    static constexpr int Columns = 30;
    static constexpr int LengthsRow = 40;
    static constexpr int LongestColumn = 29;

    void Clear() { m_bytes.fill(0); }
    // Marks the letter classes of a frequent value (its first 29 characters) at its length.
    void AddValue(std::u32string_view chars);
    // Fills the lengths row from the class rows.
    void MarkLengths();
    uint8_t Get(int row, int column) const { return m_bytes[static_cast<size_t>(row * Columns + column)]; }
    bool HasLength(int length) const { return Get(LengthsRow, length) != 0; }
    // The edits (QrSimilarEdits) that the classes of a text of 4 to 29 characters leave possible; 0 when
    // no frequent value has a neighbouring length or no edit is possible.
    int GetPossibleEdits(std::u32string_view chars) const;
    const std::array<uint8_t, Rows * Columns>& GetBytes() const { return m_bytes; }

private:
    // The number of characters whose class has no byte at the length column.
    int CountMissing(std::u32string_view chars, int column) const;

    std::array<uint8_t, Rows * Columns> m_bytes{};
};

// The similar-value search of one categorical field and the groups it found.
class CQrSimilarValues {
public:
    // Texts of 4 to 29 characters are tested.
    static constexpr int ShortestTested = 4;
    static constexpr int LongestTested = 29;

    // Forgets the bitmap, the candidate values and the groups.
    void Clear();
    // Empties the groups and learns the field's values: the bitmap of the values held by more than t
    // records. Answers 0, learning nothing, when no value is held by more than t records or when the values
    // cover all `records` records (no record holds a rare value); else 1.
    int Find(const CQrValueNamePool& pool, const std::vector<uint32_t>& counts, uint32_t t, uint64_t records);
    // Tests a rare text of a record: whether it is one edit away from a value held by more than t records.
    // On a hit the record is counted in the group of (first such value in code order, text). Answers 1 on a
    // hit, else 0.
    int IsSimilar(std::string_view text, uint32_t t, int32_t record);

    const CQlFieldSimilValuesArr& GetGroups() const { return m_groups; }
    const CQrSimilarityBitmap& GetBitmap() const { return m_bitmap; }

private:
    // The values of one text length n, in code order, with their characters side by side, indexed by the
    // hash of their first k and of their last k characters, k = (n - 1) / 2. One edit between a text and a
    // value of this length leaves one of those two ends unchanged: the edit spans one character of the
    // longer text or two neighbours of equal texts, and from n > 2k (n >= 2k for an insertion) no such span
    // reaches into both ends. So only the values that share an end with the text need comparing.
    struct LengthBucket {
        std::vector<uint16_t> codes;
        std::vector<uint32_t> counts;
        std::u32string chars;  // codes.size() texts of the bucket's length
        size_t keyLength = 0;  // k; 0 for an empty length
        // (hash of the first k characters, position), and of the last k characters, sorted.
        std::vector<std::pair<uint64_t, uint32_t>> heads;
        std::vector<std::pair<uint64_t, uint32_t>> tails;

        void BuildIndex(size_t length);
    };
    // The first code (in code order) of the bucket's values held by more than t records that is similar to
    // the text; -1 when none is.
    static int FirstSimilar(const LengthBucket& bucket, size_t length, std::u32string_view text, uint32_t t,
                            int edits);
    void AddToGroup(uint16_t code, std::string_view text, int32_t record);

    CQrSimilarityBitmap m_bitmap;
    // Buckets by text length; only lengths 3..29 can be one edit away from a tested text.
    std::array<LengthBucket, LongestTested + 1> m_buckets;
    CQlFieldSimilValuesArr m_groups;
    // Group position by code and text, so that a repeated rare text finds its group at once.
    std::unordered_map<std::string, size_t> m_groupIndex;
    std::u32string m_chars;  // the tested text's characters (room reused)
};
