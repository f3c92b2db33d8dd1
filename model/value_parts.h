// Value parts of a categorical field: the "starts with" prefixes that code every value that is not in the
// field's dictionary (code 16000 + row), and the coarser groups of those prefixes (levels) on which the
// part conditions work.
//
// Prefixes count characters (code points) and are padded with blanks to the prefix length. At most 100
// rows of at most 5 characters; levels 1 .. L-1 group the rows that share their first d characters.
//
// Threading: filled by one thread; afterwards its const operations may be called concurrently.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;

class CQrQualParts {
public:
    static constexpr int InitialLength = 5;
    // The most distinct prefixes kept at each prefix length 1 .. 5.
    static int PrefixLimit(int length);

    CQrQualParts();

    // First pass: learns the prefix of a non-empty value. False only when memory runs out.
    bool AddPrefix(std::string_view text);
    // End of the first pass: fixes the prefix length and the prefix table. False on failure.
    bool EndPrefixes();
    // The row of the text's prefix, adding n records to it; 0 when there is no matching row.
    int FindPart(std::string_view text, uint32_t n);
    // The row of the text's prefix without counting; -1 when none.
    int FindRow(std::string_view text) const;
    // Rebuilds the value-to-part table from the value texts and counts (each value's records are added to
    // its row), then the levels. False when the levels cannot be built.
    bool RebuildParts(const std::vector<std::string>& texts, const std::vector<uint32_t>& counts);
    bool BuildLevels();
    // No parts (prefix length 0).
    void MakeEmpty();

    // The first value code whose prefix is the row (or the one row of a group below level L); -1 when none.
    int GetSingleValueOfPart(int part, int level) const;
    bool SplitsFurther(int group, int level) const;
    int FindGroupOfRow(int level, int row) const;
    uint32_t FindFirstPartWithCount(uint32_t t, int& level, int& index) const;

    // Document piece: the prefix table (length, longest, rows) and then the part counts.
    void SaveTable(CArchive& ar) const;
    void SaveCounts(CArchive& ar) const;
    void LoadTable(CArchive& ar);
    void LoadCounts(CArchive& ar);

    int GetPrefixLength() const { return m_nLength; }
    int GetLongest() const { return m_nLongest; }
    bool ConstructionFailed() const { return m_bFailed; }
    int GetRowCount() const { return static_cast<int>(m_arrTable.size()); }
    const std::string& GetRow(int row) const { return m_arrTable[static_cast<size_t>(row)]; }
    uint32_t GetPartCount(int row) const { return m_arrCounts[static_cast<size_t>(row)]; }
    const std::vector<uint32_t>& GetPartCounts() const { return m_arrCounts; }
    // The row of a value code's prefix (255 for code 0 and for codes without a row).
    int GetPartOfValue(int code) const {
        return code >= 0 && static_cast<size_t>(code) < m_arrValueParts.size()
                   ? m_arrValueParts[static_cast<size_t>(code)]
                   : 255;
    }
    const std::vector<uint8_t>& GetValueParts() const { return m_arrValueParts; }
    // Groups of level d (1 .. L-1): their number, and the first row of group g (g == count gives the rows).
    int GetLevelSize(int level) const;
    int GetGroupStart(int level, int group) const;
    // The first row of a part at a level (level L: the row itself).
    int GetFirstRow(int level, int part) const;
    // The number of parts at a level (level L: the rows).
    int GetPartsAtLevel(int level) const;
    // The records of a part at a level (level L: the row's count; coarser: the sum of its rows).
    uint32_t GetLevelPartCount(int level, int part) const;

private:
    std::string MakePrefix(std::string_view text, int length) const;
    void SortCutAndUnique(int length);
    bool ShrinkPrefixes();
    bool ShortenPrefixes();

    int32_t m_nLength = InitialLength;
    int32_t m_nLongest = 0;
    std::unique_ptr<std::vector<std::string>> m_pList;  // first pass only
    // First pass: texts whose prefix was found listed, in a slot chosen by their bytes, with the prefix
    // length then and their length in characters. The list only grows while the length stays, so such a
    // text's prefix is still listed while the length is the same.
    struct CListedText {
        std::string text;
        int32_t length = 0;      // the prefix length it was found at (0: the slot holds no text)
        int32_t characters = 0;  // the text's length in characters
    };
    static constexpr size_t ListedSlots = 64;
    std::vector<CListedText> m_arrListed;
    std::vector<std::string> m_arrTable;  // sorted rows of m_nLength characters
    std::vector<uint32_t> m_arrCounts;
    std::vector<uint8_t> m_arrValueParts;
    bool m_bFailed = false;
    std::vector<std::vector<int32_t>> m_arrLevels;  // level d-1: group starts, then the row count
};
