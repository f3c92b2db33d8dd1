// The installation description files of the medium: the file list "FilesList.dat" (CFileList with its
// record CFileInfo), the component list "TREEINFO.DAT" (CTreeInfoFile) and the version text "Version.txt"
// with its split into three words.
//
// All three are 8-bit text read as bytes. Paths keep the list's "\" form through parsing and macro
// expansion (macro values are this system's folders); the copy engine turns them into "/" paths at the
// file-system boundary (ToFileSystemPath). The readers accept any bytes: lines of any length, NUL bytes,
// no line ends. One reader object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Copy-mode bits of a file record.
enum : uint32_t {
    COPYMODE_NORMAL = 0x01,
    COPYMODE_VERSION_CHECKING = 0x02,
    COPYMODE_SHARED_FILE = 0x04,
    COPYMODE_SELF_REGISTER = 0x08,
    COPYMODE_UNTOUCHABLE = 0x10,
    COPYMODE_PROMPT_IF_LOCKED = 0x20,
    COPYMODE_UNREMOVABLE = 0x40,
};

// System codes of a file record (the same values as the system kind of the install manager).
enum : uint32_t {
    SYSTEM_NONE = 0,
    SYSTEM_95 = 2,
    SYSTEM_98 = 4,
    SYSTEM_NT = 8,
    SYSTEM_ALL = 16,
};

// One record of the file list. Every field but the file name keeps its value for the following records.
class CFileInfo {
public:
    virtual ~CFileInfo() = default;

    std::string m_fileName;      // may hold the wildcards "*" and "?"
    std::string m_sourceFolder;  // ends with "\"
    std::string m_targetFolder;  // ends with "\"
    uint32_t m_copyMode = COPYMODE_NORMAL;
    uint32_t m_system = SYSTEM_ALL;
    int32_t m_componentIndex = 0;  // the first component until an "INDEX = " line says otherwise
};

// The reader of "FilesList.dat".
class CFileList {
public:
    CFileList() = default;
    virtual ~CFileList() = default;

    void SetPath(const std::string& path) { m_path = path; }
    const std::string& GetPath() const { return m_path; }

    // The folder macros; one trailing "\" (or "/") is removed.
    void SetInstallDir(const std::string& folder);
    void SetTargetDir(const std::string& folder);
    void SetSystemDir(const std::string& folder);
    void SetWindowsDir(const std::string& folder);

    // Reads the file named by the path: true at once when loaded; false when the path is empty, the file
    // cannot be opened or read, or nothing was read. Each 1024-byte block counts up to its first NUL byte.
    bool Load();
    // Takes the file's bytes as they were read (the same block rule as Load); false when nothing remains.
    bool LoadBytes(std::string_view bytes);
    void Unload();
    bool IsLoaded() const { return m_loaded; }

    // Parses lines from the read position on until a record is complete; true with the record copied out,
    // false when the content is used up first or a line is not one of the list's (see BadLine).
    bool GetNextFileInfo(CFileInfo& info);
    // The number of the first line that is neither empty, a separator (";") nor a line with one of the
    // list's keys, once reading met it; 0 while every line read was the list's. Lines are counted as the
    // file's line ends count them (LF, or CR in a file without LF).
    size_t BadLine() const { return m_badLine; }

    // The rules of one line's values; each takes the whole line.
    virtual std::string ExpandTargetPath(const std::string& line) const;
    std::string ExpandSourcePath(const std::string& line) const;
    static uint32_t ParseCopyMode(const std::string& line);
    static uint32_t ParseSystem(const std::string& line);
    static int32_t ParseIndex(const std::string& line);
    static std::string ParseFileName(const std::string& line);

protected:
    // The value of a line after a key of `keyLength` characters.
    static std::string ValueAfter(const std::string& line, size_t keyLength);

    std::string m_installDir;
    std::string m_targetDir;
    std::string m_systemDir;
    std::string m_windowsDir;

private:
    // False for a line that is not the list's.
    bool ParseLine(const std::string& line);

    std::string m_path;
    std::string m_content;
    size_t m_position = 0;
    bool m_loaded = false;
    CFileInfo m_record;
    size_t m_badLine = 0;
};

// One component of "TREEINFO.DAT": three texts and the component's size in bytes.
struct TreeInfoEntry {
    std::string m_first;
    std::string m_second;
    std::string m_third;
    int32_t m_size = 0;
    std::string m_sizeText;  // the fourth text as written, without surrounding blanks
};

// The reader of "TREEINFO.DAT".
class CTreeInfoFile {
public:
    void SetPath(const std::string& path) { m_path = path; }

    // As CFileList::Load.
    bool Load();
    bool LoadBytes(std::string_view bytes);
    void Unload();

    // The shape test over the whole content: every line that ends must hold exactly four tabs (a ";" counts
    // as all four, so a comment passes when no tab follows it); a last line without a line end is exempt.
    bool Validate() const { return InvalidLine() == 0; }
    // The number of the first line that fails the shape test (counted as CFileList::BadLine counts), 0
    // when none does.
    size_t InvalidLine() const;
    const std::string& GetPath() const { return m_path; }

    // The next data line (comments with ";" and empty lines are skipped); false when none is left.
    bool GetNextEntry(TreeInfoEntry& entry);

    static TreeInfoEntry ParseEntry(const std::string& line);

private:
    std::string m_path;
    std::string m_content;
    size_t m_position = 0;
    bool m_loaded = false;
};

// The number of the line that starts at `position` of `content`: 1 + the LF characters before it, or the CR
// characters in a content without LF.
size_t ListLineNumber(const std::string& content, size_t position);

// A decimal integer as the lists read it: leading blanks and a sign allowed, reading stops at the first
// other character, no digits give 0; values beyond 32 bits saturate.
int32_t ParseListInteger(std::string_view text);

// Reads the next line of `content` from `position` the way the description files split lines: every second
// CR or LF ends a line (CR LF ends one line; bare LF joins lines in pairs). False when the content was used
// up before any character of a line; a last line without a line end is given as well.
bool NextListLine(const std::string& content, size_t& position, std::string& line);

// The three words of "Version.txt": each holds two blanks when absent.
struct InstallVersionTexts {
    std::string m_version = "  ";
    std::string m_servicePack = "  ";
    std::string m_language = "  ";
};

// Splits a version text: " ONLY" anywhere cuts the last five characters; blanks separate the version, the
// service pack and the language (more words are dropped); a second word without "SP" is the language.
InstallVersionTexts SplitVersionText(const std::string& text);

// The product's version text: the version, " " + the service pack unless absent, then " " + the language,
// or " 00" when the language is absent.
std::string MakeProductVersionText(const InstallVersionTexts& texts);

// The file's bytes (at most `limit`); false when it cannot be opened or read (errno EINVAL for a file that is
// not a regular file: a FIFO, a device, a folder).
bool ReadWholeFile(const std::string& path, std::string& bytes, size_t limit = size_t(64) << 20);
// Why ReadWholeFile failed with `cause` (its errno) on `path`, for a message: "not a regular file" for a
// FIFO, a device or a folder, else the system's text.
std::string ReadFailureText(const std::string& path, int cause);

// A list path in the file system's form: every "\" becomes "/".
std::string ToFileSystemPath(const std::string& listPath);
