// A dBase table file (".dbf") read as the source of an analysis: the header and field descriptors, the
// column-position table, fixed-length records with their deletion mark, the value texts of the field
// types C, D, F, N and L, and the bookkeeping of deleted records that lets the record browser find the
// n-th record that is not deleted.
//
// The header is checked before it is used: a record length of 0, a header too short for its backlink,
// descriptors that reach past the record or past the end of the file, or a missing terminator refuse the
// file (Open answers false and Refusal() says why); nothing is divided by zero or read past a buffer.
// Texts are decoded to UTF-8 from the file's code page: the one a ".cpg" file beside the table names, else
// the one the header's language-driver byte (byte 29) stands for, else UTF-8 when every text of the file is
// valid UTF-8, else Windows-1252.
//
// One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Turns the text bytes of a dBase file into UTF-8 for one code page. Immutable once made.
class CQrDbfTextDecoder {
public:
    // UTF-8 (invalid sequences become U+FFFD), or the code page of an iconv name ("CP850", "CP1251",
    // "CP932", ...); null when iconv does not know the name.
    static std::shared_ptr<const CQrDbfTextDecoder> Utf8();
    static std::shared_ptr<const CQrDbfTextDecoder> Named(const std::string& iconvName);

    std::string Decode(std::string_view bytes) const;
    // "UTF-8" or the iconv name.
    const std::string& Name() const { return m_name; }

    struct Private;
    CQrDbfTextDecoder(std::string name, std::shared_ptr<const Private> single, bool multiByte);

private:
    std::string m_name;
    std::shared_ptr<const Private> m_single;  // the table of a single-byte code page
    bool m_multiByte = false;                 // decoded by iconv text by text
};

// The iconv name of the code page of a language-driver byte; empty for 0 and unknown bytes.
std::string QrDbaseCodePageOfDriver(uint8_t driver);
// The iconv name of the code page a ".cpg" file names ("UTF-8", "1252", "CP1251", "88591", ...); empty
// when the text names none that is known.
std::string QrDbaseCodePageOfCpg(const std::string& text);

// One column of the position table: a descriptor whose type makes a column.
struct CQrDbfColumn {
    uint16_t descriptor = 0;  // number of the field descriptor
    uint16_t length = 0;      // field length in bytes
    uint16_t offset = 0;      // offset of the field in the record (the first field starts at 1)
    char type = 'C';          // C, D, F, N or L
    int16_t sqlType = 1;      // the column's SQL type: C 1, D 9, F/N 8, L -7
    std::string name;         // at most 10 characters
    // The code page of the column's texts; null: Windows-1252.
    std::shared_ptr<const CQrDbfTextDecoder> decoder;
};

// The header of the table and its column-position table.
class CQrFileHeader {
public:
    virtual ~CQrFileHeader() = default;
    uint16_t m_nFields = 0;  // columns made
    uint16_t m_nRecordLength = 0;
    uint16_t m_nHeaderLength = 0;
    uint8_t m_nVersion = 0;
    uint32_t m_nAnnouncedRecords = 0;  // the record count the header gives (bytes 4-7)
    uint8_t m_nLanguageDriver = 0;     // byte 29
    std::string m_strCodePage;         // the code page the texts are decoded from ("UTF-8", "CP1252", ...)
    std::vector<CQrDbfColumn> m_columns;
};

class CQrDbaseTable {
public:
    enum Refusal {
        kNone = 0,
        kShortHeader,       // fewer than 32 header bytes
        kZeroRecordLength,  // record length 0
        kBadHeaderLength,   // header length below 32 (+ 264 with a backlink)
        kShortDescriptors,  // descriptors (or the terminator) reach past the end of the file
        kFieldPastRecord,   // a field reaches past the record length
        kNoTerminator,      // the byte after the last descriptor is not 0x0D
    };

    CQrDbaseTable() = default;
    ~CQrDbaseTable();
    CQrDbaseTable(const CQrDbaseTable&) = delete;
    CQrDbaseTable& operator=(const CQrDbaseTable&) = delete;

    // Opens the file read-only and reads its header. A file that cannot be opened throws CFileException
    // (cause from the system error); a malformed header answers false with Refusal() set.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    Refusal GetRefusal() const { return m_refusal; }

    const CQrFileHeader& Header() const { return m_header; }
    // (file length − header length) ÷ record length: every record of the file, deleted ones included.
    uint32_t GetFileRecordCount() const;
    // The records the file should hold but does not: the header announces more than the file length
    // holds, or the file ends inside a record (the end-of-file mark 0x1A after the last record aside).
    // Answers the number of records expected (the larger of the header's count and the complete records
    // plus the partial one); 0 when the file is whole.
    uint32_t GetExpectedRecordCountWhenCut() const;
    // Reads file record `index` (0-based) whole into rec; false when the file ends before it is complete.
    bool ReadFileRecord(uint32_t index, std::string& rec) const;
    // File records [first, first + n) one after the other into `bytes` (one read); false when the file
    // ends before the last of them.
    bool ReadFileRecords(uint32_t first, uint32_t n, std::string& bytes) const;

    static bool IsDeletedRecord(std::string_view rec) { return !rec.empty() && rec[0] == '*'; }
    // Value texts of one column of a record.
    static std::string GetCharText(std::string_view rec, const CQrDbfColumn& c);
    static std::string GetNumberText(std::string_view rec, const CQrDbfColumn& c);
    // YYYYMMDD gives DDMMYYYY (four-digit years), blanks trimmed; a blank date gives an empty text.
    static std::string GetDateText(std::string_view rec, const CQrDbfColumn& c);
    // "Yes" for Y, T, TRUE, ON, YES or 1 (any case), else "No".
    static std::string GetLogicalText(std::string_view text);
    // The text of a column as the reading passes hand it on (the logical conversion applied).
    static std::string GetColumnText(std::string_view rec, const CQrDbfColumn& c);

    // Counts the deleted records as the second reading pass does: the records that are not deleted, the
    // deleted count and the first and last deleted record numbers (1-based over the whole file).
    // False when a record cannot be read whole.
    bool CountDeletedRecords();
    uint32_t RecordCount() const { return m_nRecordCount; }  // not deleted, after CountDeletedRecords
    uint32_t DeletedCount() const { return m_nDeleted; }
    uint32_t FirstDeleted() const { return m_nFirstDeleted; }
    uint32_t LastDeleted() const { return m_nLastDeleted; }
    // Sets the bookkeeping as a second reading pass counted it.
    void SetDeletedBookkeeping(uint32_t records, uint32_t deleted, uint32_t firstDeleted,
                               uint32_t lastDeleted) {
        m_nRecordCount = records;
        m_nDeleted = deleted;
        m_nFirstDeleted = firstDeleted;
        m_nLastDeleted = lastDeleted;
    }
    // The file record number (1-based) of the n-th record that is not deleted (1-based); 0 when there is
    // none.
    uint32_t FindFileRecord(uint32_t n) const;

private:
    // Chooses the code page of the texts (a .cpg file, the language driver, else a look at the texts) and
    // gives it to every column; the column names are decoded with it.
    void ChooseCodePage(const std::string& path, const std::vector<std::string>& rawNames);
    // True when every text byte of the file (the field names and the C columns of every record) forms valid
    // UTF-8 and at least one byte is not ASCII.
    bool TextsAreUtf8(const std::vector<std::string>& rawNames) const;

    int m_fd = -1;
    uint64_t m_fileSize = 0;
    // The last look at the texts of a file without a known code page: its path, length and answer.
    std::string m_guessedPath;
    uint64_t m_guessedSize = 0;
    bool m_guessedUtf8 = false;
    CQrFileHeader m_header;
    Refusal m_refusal = kNone;
    uint32_t m_nRecordCount = 0;
    uint32_t m_nDeleted = 0;
    uint32_t m_nFirstDeleted = 0;
    uint32_t m_nLastDeleted = 0;
};
