// The definition of one text data file: delimited or fixed-width records, delimiters and text qualifier,
// encoding, the columns with names, kinds and character positions, the records to skip (ignored lines and
// the field-name record), the string replacement, the warning log and the file's time stamp when it was
// last defined. The analysis context owns one per text source and keeps it in the document file; the text
// reader reads through it; the definition dialog and its preview edit it. A few working members are set
// by the reader for one reading pass and are not saved.
//
// Positions count characters (code points), never bytes. Not thread-safe: one thread at a time.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/archive.h"
#include "common/object.h"

class CTextReaderUi;

// Column kinds of a text-file definition.
enum QrAsciiKind : uint8_t {
    kAsciiUndecided = 0,
    kAsciiCategorical = 1,  // "Qua&lity"
    kAsciiNumeric = 2,      // "Qua&ntity"
    kAsciiDateDMY = 3,      // "D-M-Y"
    kAsciiDateMDY = 4,      // "M-D-Y"
    kAsciiNotImported = 5,  // "Do Not &Import Column"
};

// The text encodings of a definition.
enum QrAsciiEncoding : uint32_t {
    kEncodingOem = 0,    // "DOS (OEM)"
    kEncodingAnsi = 1,   // "Windows (ANSI)"
    kEncodingUtf16 = 2,  // "Windows (Unicode)", UTF-16 little-endian
    kEncodingUtf8 = 3,   // "Windows (UTF-8)"
};

// One column of a text-file definition. Serializable (schema 1).
class C_ASCII_Field : public CObject {
    QR_DECLARE_SERIAL(C_ASCII_Field)
public:
    C_ASCII_Field() = default;
    C_ASCII_Field(const C_ASCII_Field&) = default;
    C_ASCII_Field& operator=(const C_ASCII_Field&) = default;

    int32_t m_nAnalysisIndex = -1;  // not saved: index of its analysis field in the pass, -1 when not read
    uint32_t m_nUnrecognized = 0;   // not saved: values of a quantitative column that were not numbers (of a
                                    // date column: not valid dates)
    uint32_t m_nStart = 0;          // first character position
    uint32_t m_nEnd = 0;            // last character position
    uint8_t m_nKind = kAsciiUndecided;
    std::string m_strName;
    uint32_t m_nSplitMark = 0;  // 1 on a column made by splitting another with a separator

    // The kind as the reader chooses the field creator: 3 and 4 (dates) both give 6.
    int GetKind() const { return (m_nKind == kAsciiDateDMY || m_nKind == kAsciiDateMDY) ? 6 : m_nKind; }
    bool IsImported() const { return m_nKind != kAsciiUndecided && m_nKind != kAsciiNotImported; }
    // Assigns the text trimmed of spaces, then without one leading and one trailing quotation mark.
    void SetName(const std::string& text);
    void Clamp() {
        if (m_nStart > m_nEnd) m_nStart = m_nEnd;
    }

    // The column's piece: split mark, kind, start (clamped to the end), end, name.
    void Serialize(CArchive& ar) override;
};

// Serializable (schema 1); `ar >> pSettings` reads one from a document through its run-time class.
class C_ASCII_File_Settings : public CObject {
    QR_DECLARE_SERIAL(C_ASCII_File_Settings)
public:
    C_ASCII_File_Settings();
    C_ASCII_File_Settings(const C_ASCII_File_Settings& other);
    C_ASCII_File_Settings& operator=(const C_ASCII_File_Settings& other);
    ~C_ASCII_File_Settings() override;

    // Copies every member except the read-all-columns flag, with copies of the columns.
    void Assign(const C_ASCII_File_Settings& other);

    // --- columns ---
    size_t GetFieldCount() const { return m_fields.size(); }
    // The column at index, its start first lowered to its end.
    C_ASCII_Field& GetField(size_t index);
    const C_ASCII_Field& GetField(size_t index) const;
    C_ASCII_Field* FindField(const std::string& name);
    bool HasNameBefore(const std::string& name, size_t count) const;
    C_ASCII_Field& AddField(uint32_t start, uint32_t end, uint8_t kind = kAsciiUndecided,
                            const std::string& name = {});
    void InsertField(size_t index, const C_ASCII_Field& field);
    void RemoveField(size_t index);
    void ClearFields() { m_fields.clear(); }
    void SetDefaultNames();
    // Clamps every column and counts the imported ones (kind neither 0 nor 5).
    uint32_t CountImportedFields();
    // The imported columns read as numbers or dates, whose values that are none the split counts
    // (m_nUnrecognized): each column's index with its place among the imported values.
    std::vector<std::pair<size_t, size_t>> GetCheckedColumns() const;

    // Column edges as the preview moves them (character positions).
    bool SplitColumn(size_t index, uint32_t position);
    bool RemoveEdge(uint32_t start, bool testOnly);
    bool MoveEdge(uint32_t start, uint32_t position);
    size_t FindColumnAt(uint32_t position) const;

    // --- delimiters ---
    bool IsDelimited() const { return (m_nFlags & 1) != 0; }
    void SetDelimited(bool on) { m_nFlags = on ? (m_nFlags | 1u) : (m_nFlags & ~1u); }
    bool ConsecutiveAsOne() const { return (m_nFlags & 2) != 0; }
    void SetConsecutiveAsOne(bool on) { m_nFlags = on ? (m_nFlags | 2u) : (m_nFlags & ~2u); }
    // Five slots: comma, semicolon, space, tab, other; kDelimiterOff marks an unused slot.
    void ResetDelimiters();
    // Delimited by `delimiter` alone, in its slot (every other slot off), with the quotation mark as the
    // text qualifier. A slot past the five throws std::out_of_range.
    void SetSingleDelimiter(char32_t delimiter, size_t slot);
    bool IsDelimiter(char32_t c) const {
        if (c == 0x00AD) return false;
        for (char32_t d : m_strDelimiters)
            if (d == c) return true;
        return false;
    }

    // --- skipped records ---
    void AddSkippedRecord(uint32_t number);
    void RemoveSkippedRecord(uint32_t number);
    bool IsSkippedRecord(uint32_t number, bool isHeader) const;
    // Index of the last entry not larger than number, -1 when number is smaller than the first.
    int64_t FindSkipped(uint32_t number) const;
    const std::vector<uint32_t>& SkippedRecords() const { return m_skipped; }
    // -1 when there is no field-name record.
    int64_t GetHeaderRecord() const { return static_cast<int64_t>(m_nHeaderRecord) - 1; }
    void SetHeaderRecord(int64_t n) { m_nHeaderRecord = static_cast<uint32_t>(n + 1); }

    // --- warnings ---
    void ResetWarningCounts();
    void ClearWarningCount(size_t index);
    // Shows the warnings dialog when any column counted unrecognized values: 1 "Change &Settings",
    // 0 "&Continue" (also when no count is set, without showing anything).
    int ShowWarnings(CTextReaderUi& ui) const;

    // True for an empty text or spaces only; else after leading spaces the first character must be a
    // digit, space, "+", "-" or "." and every later one a digit, space, "," or ".".
    static bool IsNumericText(const std::string& text);

    // The sum of the column widths + 10, the size base of the preview and the record buffers.
    uint64_t GetWidthSum() const;
    // The widest a column is laid out, and the most characters a fixed-width column's edge lies from the
    // record's start: the longest record read (4 MB) and the 3 characters a detected width adds. A loaded
    // definition beyond these is damaged.
    static constexpr uint64_t kMaxColumnWidth = (uint64_t{4} << 20) + 3;
    // Whether the laid-out widths fit a file of `fileBytes` bytes: a detected column is at most its longest
    // value and 3 wide, so all of them together hold no more than the file and 3 for each column (a file
    // changed since the definition was made may not fit it).
    bool WidthsFit(uint64_t fileBytes) const;

    // --- time stamp ---
    // The stamp of a definition that was never compared with its file (19 March 1983, 22:15:00 local).
    static int64_t NeverComparedStamp();
    // True when the stamp lies within 14 hours of that mark (a document moved across time zones).
    bool IsNeverCompared() const;

    // --- document piece ---
    // Writes the definition, or replaces it with the one read (a malformed piece throws
    // CArchiveException and leaves this definition as it was).
    void Serialize(CArchive& ar) override;

    // Saved members.
    int64_t m_Time;         // modification time of the data file, seconds since 1970 UTC
    uint32_t m_nFlags = 0;  // bit 0 delimited, bit 1 consecutive delimiters as one
    uint32_t m_nEncoding = kEncodingAnsi;
    std::u32string m_strDelimiters;  // exactly five slots
    char32_t m_cQualifier = 0;       // 0 for none
    std::string m_strLogFile;
    std::string m_strSpecial;      // found in every record ...
    std::string m_strReplacement;  // ... and replaced by this (never longer)
    uint32_t m_bCompleteParse = 1;
    uint32_t m_nHeaderRecord = 0;    // 0 none, else the field-name record's physical number + 1
    std::vector<uint32_t> m_widths;  // laid-out width of each column of a delimited definition
    int32_t m_nExtraWidth = 0;

    // Working members (not saved).
    uint32_t m_nOpenAction = 0;  // 0 nothing, 1 clear and re-parse the columns, 2 keep them
    std::string m_strIgnorePrefix;
    uint32_t m_bReadAllColumns = 1;
    uint32_t m_nImported = 0;
    uint32_t m_nResumeColumn = 0;
    int32_t m_nResumeImported = -1;
    int32_t m_nStopImported = 0;
    uint32_t m_nResumePosition = 0;
    uint32_t m_nStopPosition = 0;
    uint32_t m_nFirstColumn = 0;
    int32_t m_nLastColumn = -1;
    // True when the log path came from a loaded document: the user is asked before the log is written.
    bool m_bLogPathFromDocument = false;
    // The decimal and thousands characters a new file's numbers are written with, when the definition was
    // detected with them instead of the regional settings' (empty decimal: the regional settings stand; an
    // empty thousands text: no grouping). The reader reads with them and the analysis context takes them
    // into its number settings once the file is open.
    std::string m_strFileDecimal;
    std::string m_strFileThousands;

private:
    std::vector<C_ASCII_Field> m_fields;
    std::vector<uint32_t> m_skipped;  // sorted physical record numbers
};

// A new definition of a delimited text file: `delimiter` alone in its slot (comma 0, semicolon 1, space 2,
// tab 3, other 4), the quotation mark as the text qualifier, the encoding, and with consecutiveAsOne a run
// of delimiters taken as one. Its columns are found when the file is opened.
std::unique_ptr<C_ASCII_File_Settings> QrNewDelimitedDefinition(char32_t delimiter, size_t slot,
                                                                uint32_t encoding,
                                                                bool consecutiveAsOne = false);
