/*
 * Reads the installation's text files into memory and turns their lines into records.
 * ReadWholeFile fetches the bytes, the block rule and the LF conversion shape them into m_content,
 * and NextListLine then hands out lines from m_position. CFileList feeds these lines to ParseLine,
 * which updates one running record, and gives out a copy whenever a line has set a file name.
 * CTreeInfoFile reads independent tab-separated entries the same way. Both need a successful Load
 * or LoadBytes before entries can be read, and Unload before Load reads the file again. The
 * version functions at the end work on plain strings and share no state.
 */
#include "installer/description_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kBlock = 1024;

// Appends the bytes block by block, each up to its first NUL byte.
void AppendBlocks(std::string& content, std::string_view bytes) {
    // After a NUL the rest of that block is dropped, and reading resumes at the next multiple of
    // kBlock: "AB", NUL, "CD" at the start gives "AB", and the next byte considered is number
    // 1024.
    for (size_t at = 0; at < bytes.size(); at += kBlock) {
        const std::string_view block = bytes.substr(at, kBlock);
        // find gives npos for a block without NUL; min turns that into the block's full length.
        content.append(block.substr(0, std::min(block.find('\0'), block.size())));
    }
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::string WithoutTrailingSeparator(const std::string& folder) {
    // A root folder "/" becomes empty here. That still joins correctly, because the text after a
    // macro brings its own separator: "" + "\Bin" gives "\Bin".
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder.substr(0, folder.size() - 1);
    return folder;
}

std::string WithTrailingBackslash(std::string folder) {
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

// A list whose lines end with LF alone (written by a Unix editor or tool) holds no CR at all: each of its
// LFs becomes the CR LF pair the line rule counts, so that its lines are read one by one instead of in
// joined pairs. A list with any CR keeps its bytes and the rule.
void ReadLineFeedLines(std::string& content) {
    if (content.find('\r') != std::string::npos || content.find('\n') == std::string::npos) return;
    std::string lines;
    // One extra byte per LF is reserved, the exact final size, so the loop does not reallocate.
    lines.reserve(content.size() + size_t(std::count(content.begin(), content.end(), '\n')));
    for (const char c : content) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    content.swap(lines);
}

// Reads a list file through the block rule; false when nothing could be read.
bool LoadListFile(const std::string& path, std::string& content) {
    if (path.empty()) return false;
    // The bytes go into a local string first, so a failed read leaves the caller's content as it
    // was.
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    content.clear();
    AppendBlocks(content, bytes);
    ReadLineFeedLines(content);
    return !content.empty();
}

}  // namespace

// The output string is cleared only once a regular file is open, so an earlier failure leaves it
// untouched. A failure during reading leaves the bytes collected so far in it, so callers must go
// by the result and not by the string.
bool ReadWholeFile(const std::string& path, std::string& bytes, size_t limit) {
    // Opened without blocking: a FIFO or a device named as the file must not hold the reader waiting for a
    // writer; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int cause = S_ISREG(info.st_mode) ? errno : EINVAL;
        ::close(fd);
        // close may change errno itself, so the cause is put back afterwards for the caller, who
        // can pass it to ReadFailureText.
        errno = cause;
        return false;
    }
    bytes.clear();
    char buffer[kBlock * 16];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before any byte arrived; the same read is simply
            // repeated.
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (got == 0) break;
        // Tested before appending, so the string never grows beyond the limit. A file of exactly
        // `limit` bytes passes, because the read after it returns 0.
        if (bytes.size() + size_t(got) > limit) {
            ok = false;
            break;
        }
        bytes.append(buffer, size_t(got));
    }
    ::close(fd);
    return ok;
}

std::string ReadFailureText(const std::string& path, int cause) {
    struct stat info {};
    // EINVAL can also come from the system for other reasons, so the file type is looked up again
    // before the special text is chosen.
    if (cause == EINVAL && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return "not a regular file";
    return std::strerror(cause);
}

std::string ToFileSystemPath(const std::string& listPath) {
    std::string path = listPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Collects digits in 64 bits and holds the value at 2147483648, one above the largest int32_t, so
// a digit string of any length cannot overflow. With a minus sign that limit is exactly the
// smallest int32_t; without one it is lowered to 2147483647. " -12x" gives -12.
int32_t ParseListInteger(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min(value * 10 + (text[at] - '0'), kLimit);
    if (negative) return int32_t(-value);
    return int32_t(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

// CR and LF are counted alike, and the count starts anew with each call. "A", CR LF, CR LF, "B"
// gives "A", an empty line and "B". With single CRs, "A", CR, "B", CR gives the one line "AB". The
// position moves past the second line end, so the next call starts on the following line.
bool NextListLine(const std::string& content, size_t& position, std::string& line) {
    line.clear();
    if (position >= content.size()) return false;
    int lineEnds = 0;
    while (position < content.size()) {
        const char c = content[position++];
        if (c == '\r' || c == '\n') {
            if (++lineEnds == 2) return true;
        } else {
            line += c;
        }
    }
    return true;
}

// ---- CFileList

void CFileList::SetInstallDir(const std::string& folder) {
    m_installDir = WithoutTrailingSeparator(folder);
}
void CFileList::SetTargetDir(const std::string& folder) {
    m_targetDir = WithoutTrailingSeparator(folder);
}
void CFileList::SetSystemDir(const std::string& folder) {
    m_systemDir = WithoutTrailingSeparator(folder);
}
void CFileList::SetWindowsDir(const std::string& folder) {
    m_windowsDir = WithoutTrailingSeparator(folder);
}

bool CFileList::Load() {
    // A loaded list is kept with its read position, even if SetPath has named another file since;
    // Unload must come first to read anew.
    if (m_loaded) return true;
    if (!LoadListFile(m_path, m_content)) return false;
    m_position = 0;
    m_badLine = 0;
    m_loaded = true;
    return true;
}

// Unlike Load, this replaces content that is already loaded and starts reading from the top. When
// nothing remains after the block rule, the object counts as not loaded.
bool CFileList::LoadBytes(std::string_view bytes) {
    m_content.clear();
    AppendBlocks(m_content, bytes);
    ReadLineFeedLines(m_content);
    m_position = 0;
    m_badLine = 0;
    m_loaded = !m_content.empty();
    return m_loaded;
}

void CFileList::Unload() {
    m_content.clear();
    m_position = 0;
    m_badLine = 0;
    m_loaded = false;
}

size_t ListLineNumber(const std::string& content, size_t position) {
    // One character per line end is counted, so a CR LF pair is not counted twice.
    const char end = content.find('\n') != std::string::npos ? '\n' : '\r';
    const size_t upTo = std::min(position, content.size());
    return 1 + size_t(std::count(content.begin(), content.begin() + std::ptrdiff_t(upTo), end));
}

bool CFileList::GetNextFileInfo(CFileInfo& info) {
    // A bad line stops the list for good: further calls fail until the content is loaded anew or
    // unloaded, so no record after the bad line is given out.
    if (m_badLine != 0) return false;
    std::string line;
    // `start` keeps the position where the current line began, since NextListLine has already
    // moved m_position past it when a bad line has to be numbered.
    for (size_t start = m_position; NextListLine(m_content, m_position, line); start = m_position) {
        if (!ParseLine(line)) {
            m_badLine = ListLineNumber(m_content, start);
            return false;
        }
        if (!m_record.m_fileName.empty()) {
            info = m_record;
            // Clearing the name marks the record as delivered. Without it, a following "SYSTEM = "
            // line, which leaves the name alone, would deliver the same file a second time. The
            // other fields stay for the next "FILE = " line.
            m_record.m_fileName.clear();
            return true;
        }
    }
    return false;
}

// Keys are searched anywhere in the line and the first match in this order wins, so a ";" at any
// place turns the whole line into a separator. The values, however, are cut at a fixed length from
// the line's start, which presumes that the key stands in the first column.
bool CFileList::ParseLine(const std::string& line) {
    if (line.find_first_not_of(" \t") == std::string::npos || Contains(line, ";")) {
        m_record.m_fileName.clear();
    } else if (Contains(line, "SOURCEPATH = ")) {
        m_record.m_fileName.clear();
        m_record.m_sourceFolder = WithTrailingBackslash(ExpandSourcePath(line));
    } else if (Contains(line, "TARGETPATH = ")) {
        m_record.m_fileName.clear();
        m_record.m_targetFolder = WithTrailingBackslash(ExpandTargetPath(line));
    } else if (Contains(line, "COPYMODE = ")) {
        m_record.m_fileName.clear();
        m_record.m_copyMode = ParseCopyMode(line);
    } else if (Contains(line, "INDEX = ")) {
        m_record.m_fileName.clear();
        m_record.m_componentIndex = ParseIndex(line);
    } else if (Contains(line, "FILE = ")) {
        // A "FILE = " line with nothing after it is accepted but leaves the name empty, so
        // GetNextFileInfo reads on without giving out a record.
        m_record.m_fileName = ParseFileName(line);
    } else if (Contains(line, "SYSTEM = ")) {
        m_record.m_system = ParseSystem(line);
    } else {
        return false;
    }
    return true;
}

// The length is counted from the start of the text, and a text no longer than the key gives an
// empty value instead of letting substr throw.
std::string CFileList::ValueAfter(const std::string& line, size_t keyLength) {
    return line.size() > keyLength ? line.substr(keyLength) : std::string();
}

// The number 13 is the length of "SOURCEPATH = " and 10 that of "INSTALLDIR". With the install
// folder "/media/cd", the line "SOURCEPATH = INSTALLDIR\Bin" gives "/media/cd\Bin"; ParseLine adds
// the final "\". A value without the macro is used as written.
std::string CFileList::ExpandSourcePath(const std::string& line) const {
    const std::string value = ValueAfter(line, 13);
    if (Contains(value, "INSTALLDIR")) return m_installDir + ValueAfter(value, 10);
    return value;
}

std::string CFileList::ExpandTargetPath(const std::string& line) const {
    const std::string value = ValueAfter(line, 13);
    std::string result;
    // The tests are independent and a later match replaces an earlier one. "WINSYSDIR" does not
    // contain "WINDIR", so the last test leaves a system folder alone.
    if (Contains(value, "TARGETDIR")) result = m_targetDir + ValueAfter(value, 9);
    if (Contains(value, "WINSYSDIR")) result = m_systemDir + ValueAfter(value, 9);
    if (Contains(value, "WINDIR")) result = m_windowsDir + ValueAfter(value, 6);
    return result;
}

// Words are found anywhere in the line, so their order and separators do not matter: a line naming
// NORMAL and SHARED_FILE gives 0x01 | 0x04 = 0x05. A line without a known word gives 0, not the
// record's initial COPYMODE_NORMAL.
uint32_t CFileList::ParseCopyMode(const std::string& line) {
    static constexpr struct {
        const char* word;
        uint32_t bit;
    } kWords[] = {
        {"NORMAL", COPYMODE_NORMAL},           {"VERSION_CHECKING", COPYMODE_VERSION_CHECKING},
        {"SHARED_FILE", COPYMODE_SHARED_FILE}, {"SELF_REGISTER", COPYMODE_SELF_REGISTER},
        {"UNTOUCHABLE", COPYMODE_UNTOUCHABLE}, {"PROMPT_IF_LOCKED", COPYMODE_PROMPT_IF_LOCKED},
        {"UNREMOVABLE", COPYMODE_UNREMOVABLE},
    };
    uint32_t mode = 0;
    for (const auto& word : kWords)
        if (Contains(line, word.word)) mode |= word.bit;
    return mode;
}

// The result is a single code, not a combination: a line naming both 95 and 98 gives SYSTEM_98,
// because the later test overwrites the earlier one.
uint32_t CFileList::ParseSystem(const std::string& line) {
    uint32_t system = SYSTEM_NONE;
    if (Contains(line, "95")) system = SYSTEM_95;
    if (Contains(line, "98")) system = SYSTEM_98;
    if (Contains(line, "NT")) system = SYSTEM_NT;
    if (Contains(line, "ALL")) system = SYSTEM_ALL;
    return system;
}

int32_t CFileList::ParseIndex(const std::string& line) {
    return ParseListInteger(ValueAfter(line, 8));
}

std::string CFileList::ParseFileName(const std::string& line) {
    return ValueAfter(line, 7);
}

// ---- CTreeInfoFile

bool CTreeInfoFile::Load() {
    if (m_loaded) return true;
    if (!LoadListFile(m_path, m_content)) return false;
    m_position = 0;
    m_loaded = true;
    return true;
}

bool CTreeInfoFile::LoadBytes(std::string_view bytes) {
    m_content.clear();
    AppendBlocks(m_content, bytes);
    ReadLineFeedLines(m_content);
    m_position = 0;
    m_loaded = !m_content.empty();
    return m_loaded;
}

void CTreeInfoFile::Unload() {
    m_content.clear();
    m_position = 0;
    m_loaded = false;
}

// Walks the content with the same two-line-ends rule as NextListLine but leaves m_position alone,
// so it can run between reads. The tabs are judged at the first line end of a pair; the second one
// resets the counts. An empty line holds no tabs and so fails, although GetNextEntry would skip
// it.
size_t CTreeInfoFile::InvalidLine() const {
    int tabs = 0;
    int lineEnds = 0;
    size_t lineStart = 0;
    for (size_t at = 0; at < m_content.size(); ++at) {
        const char c = m_content[at];
        if (c == '\r' || c == '\n') {
            if (lineEnds == 0 && tabs != 4) return ListLineNumber(m_content, lineStart);
            if (++lineEnds == 2) {
                lineEnds = 0;
                tabs = 0;
                lineStart = at + 1;
            }
        } else if (c == '\t') {
            ++tabs;
        } else if (c == ';') {
            tabs = 4;
        }
    }
    return 0;
}

bool CTreeInfoFile::GetNextEntry(TreeInfoEntry& entry) {
    std::string line;
    while (NextListLine(m_content, m_position, line)) {
        if (line.empty() || Contains(line, ";")) continue;
        entry = ParseEntry(line);
        return true;
    }
    return false;
}

// A field counts only when a tab closes it, so a line that breaks off early keeps the defaults for
// the rest, and text after the fourth tab is ignored. "A", "B", "C" and " 120 ", each followed by
// a tab, give the three texts, m_size 120 and m_sizeText "120".
TreeInfoEntry CTreeInfoFile::ParseEntry(const std::string& line) {
    TreeInfoEntry entry;
    std::string* texts[] = {&entry.m_first, &entry.m_second, &entry.m_third};
    size_t from = 0;
    for (std::string* text : texts) {
        const size_t tab = line.find('\t', from);
        if (tab == std::string::npos) return entry;
        *text = line.substr(from, tab - from);
        from = tab + 1;
    }
    const size_t tab = line.find('\t', from);
    if (tab == std::string::npos) return entry;
    entry.m_sizeText = line.substr(from, tab - from);
    entry.m_size = ParseListInteger(entry.m_sizeText);
    const size_t first = entry.m_sizeText.find_first_not_of(" \t");
    entry.m_sizeText =
        first == std::string::npos
            ? std::string()
            : entry.m_sizeText.substr(first, entry.m_sizeText.find_last_not_of(" \t") - first + 1);
    return entry;
}

// ---- Version.txt

InstallVersionTexts SplitVersionText(const std::string& input) {
    std::string text = input;
    if (Contains(text, " ONLY")) text.resize(text.size() - 5);
    std::string words[3];
    bool received[3] = {false, false, false};
    int word = 0;
    for (const char c : text) {
        if (c == ' ') {
            // Each blank moves to the next word, so two blanks in a row leave a word absent:
            // "5.0", two blanks and "EN" give a version and a language but no service pack.
            // Leaving the loop here also keeps the index within the three words.
            if (++word > 2) break;
            continue;
        }
        words[word] += c;
        received[word] = true;
    }
    InstallVersionTexts texts;
    if (received[0]) texts.m_version = words[0];
    if (received[1]) texts.m_servicePack = words[1];
    if (received[2]) texts.m_language = words[2];
    // "5.0 EN" therefore gives the language "EN" and an absent service pack. A third word, if
    // there was one, is replaced.
    if (received[1] && !Contains(texts.m_servicePack, "SP")) {
        texts.m_language = texts.m_servicePack;
        texts.m_servicePack = "  ";
    }
    return texts;
}

std::string MakeProductVersionText(const InstallVersionTexts& texts) {
    std::string text = texts.m_version + " ";
    // Two blanks are the mark for an absent word that InstallVersionTexts starts with and
    // SplitVersionText restores. "5.0 EN" comes out as "5.0 EN", and "5.0 SP2" as "5.0 SP2 00".
    if (texts.m_servicePack != "  ") text += texts.m_servicePack + " ";
    text += texts.m_language != "  " ? texts.m_language : std::string("00");
    return text;
}
