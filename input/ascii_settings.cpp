/*
 * Holds the description of a text file: its columns, skipped records, delimiters and widths, and
 * the edits made to them. Columns are kept from left to right with both end positions included,
 * and the edge functions change neighbours together so that no gap opens between them. The skipped
 * records stay sorted, since the lookups search them by halves. Serialize stores all this in a
 * document piece and, on loading, checks counts and widths before it accepts them.
 */
#include "input/ascii_settings.h"

#include <algorithm>
#include <limits>

#include "common/exceptions.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"

// Trims spaces, then drops at most one quote character from each end, whether or not the two
// match. A name that is a single quote becomes empty, which is why emptiness is tested again
// before the back is read.
void C_ASCII_Field::SetName(const std::string& text) {
    std::string name = qrtext::TrimSpaces(text);
    if (!name.empty() && (name.front() == '\'' || name.front() == '"')) name.erase(0, 1);
    if (!name.empty() && (name.back() == '\'' || name.back() == '"')) name.pop_back();
    m_strName = std::move(name);
}

QR_IMPLEMENT_SERIAL(C_ASCII_Field, CObject, 1)
QR_IMPLEMENT_SERIAL(C_ASCII_File_Settings, CObject, 1)

void C_ASCII_Field::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Stores the smaller of the two positions as the start, so a column whose ends are
        // reversed is not written that way.
        ar << m_nSplitMark << m_nKind << std::min(m_nStart, m_nEnd) << m_nEnd;
        ar.WriteString(m_strName);
        return;
    }
    ar >> m_nSplitMark >> m_nKind >> m_nStart >> m_nEnd;
    m_strName = ar.ReadString();
    // The analysis index and the warning count belong to a run and are not part of the piece, so
    // loading resets them.
    m_nAnalysisIndex = -1;
    m_nUnrecognized = 0;
    Clamp();
}

int64_t C_ASCII_File_Settings::NeverComparedStamp() {
    // Worked out once: mktime reads the process's time zone, which two readers made at once on two threads
    // would otherwise set up side by side.
    static const int64_t stamp = [] {
        // tm_year counts from 1900 and tm_mon from 0, so this is 19 March 1983, 22:15 local time.
        // The -1 leaves it to mktime to decide about daylight saving.
        std::tm tm{};
        tm.tm_year = 83;
        tm.tm_mon = 2;
        tm.tm_mday = 19;
        tm.tm_hour = 22;
        tm.tm_min = 15;
        tm.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&tm));
    }();
    return stamp;
}

// The stamp is made from local time, so one stored under another time zone differs by some hours.
// A distance of up to 14 hours either way, both limits included, still counts as the same stamp.
bool C_ASCII_File_Settings::IsNeverCompared() const {
    int64_t d = m_Time - NeverComparedStamp();
    return d >= -14 * 3600 && d <= 14 * 3600;
}

C_ASCII_File_Settings::C_ASCII_File_Settings() : m_Time(NeverComparedStamp()) {
    ResetDelimiters();
}

// Builds a default object first. Assign leaves m_bReadAllColumns alone, so the copy has the
// default for it and not the other object's value.
C_ASCII_File_Settings::C_ASCII_File_Settings(const C_ASCII_File_Settings& other) : C_ASCII_File_Settings() {
    Assign(other);
}

C_ASCII_File_Settings& C_ASCII_File_Settings::operator=(const C_ASCII_File_Settings& other) {
    if (this != &other) Assign(other);
    return *this;
}

C_ASCII_File_Settings::~C_ASCII_File_Settings() = default;

// Copies member by member and keeps the target's own m_bReadAllColumns. A new member has to be
// added to this list by hand, or copies will lack it.
void C_ASCII_File_Settings::Assign(const C_ASCII_File_Settings& o) {
    const uint32_t readAll = m_bReadAllColumns;
    m_Time = o.m_Time;
    m_nFlags = o.m_nFlags;
    m_nEncoding = o.m_nEncoding;
    m_strDelimiters = o.m_strDelimiters;
    m_cQualifier = o.m_cQualifier;
    m_strLogFile = o.m_strLogFile;
    m_strSpecial = o.m_strSpecial;
    m_strReplacement = o.m_strReplacement;
    m_bCompleteParse = o.m_bCompleteParse;
    m_nHeaderRecord = o.m_nHeaderRecord;
    m_widths = o.m_widths;
    m_nExtraWidth = o.m_nExtraWidth;
    m_nOpenAction = o.m_nOpenAction;
    m_strIgnorePrefix = o.m_strIgnorePrefix;
    m_nImported = o.m_nImported;
    m_nResumeColumn = o.m_nResumeColumn;
    m_nResumeImported = o.m_nResumeImported;
    m_nStopImported = o.m_nStopImported;
    m_nResumePosition = o.m_nResumePosition;
    m_nStopPosition = o.m_nStopPosition;
    m_nFirstColumn = o.m_nFirstColumn;
    m_nLastColumn = o.m_nLastColumn;
    m_bLogPathFromDocument = o.m_bLogPathFromDocument;
    m_strFileDecimal = o.m_strFileDecimal;
    m_strFileThousands = o.m_strFileThousands;
    m_fields = o.m_fields;
    m_skipped = o.m_skipped;
    m_bReadAllColumns = readAll;
}

// Throws std::out_of_range for a bad index and clamps the column before handing it out.
C_ASCII_Field& C_ASCII_File_Settings::GetField(size_t index) {
    C_ASCII_Field& f = m_fields.at(index);
    f.Clamp();
    return f;
}

// Goes through the other overload, so even a read of a const definition may adjust the stored
// column.
const C_ASCII_Field& C_ASCII_File_Settings::GetField(size_t index) const {
    return const_cast<C_ASCII_File_Settings*>(this)->GetField(index);
}

// Returns the first column with exactly this name. The pointer goes into m_fields and is valid
// only until columns are added or removed.
C_ASCII_Field* C_ASCII_File_Settings::FindField(const std::string& name) {
    for (auto& f : m_fields)
        if (f.m_strName == name) return &f;
    return nullptr;
}

// Looks at the first count columns only; a count beyond the end is cut to the columns there are.
bool C_ASCII_File_Settings::HasNameBefore(const std::string& name, size_t count) const {
    for (size_t i = 0; i < count && i < m_fields.size(); ++i)
        if (m_fields[i].m_strName == name) return true;
    return false;
}

// Takes the name as given, without the trimming that SetName does. The returned reference may
// become invalid with the next added column.
C_ASCII_Field& C_ASCII_File_Settings::AddField(uint32_t start, uint32_t end, uint8_t kind,
                                               const std::string& name) {
    C_ASCII_Field f;
    f.m_nStart = start;
    f.m_nEnd = end;
    f.m_nKind = kind;
    f.m_strName = name;
    m_fields.push_back(std::move(f));
    return m_fields.back();
}

void C_ASCII_File_Settings::InsertField(size_t index, const C_ASCII_Field& field) {
    // An index beyond the end appends the column.
    m_fields.insert(m_fields.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_fields.size())), field);
}

void C_ASCII_File_Settings::RemoveField(size_t index) {
    if (index < m_fields.size()) m_fields.erase(m_fields.begin() + static_cast<std::ptrdiff_t>(index));
}

void C_ASCII_File_Settings::SetDefaultNames() {
    for (size_t i = 0; i < m_fields.size(); ++i) m_fields[i].SetName("Field" + std::to_string(i + 1));
}

uint32_t C_ASCII_File_Settings::CountImportedFields() {
    uint32_t n = 0;
    for (auto& f : m_fields) {
        f.Clamp();
        if (f.IsImported()) ++n;
    }
    m_nImported = n;
    return n;
}

// Pairs the index of each numeric or date column with its index among the imported ones. For
// columns not imported, numeric, categorical and date, the result is (1,0) and (3,2).
std::vector<std::pair<size_t, size_t>> C_ASCII_File_Settings::GetCheckedColumns() const {
    std::vector<std::pair<size_t, size_t>> checked;
    size_t imported = 0;
    for (size_t c = 0; c < m_fields.size(); ++c) {
        const C_ASCII_Field& f = m_fields[c];
        if (!f.IsImported()) continue;
        if (f.m_nKind == kAsciiNumeric || f.m_nKind == kAsciiDateDMY || f.m_nKind == kAsciiDateMDY)
            checked.emplace_back(c, imported);
        ++imported;
    }
    return checked;
}

// Cuts a column in two at position, which becomes the first character of the right part. Splitting
// 10-19 at 15 gives 10-14 and 15-19. The right part keeps the name, the left one is new, and both
// kinds must be decided again.
bool C_ASCII_File_Settings::SplitColumn(size_t index, uint32_t position) {
    if (m_fields.empty() || position == 0 || index >= m_fields.size()) return false;
    C_ASCII_Field& old = m_fields[index];
    if (position <= old.m_nStart) return false;  // the new column would be empty
    C_ASCII_Field added;
    added.m_nStart = old.m_nStart;
    added.m_nEnd = position - 1;
    added.m_nSplitMark = 1;
    added.m_nKind = kAsciiUndecided;
    // old refers into m_fields, so it has to be changed before the insert below, which may move
    // the elements.
    old.m_nStart = position;
    old.m_nKind = kAsciiUndecided;
    m_fields.insert(m_fields.begin() + static_cast<std::ptrdiff_t>(index), added);
    m_fields.front().m_nStart = 0;
    return true;
}

// Removes the edge at start by joining its column to the left neighbour: 10-14 and 15-19 become
// 10-19 under the left column's name. The loop begins at 1 because the first column has no left
// neighbour. With testOnly it only tells whether the edge exists.
bool C_ASCII_File_Settings::RemoveEdge(uint32_t start, bool testOnly) {
    for (size_t i = 1; i < m_fields.size(); ++i) {
        if (m_fields[i].m_nStart != start) continue;
        if (testOnly) return true;
        m_fields[i - 1].m_nEnd = m_fields[i].m_nEnd;
        m_fields[i - 1].m_nKind = kAsciiUndecided;
        m_fields.erase(m_fields.begin() + static_cast<std::ptrdiff_t>(i));
        m_fields.front().m_nStart = 0;
        return true;
    }
    return false;
}

bool C_ASCII_File_Settings::MoveEdge(uint32_t start, uint32_t position) {
    for (size_t i = 1; i < m_fields.size(); ++i) {
        if (m_fields[i].m_nStart != start) continue;
        C_ASCII_Field& prev = m_fields[i - 1];
        // The new edge must lie behind the left column's start and before the right column's end,
        // so neither becomes empty. Moving edge 10 of 0-9 and 10-19 to 7 gives 0-6 and 7-19.
        // Unlike a split, this keeps both kinds.
        if (prev.m_nStart < position && position < m_fields[i].m_nEnd) {
            m_fields[i].m_nStart = position;
            prev.m_nEnd = position - 1;
            return true;
        }
        return false;
    }
    return false;
}

// Returns 0 for a position outside the columns too, so 0 does not prove that the first column was
// hit.
size_t C_ASCII_File_Settings::FindColumnAt(uint32_t position) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].m_nStart <= position && position <= m_fields[i].m_nEnd) return i;
    return 0;
}

// Switches off four of the five delimiter slots and leaves the space in the third; 0 stands for no
// qualifier.
void C_ASCII_File_Settings::ResetDelimiters() {
    m_strDelimiters = {qrtext::kDelimiterOff, qrtext::kDelimiterOff, U' ', qrtext::kDelimiterOff,
                       qrtext::kDelimiterOff};
    m_cQualifier = 0;
}

void C_ASCII_File_Settings::SetSingleDelimiter(char32_t delimiter, size_t slot) {
    std::u32string delimiters(5, qrtext::kDelimiterOff);
    // A slot above 4 throws here, before a member has been changed.
    delimiters.at(slot) = delimiter;
    SetDelimited(true);
    m_strDelimiters = std::move(delimiters);
    m_cQualifier = U'"';
}

std::unique_ptr<C_ASCII_File_Settings> QrNewDelimitedDefinition(char32_t delimiter, size_t slot,
                                                                uint32_t encoding, bool consecutiveAsOne) {
    auto definition = std::make_unique<C_ASCII_File_Settings>();
    definition->SetSingleDelimiter(delimiter, slot);
    definition->SetConsecutiveAsOne(consecutiveAsOne);
    definition->m_nEncoding = encoding;
    return definition;
}

// Gives the index of the last entry not greater than number, or -1 when there is none. In {2, 5,
// 5, 9} the number 5 gives 2, 4 gives 0 and 1 gives -1.
int64_t C_ASCII_File_Settings::FindSkipped(uint32_t number) const {
    auto it = std::upper_bound(m_skipped.begin(), m_skipped.end(), number);
    return static_cast<int64_t>(it - m_skipped.begin()) - 1;
}

void C_ASCII_File_Settings::AddSkippedRecord(uint32_t number) {
    // Grows by a quarter but by at least 256 entries. This is done before the insert position is
    // taken, because reserving makes iterators invalid.
    if (m_skipped.size() == m_skipped.capacity())
        m_skipped.reserve(m_skipped.size() + std::max<size_t>(m_skipped.size() / 4, 256));
    // Inserts behind the entries that are equal or smaller, so the list stays sorted. A number
    // added twice is held twice, and RemoveSkippedRecord takes out both.
    m_skipped.insert(m_skipped.begin() + (FindSkipped(number) + 1), number);
}

void C_ASCII_File_Settings::RemoveSkippedRecord(uint32_t number) {
    m_skipped.erase(std::remove(m_skipped.begin(), m_skipped.end(), number), m_skipped.end());
}

// The header record is not reported as skipped, even when it is in the list. Numbers outside the
// list's range are answered without a search.
bool C_ASCII_File_Settings::IsSkippedRecord(uint32_t number, bool isHeader) const {
    if (isHeader || m_skipped.empty()) return false;
    if (number < m_skipped.front() || number > m_skipped.back()) return false;
    int64_t i = FindSkipped(number);
    return i >= 0 && m_skipped[static_cast<size_t>(i)] == number;
}

void C_ASCII_File_Settings::ResetWarningCounts() {
    for (auto& f : m_fields) f.m_nUnrecognized = 0;
}

void C_ASCII_File_Settings::ClearWarningCount(size_t index) {
    if (index < m_fields.size()) m_fields[index].m_nUnrecognized = 0;
}

// Asks the user only if some column has unrecognized values. Returns 1 when the answer is 1, and 0
// for other answers or when there is nothing to show.
int C_ASCII_File_Settings::ShowWarnings(CTextReaderUi& ui) const {
    std::vector<CReaderWarningRow> rows;
    for (const auto& f : m_fields)
        if (f.m_nUnrecognized > 0)
            rows.push_back(
                {f.m_strName, f.m_nUnrecognized, f.m_nKind == kAsciiDateDMY || f.m_nKind == kAsciiDateMDY});
    if (rows.empty()) return 0;
    return ui.ShowReaderWarnings(rows) == 1 ? 1 : 0;
}

// Tests the characters, not the number: a sign may stand only at the start and a comma only after
// it. Blank text passes, as do \"1,000.5\" and \"1.2.3\", while \"4E2\" and \",5\" do not.
bool C_ASCII_File_Settings::IsNumericText(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return true;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    char c = text[i];
    if (!(digit(c) || c == ' ' || c == '+' || c == '-' || c == '.')) return false;
    for (++i; i < text.size(); ++i) {
        c = text[i];
        if (!(digit(c) || c == ' ' || c == ',' || c == '.')) return false;
    }
    return true;
}

uint64_t C_ASCII_File_Settings::GetWidthSum() const {
    // The last column has no entry in m_widths and counts as 10 here, so widths {10, 10} give 30.
    uint64_t sum = 10;
    for (uint32_t w : m_widths) sum += w;
    return sum;
}

bool C_ASCII_File_Settings::WidthsFit(uint64_t fileBytes) const {
    uint64_t sum = static_cast<uint64_t>(std::max(0, m_nExtraWidth));
    for (uint32_t w : m_widths) sum += w;
    // Allows three bytes per width and ten more beyond the file's size. With widths {10, 10} and
    // no extra width, 20 <= bytes + 16 holds from 4 bytes on. The 64-bit sums keep large widths
    // from wrapping.
    return sum <= fileBytes + 3 * static_cast<uint64_t>(m_widths.size()) + 10;
}

void C_ASCII_File_Settings::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<uint32_t>(m_fields.size());
        for (auto& f : m_fields) f.Serialize(ar);
        ar << static_cast<uint32_t>(m_skipped.size());
        // The header's entry is written as its complement, which sets the top bit: record 0
        // becomes FFFFFFFF. m_nHeaderRecord is the record number plus one, with 0 for no header.
        for (uint32_t n : m_skipped) ar << ((m_nHeaderRecord != 0 && n == m_nHeaderRecord - 1) ? ~n : n);
        ar << static_cast<uint32_t>(m_Time);
        // Bit 2 holds the opposite of m_bCompleteParse, so a set bit means that the parse is not
        // complete.
        ar << (m_bCompleteParse ? (m_nFlags & ~4u) : (m_nFlags | 4u));
        ar << m_nEncoding;
        std::u32string packed = m_strDelimiters;
        // Exactly five delimiters are written, so the qualifier is found at index 5 and the log
        // file name from index 6 on.
        packed.resize(5, qrtext::kDelimiterOff);
        packed.push_back(m_cQualifier);
        packed += Utf8ToU32(m_strLogFile);
        ar.WriteString(U32ToUtf8(packed));
        ar.WriteString(m_strSpecial);
        ar.WriteString(m_strReplacement);
        ar << static_cast<uint32_t>(m_widths.size());
        for (uint32_t w : m_widths) ar << w;
        return;
    }
    // Loads into a separate object, so an exception on the way leaves this one as it was.
    C_ASCII_File_Settings loaded;
    uint32_t columns = 0;
    ar >> columns;
    // Checked before the resize, so a damaged count cannot ask for more columns than the remaining
    // bytes could hold.
    ar.CheckBytesAvailable(columns, 14);  // the smallest column piece: 4 + 1 + 4 + 4 + an empty string
    loaded.m_fields.resize(columns);
    for (auto& f : loaded.m_fields) {
        f.Serialize(ar);
        if (f.m_nEnd > kMaxColumnWidth * columns)
            ar.ThrowArchiveException(CArchiveException::genericException);
    }
    uint32_t skipped = 0;
    ar >> skipped;
    ar.CheckBytesAvailable(skipped, 4);
    loaded.m_skipped.reserve(skipped);
    for (uint32_t i = 0; i < skipped; ++i) {
        uint32_t n = 0;
        ar >> n;
        // A set top bit marks the header's entry. The complement restores the number; if several
        // entries are marked, the last one read becomes the header.
        if (static_cast<int32_t>(n) < 0) {
            n = ~n;
            loaded.m_nHeaderRecord = n + 1;
        }
        loaded.m_skipped.push_back(n);
    }
    // A document from another program may hold the entries out of order: the searches need them sorted.
    std::sort(loaded.m_skipped.begin(), loaded.m_skipped.end());
    uint32_t stamp = 0, flags = 0;
    ar >> stamp >> flags;
    loaded.m_Time = static_cast<int64_t>(stamp);
    loaded.m_bCompleteParse = (flags & 4) ? 0 : 1;
    loaded.m_nFlags = flags & ~4u;
    ar >> loaded.m_nEncoding;
    std::u32string packed = Utf8ToU32(ar.ReadString());
    loaded.m_strDelimiters = packed.substr(0, 5);
    // A shorter string leaves the other slots switched off, and without a sixth character the
    // qualifier keeps its initial value.
    loaded.m_strDelimiters.resize(5, qrtext::kDelimiterOff);
    if (packed.size() > 5) loaded.m_cQualifier = packed[5];
    if (packed.size() > 6) {
        loaded.m_strLogFile = U32ToUtf8(std::u32string_view(packed).substr(6));
        loaded.m_bLogPathFromDocument = true;
    }
    loaded.m_strSpecial = ar.ReadString();
    loaded.m_strReplacement = ar.ReadString();
    uint32_t widths = 0;
    ar >> widths;
    ar.CheckBytesAvailable(widths, 4);
    loaded.m_widths.resize(widths);
    // A width or an extra width beyond the widest column pads every record listed to it.
    for (uint32_t& w : loaded.m_widths) {
        ar >> w;
        if (w > kMaxColumnWidth) ar.ThrowArchiveException(CArchiveException::genericException);
    }
    if (!loaded.m_fields.empty() && static_cast<uint64_t>(columns) == static_cast<uint64_t>(widths) + 1) {
        int64_t sum = 0;
        for (uint32_t w : loaded.m_widths) sum += w;
        // The last column's end is the widths' sum plus its basic ten characters, minus one, plus
        // the extra width. With widths {10, 10}, an end of 29 gives 0 and an end of 39 gives 10. A
        // negative result is taken as 0 below.
        int64_t extra = static_cast<int64_t>(loaded.m_fields.back().m_nEnd) - sum - 9;
        if (extra > static_cast<int64_t>(kMaxColumnWidth))
            ar.ThrowArchiveException(CArchiveException::genericException);
        loaded.m_nExtraWidth = static_cast<int32_t>(std::max<int64_t>(extra, 0));
    }
    // This setting is not stored in the piece, so the object keeps its own value across a load.
    const uint32_t readAll = m_bReadAllColumns;
    *this = std::move(loaded);
    m_bReadAllColumns = readAll;
}
