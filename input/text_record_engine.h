// The record engine of a text data file: the mapped file with its record index, the decoding of a record
// from the file's encoding, the string replacement, splitting at delimiters outside the text qualifier or
// cutting at fixed character positions, the normalisation and check of numeric and date values with the
// reader's warnings and their log, and the column detection of a new definition.
//
// The definition dialog's preview draws from it and the text reader reads every record through it.
// Values come out as UTF-8. Record texts are only ever arguments of a message, never its format.
//
// Not thread-safe: one thread at a time (the reading worker, or the interface thread for the preview).
//
// The class's code lies by phase: text_record_engine.cpp (the record index, decoding, replacement and the
// warning log), text_dialect.cpp (delimiters, qualifier, the layout and the widths pass), text_header.cpp
// (the ignore prefix and the field-name record), text_kinds.cpp (character classes, the parse and the kind
// guess, the count of column values), text_conventions.cpp (regional symbols, number and date normalisation,
// the date check), text_value_split.cpp (a record's values); text_detect.cpp runs the detection passes on the
// reading workers, and text_detection.h holds what those passes share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/ascii_settings.h"
#include "input/text_mapped_file.h"

class CTextReaderUi;
struct CSketchKey;
namespace qrtext {
class CMarkedByteFinder;
}

// The regional symbols the value checks and the column detection use (the program's settings, never the
// C library's locale).
struct CTextRegional {
    char32_t decimal = U'.';
    char32_t thousands = U',';
    char32_t dateSeparator = U'/';

    // The program's regional settings (common/intl.h); a missing thousands separator gives 0 (none).
    static CTextRegional FromProgramSettings();
    // The same with the number characters a new file's definition was detected with, where it has them.
    static CTextRegional ForDefinition(const C_ASCII_File_Settings& settings);
};

// Builds a message from a string-table text: each "%s" and "%d" takes the next argument, "%%" gives "%".
// The arguments are inserted as they stand, so record text can never act as a format.
std::string FormatMessageText(const std::string& format, const std::vector<std::string>& args);

// Checks a special string and its replacement as the replacement dialog does after trimming both: 0 when
// they are acceptable, else the id of the message to show (64047 equal values, 64046 a longer replacement).
int CheckSpecialValues(const std::string& special, const std::string& replacement);
// The replacement padded with spaces to the special string's length (in characters).
std::string PadReplacement(const std::string& special, const std::string& replacement);

class CTextRecordEngine {
public:
    enum RecordMode { kRaw = 0, kDisplay = 1, kSplit = 2 };

    CTextRecordEngine(C_ASCII_File_Settings& settings, CTextReaderUi* ui = nullptr);
    // A splitting engine for one worker of a reading pass: it reads the records of `fileOf`'s file (which
    // must outlive it) through its own definition `settings` (a copy of the reader's), with the same
    // regional symbols and record limit, and keeps its warnings (TakeWarnings) instead of logging them, so
    // that the reading thread can log them in record order. Several may split records of one file at once.
    CTextRecordEngine(C_ASCII_File_Settings& settings, const CTextRecordEngine& fileOf);
    ~CTextRecordEngine();

    void SetRegional(const CTextRegional& r) { m_regional = r; }
    const CTextRegional& Regional() const { return m_regional; }
    void SetProcessorCount(unsigned n) { m_file.SetProcessorCount(n); }
    C_ASCII_File_Settings& Settings() { return m_settings; }
    C_ASCII_MappedFile& File() { return m_file; }
    const C_ASCII_MappedFile& File() const { return m_file; }

    // Maps and indexes the file with the definition's encoding and qualifier; the index of `like`, an
    // engine open over the same unchanged file with that encoding and qualifier, is copied, not built again.
    void OpenFile(const std::string& path, const CTextRecordEngine* like = nullptr);
    // Re-indexes after the qualifier changed.
    void Reindex() { m_file.BuildIndex(m_settings.m_cQualifier); }

    // Physical records of the file, and data records (physical ones not in the skipped list).
    uint32_t GetPhysicalRecordCount() const { return m_file.GetRecordCount(); }
    uint32_t GetDataRecordCount() const;
    // The physical number of a data record.
    uint64_t DataToPhysical(uint32_t dataNumber) const;

    // Record limit of a sample parse: records at or beyond it are not read (-1 for none).
    void SetRecordLimit(int64_t limit) { m_recordLimit = limit; }
    int64_t GetRecordLimit() const { return m_recordLimit; }

    // One record decoded to code points, ending in one line feed.
    bool DecodeRecord(uint64_t physical, std::u32string& out) const;
    // Mode 0 raw, 1 display, 2 split (the result is then in SplitResult()). See the class comment.
    bool GetRecord(uint64_t physical, std::u32string& out, RecordMode mode);
    // The values of a data record (one per imported column), or nullptr when the definition has no
    // columns or the record cannot be read.
    const std::vector<std::string>* GetRecordFields(uint32_t dataNumber);
    const std::vector<std::string>& SplitResult() const { return m_split; }
    // A worker's engine reads physical records [first, first + offsets.size() - 1) at the offsets given
    // (each record's start, then the end of the last) instead of asking the file's record index, which only
    // one thread may read; nullptr returns to the index.
    void UseRecordOffsets(uint64_t first, const std::vector<uint64_t>* offsets) {
        m_offsetsFirst = first;
        m_offsets = offsets;
    }
    // A worker's engine reads its next run of records, which ends before physical record `physical`, in
    // order from the offsets it was handed: its reads of the file stop at that record, not a whole piece
    // of 256 KB on (which the next run, read elsewhere, would throw away). A record outside the offsets
    // leaves the reads unbounded.
    void ReadAheadUntil(uint64_t physical) {
        const bool known =
            m_offsets && physical >= m_offsetsFirst && physical - m_offsetsFirst < m_offsets->size();
        m_readAhead.until = known ? (*m_offsets)[static_cast<size_t>(physical - m_offsetsFirst)] : 0;
    }
    // A reading pass is past physical record `physical`: the file's pages well before it are released.
    void ReleasePagesBefore(uint64_t physical);
    // The number of values a split gives (one per imported column).
    size_t GetSplitWidth() const { return m_split.size(); }
    // A worker's engine made for one pass, whose definition does not change while the pass runs (but for
    // its resume and stop positions and the counts of unrecognized values): the columns' parts the split
    // asks of every record are taken once, here, instead of for each record.
    void HoldColumnsForPass();

    // The splits (exposed for the preview and the tests).
    void SplitDelimited(const std::u32string& textWithNewline);
    void SplitFixed(const std::u32string& text, bool checkValues);
    // True when the columns are the ones the laid-out widths make (column detection of a delimited file).
    bool HasLaidOutColumns() const;
    std::u32string LayOutDelimited(const std::u32string& textWithNewline);
    // The same into `out` (its room reused).
    void LayOutDelimited(const std::u32string& textWithNewline, std::u32string& out);
    // A run of padding blanks left out of a laid-out record: `count` blanks belong before out[at].
    struct CSkippedBlanks {
        size_t at;
        uint64_t count;
    };
    // Blanks of a padding run that are kept when the rest of it is left out.
    static constexpr uint64_t kKeptPadding = 4;
    // The laid-out record with every padding run cut to kKeptPadding blanks, the runs cut listed in
    // `skipped` (the record's work then follows its own length, not the widths of the file's columns).
    void LayOutDelimited(const std::u32string& textWithNewline, std::u32string& out,
                         std::vector<CSkippedBlanks>* skipped);
    // The same for a record of ASCII bytes without its line feed, as GetRawRecord gives it.
    void LayOutDelimited(std::string_view asciiBytes, std::u32string& out,
                         std::vector<CSkippedBlanks>* skipped);
    // Normalises and checks one value of column `field` (in place) and stores it at `imported`.
    void StoreValue(C_ASCII_Field& field, int32_t imported, std::u32string& value, size_t columnIndex);
    // Rewrites a date as day, month and year digits; an invalid date is warned about. Answers the text.
    std::u32string NormalizeDate(const std::u32string& value, uint8_t kind);
    // The numeric normalisation alone (thousands separator, "$", "%", exponent, decimal symbol).
    std::u32string NormalizeNumber(const std::u32string& value) const;
    // The same two in place, reusing the buffers of the engine (the reading passes' path). The date answers
    // false for a value that is not a valid date (empty values are valid).
    bool NormalizeDateInPlace(std::u32string& value, uint8_t kind);
    void NormalizeNumberInPlace(std::u32string& value) const;

    // The warning log: on during the second reading pass; the first warning creates the file named by
    // the definition. FinishLog closes it and opens a written log in the viewer.
    void EnableLogging(bool on);
    void FinishLog();
    // The warnings a worker's engine kept since it was last asked, in the order they arose.
    void TakeWarnings(std::vector<std::string>& out) {
        out.swap(m_kept);
        m_kept.clear();
    }
    // Logs a warning a worker's engine kept, as if this engine had given it.
    void AddWarning(const std::string& text) { Warn(text); }
    // Number of warnings written since logging was enabled (also while no log file is set).
    uint64_t WarningCount() const { return m_warningCount; }
    // The last warnings (kept for the preview and the tests; at most 1000).
    const std::vector<std::string>& RecentWarnings() const { return m_recent; }

    // ---- column detection (new definitions) ----
    // Records a partial parse looks at: -1 for all, else about 40,000 bytes' worth, at least 8.
    int64_t GetSampleSize() const;
    void SetSampleLimit(bool on) { m_recordLimit = on ? GetSampleSize() : -1; }
    // Character class at position i of text: 0 digit, 1 number sign, 2 date separator, 3 text, 4 blank.
    int ClassifyChar(const std::u32string& text, size_t i) const;
    // The most columns a definition may have: a record of the temporary stores holds at most 65,535
    // fields of a kind, and a wider table could not be read anyway.
    static constexpr size_t kMaxColumns = 65535;
    // The widths and extra width of a delimited definition without columns. False when cancelled, or when a
    // record has more than kMaxColumns fields: the pass then stops at that record and LimitText() says so.
    bool ComputeColumnWidths();
    // Whether a complete widths pass also sketches the columns' values, from which the kind guess (Parse),
    // the date check (FindInvalidDates) and CountColumnValues then take what they would read from the
    // records (on by default; off, they read the records again, which the tests compare with).
    void SetColumnSketch(bool on) { m_sketchOn = on; }
    // The columns (by index) whose values CountColumnValues and FindInvalidDates will not be asked about
    // once the sketch finds text in them (the detection knows it from the start of the file): the sketch
    // then stops keeping their counts and dates, and those steps read the records if asked after all.
    void SetSketchTextColumns(std::vector<bool> columns) { m_sketchTextColumns = std::move(columns); }
    // Whether those steps can take the last widths pass's sketch: it was made for the definition as it
    // stands.
    bool HasColumnSketch() const { return CurrentSketch() != nullptr; }
    // Why the last width pass stopped short of its end (empty when it did not).
    const std::string& LimitText() const { return m_limitText; }
    // The records of the last width pass whose number of fields differs from the field-name record's
    // (physical record numbers, 0-based). All zero without a field-name record.
    struct CRaggedRecords {
        size_t headerFields = 0;  // fields of the field-name record
        uint64_t more = 0, fewer = 0;
        uint64_t firstMore = 0, firstFewer = 0;
        size_t mostFields = 0, fewestFields = 0;
    };
    const CRaggedRecords& RaggedRecords() const { return m_ragged; }
    // Reads every data record and answers the date columns holding values that are no valid dates (31
    // February, a month 13): the column, how many such values, and the first record holding one
    // (physical, 0-based). The warning counts of the columns are cleared afterwards.
    struct CInvalidDates {
        size_t column = 0;
        uint64_t count = 0;
        uint64_t firstRecord = 0;
    };
    std::vector<CInvalidDates> FindInvalidDates();
    // Reads every data record and tells what the given columns hold: values that are numbers with the
    // engine's decimal and thousands characters, missing-value markers by their text, and other texts with
    // the first of them and its record (physical, 0-based; UINT64_MAX when there is none). Empty values
    // count nowhere. The columns' kinds decide nothing: each value is looked at as the file has it.
    struct CColumnValues {
        size_t column = 0;
        uint64_t numbers = 0;
        uint64_t texts = 0;
        std::vector<std::pair<std::string, uint64_t>> markers;
        std::string firstText;
        uint64_t firstTextRecord = UINT64_MAX;
    };
    std::vector<CColumnValues> CountColumnValues(const std::vector<size_t>& columns);
    void MakeDelimitedColumns();
    // Marks the records that begin with the ignore prefix as skipped. False when cancelled.
    bool ApplyIgnorePrefix();
    // Finds the columns (new definitions) and guesses every column's kind: 1 done (also after a cancel,
    // which leaves no columns), 0 failure (a laid-out record longer than the working arrays, no memory).
    int Parse();
    void SetFieldNameRecord(bool on);
    // The width the delimited layout gives a record: width sum + extra width, or the longest record.
    uint64_t LaidOutWidth() const;

private:
    // The definition's delimiters as a quick test: a table for the ASCII range, the slots for the rest.
    struct CDelimiterSet {
        std::u32string slots;
        bool ascii[128] = {};
        bool Is(char32_t c) const {
            if (c < 128) return ascii[c];
            if (c == 0x00AD) return false;
            for (char32_t d : slots)
                if (d == c) return true;
            return false;
        }
    };
    const CDelimiterSet& Delimiters();
    // The delimiters and the qualifier as a finder for records of ASCII bytes (made again when they change).
    const qrtext::CMarkedByteFinder& ByteStops();
    template <class Char, class FindStop, class FindQualifier>
    void LayOutChars(const Char* text, size_t end, size_t sizeHint, std::u32string& out,
                     std::vector<CSkippedBlanks>* skipped, FindStop findStop, FindQualifier findQualifier);
    // The special string and its replacement as code points, converted again only when the definition's
    // texts changed.
    struct CReplacement {
        std::string special, replacement;  // the definition's texts they were made from
        std::u32string specialChars, replacementChars;
    };
    const CReplacement& Replacement() const;
    // The bytes of record `physical` into m_rawBuffer (false when it cannot be read).
    bool ReadRecordBytes(uint64_t physical) const;
    // The bytes in m_rawBuffer, record `physical`'s, decoded to code points (DecodeRecord).
    void DecodeRawBuffer(uint64_t physical, std::u32string& out) const;
    // True when a record of bytes below 128 reads as those bytes as they stand: the file's encoding maps
    // them to themselves and no special string is replaced.
    bool AsciiBytesAreText() const;
    // The record GetRecord(physical, text, kRaw) gives; when the caller takes `bytes` and AsciiRecordBytes
    // has the record, its characters come as `bytes` instead, without the line feed, which stay valid until
    // the next record is read, and `text` is left empty. A record not read leaves both empty and answers
    // false.
    bool GetRawRecord(uint64_t physical, std::u32string& text, std::string_view& bytes, bool takesBytes);
    void Warn(const std::string& text);
    // A detection pass over the physical records [0, end) on the reading workers (`workers` of them; 0
    // for all): this engine takes the records' offsets from the index a block at a time, and
    // engines made from it (reading this engine's file and definition, which the pass only reads) work
    // runs of the block: work(engine, worker, first, last) for records [first, last), where `worker`
    // numbers the engine (0 to the worker count - 1), so that each worker gathers its results apart. The
    // warnings of the runs are given in record order. `step(r)` is asked before record r and at the end
    // (r = end); false (a cancel) ends the pass at once and answers false.
    using DetectionWork =
        std::function<void(CTextRecordEngine& engine, unsigned worker, uint64_t first, uint64_t last)>;
    // `settingsOf` (one per worker, when given) are the definitions the workers' engines read instead of
    // this engine's (for passes whose splits count into the definition).
    bool RunDetectionPass(uint64_t end, unsigned workers, const std::function<bool(uint64_t)>& step,
                          const DetectionWork& work,
                          const std::vector<std::unique_ptr<C_ASCII_File_Settings>>* settingsOf = nullptr);
    // The workers a detection pass over the file's records [0, end) uses: fewer on a small file, where
    // starting them would cost more than they save.
    unsigned DetectionWorkers(uint64_t end) const;
    // The widths pass (ComputeColumnWidths): what one worker finds, and the scan of a record.
    struct CWidthPart;
    struct CWidthScan;
    // Widens `part` by physical records [first, last) (`header`: the field-name record, or -1).
    void MeasureRecords(CWidthPart& part, CWidthScan scan, uint64_t first, uint64_t last, int64_t header);
    // Takes into `part` what MeasureRecords found of record r (`length` characters; its scan in `scan`),
    // with the entry of the field count met last.
    static void Measured(CWidthPart& part, const CWidthScan& scan, uint64_t r, size_t length, int64_t header,
                         size_t& lastFields, std::pair<uint64_t, uint64_t>*& lastSeen);
    // Sets the widths, the extra width and the ragged records from the workers' parts.
    void TakeWidthParts(const std::vector<CWidthPart>& parts);
    // The parse's kind guess (Parse): the tables one worker fills (text_kinds.cpp).
    struct CPositionClasses;
    // The width of the tables: the longest a laid-out record of the file can be.
    uint64_t ParsedRecordWidth() const;
    // Fills `part` from physical records [first, last), laid out as the columns have them; stops at a
    // laid-out record longer than L (part.tooLong).
    void ClassifyRecords(CPositionClasses& part, const uint8_t* quickClass, uint64_t first, uint64_t last,
                         uint64_t L);
    // Marks the classes of the laid-out record in part.text (its padding runs left out in part.skipped).
    void ClassifyLaidOutRecord(CPositionClasses& part, const uint8_t* quickClass);
    // Reads records [0, end) on the workers, one part each, and gathers the parts into parts[0]: 1 done,
    // 0 a laid-out record longer than L, -1 cancelled.
    // With `only` (ascending), just those of the records are read.
    int GatherPositionClasses(std::vector<CPositionClasses>& parts, uint64_t end, uint64_t L,
                              const std::vector<uint64_t>* only = nullptr);
    // The columns of a file of fixed widths: runs of positions between positions that held blanks only.
    void FindFixedColumns(const CPositionClasses& all, uint64_t L);
    // Sets the kind of column `f` by the classes seen in its positions (left as it is when they tell none).
    void GuessColumnKind(C_ASCII_Field& f, const CPositionClasses& all, uint64_t L);
    // What a complete widths pass also finds, column by column, for the kind guess, the date check and the
    // count of column values that follow it, so that they need not read the records again
    // (text_detection.h): the classes of each column's values relative to the column's first character, the
    // shortest and longest value padded, the values that are no valid dates in either order of day and
    // month, and the numbers, texts and missing-value markers. Records it cannot take (decoded text, a line
    // break inside quotes) are listed for the usual reading. Kept with the definition it was made for.
    struct CColumnSketch;
    struct CRecordSketch;
    std::shared_ptr<CRecordSketch> m_sketch;
    bool m_sketchOn = true;
    std::vector<bool> m_sketchTextColumns;
    // The definition as the sketch records it, and the sketch of the last widths pass when it was made for
    // the definition as it stands (else nullptr).
    CSketchKey SketchKey() const;
    const CRecordSketch* CurrentSketch() const;
    // Whether the kind guess can take its classes from the sketch.
    bool SketchCanClassify() const;
    // Marks the sketch's classes in `all` (made for width L) at the laid-out positions; false when the
    // sketch does not fit the layout.
    bool PlaceSketch(CPositionClasses& all, uint64_t L) const;
    // Fills parts[0] (the parts made for width L) from the sketch and the records it could not take, which
    // the parts' workers read (a parse of the records [0, end)): as GatherPositionClasses, and -2 when the
    // sketch does not fit the layout.
    int ClassesFromSketch(std::vector<CPositionClasses>& parts, uint64_t end, uint64_t L);
    // The sketch FindInvalidDates can take the values of the records it took from, for the date columns
    // `dates` (nullptr when there is none).
    const CRecordSketch* DateSketch(const std::vector<size_t>& dates) const;
    // CountColumnValues's findings from the sketch; false when the sketch cannot tell them.
    bool ColumnValuesFromSketch(const std::vector<size_t>& columns, std::vector<CColumnValues>& found) const;
    // Reads the data records (with `only`, ascending, just those of them) and adds to count[i] the values
    // of column dates[i] that are no dates, and lowers first[i] to the first record holding one.
    void ReadInvalidDates(const std::vector<size_t>& dates, const std::vector<uint64_t>* only,
                          std::vector<uint64_t>& count, std::vector<uint64_t>& first);
    // The split, the checks and the normalisations of the values on code points (char32_t) or on the bytes
    // of a record of ASCII characters only (char), each of which is its own code point: the two give the
    // same values, warnings and stop positions.
    template <typename Char>
    void SplitDelimitedText(std::basic_string_view<Char> textWithNewline, std::basic_string<Char>& value);
    template <typename Char>
    void StoreColumn(size_t column, int32_t& imported, std::basic_string<Char>& value);
    template <typename Char>
    void StoreValueText(C_ASCII_Field& field, int32_t imported, std::basic_string<Char>& value);
    template <typename Char>
    bool NormalizeDateText(std::basic_string<Char>& value, uint8_t kind);
    template <typename Char>
    void NormalizeNumberText(std::basic_string<Char>& value) const;
    // Whether every thousands separator inside the value parts groups of three digits.
    template <typename Char>
    bool ThousandsPartGroups(const std::basic_string<Char>& value) const;
    std::u32string& DateBuffer(char32_t) { return m_dateBuffer; }
    std::string& DateBuffer(char) { return m_dateBytes; }
    // The bytes of record `physical` just read (m_rawBuffer), without a leading byte-order mark and with
    // their line feed, when they are its characters: AsciiBytesAreText and every byte below 128. Empty
    // otherwise.
    std::string_view AsciiRecordBytes(uint64_t physical) const;
    void ApplyReplacement(std::u32string& text, bool repeat) const;
    std::string RecordNumberText() const { return std::to_string(m_currentRecord); }

    C_ASCII_File_Settings& m_settings;
    CTextReaderUi* m_ui;
    C_ASCII_MappedFile m_file;
    // The file records are read from: m_file, or the file of the engine a worker's engine was made from.
    const C_ASCII_MappedFile* m_source = &m_file;
    const std::vector<uint64_t>* m_offsets = nullptr;  // see UseRecordOffsets
    uint64_t m_offsetsFirst = 0;
    bool m_keepWarnings = false;  // a worker's engine: warnings go to m_kept
    std::vector<std::string> m_kept;
    CTextRegional m_regional;
    std::vector<std::string> m_split;
    int64_t m_recordLimit = -1;
    uint32_t m_currentRecord = 0;
    uint64_t m_releasedUpTo = 0;
    // Buffers kept between records so that reading allocates nothing per record once warmed up.
    mutable std::string m_rawBuffer;
    mutable C_ASCII_MappedFile::CReadAhead m_readAhead;  // a worker's engine: the bytes of its run
    std::u32string m_textBuffer;
    std::u32string m_valueBuffer;
    std::u32string m_dateBuffer;
    std::string m_valueBytes;  // the value and date buffers of the split of an ASCII record's bytes
    std::string m_dateBytes;
    // The ASCII characters the number normalisation changes, for the regional symbols they were made for.
    struct CNumberMarks {
        char32_t thousands = 0xFFFFFFFF, decimal = 0xFFFFFFFF;
        bool ascii[128] = {};
    };
    mutable CNumberMarks m_numberMarks;
    // An encoding, and whether AsciiBytesAreText holds for it.
    mutable std::pair<int, bool> m_asciiCodePage{-1, false};
    std::u32string m_layoutBuffer;
    CDelimiterSet m_delimiters;
    std::unique_ptr<qrtext::CMarkedByteFinder> m_byteStops;
    std::u32string m_byteStopsSlots;
    char32_t m_byteStopsQualifier = 0;
    mutable CReplacement m_replacement;
    // The columns as HoldColumnsForPass took them: each one's field, whether it is imported and whether the
    // split keeps its value.
    struct CHeldColumn {
        C_ASCII_Field* field;
        bool imported, kept;
    };
    std::vector<CHeldColumn> m_heldColumns;
    bool m_holdsColumns = false;
    bool m_heldLaidOut = false;  // HasLaidOutColumns of the held definition
    bool m_heldStops = false;    // the delimiters and the byte finder were taken for the held definition
    // Whether the split keeps the value of `column` (its field is imported and read).
    bool KeepsColumn(size_t column);
    // Per-record "already warned" flags: extra fields, missing fields, unrecognized number.
    bool m_warnedExtra = false, m_warnedMissing = false, m_warnedNumber = false;

    bool m_logging = false;
    bool m_logFailed = false;
    bool m_logWritten = false;
    std::ofstream m_log;
    std::string m_logPath;
    uint64_t m_warningCount = 0;
    bool m_warnMissingColumns = false;  // the split warns of a record with fewer fields than columns
    std::string m_limitText;
    CRaggedRecords m_ragged;
    std::vector<std::string> m_recent;
};
