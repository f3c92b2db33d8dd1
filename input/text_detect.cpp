// Column detection and kind guessing of the text record engine: the sample of a partial parse, the column
// widths of a delimited file, the ignore prefix, the character classes, the parse that finds the columns
// and guesses their kinds, and the field-name record.
#include <algorithm>
#include <cmath>
#include <map>
#include <new>

#include "common/exceptions.h"
#include "common/numtext.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"

namespace {

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Progress of a detection pass: one step every count / 100 records (at least 1).
class CDetectProgress {
public:
    CDetectProgress(CTextReaderUi* ui, uint64_t count)
        : m_ui(ui), m_count(count), m_step(std::max<uint64_t>(1, count / 100)) {
        if (m_ui) m_ui->BeginProgress({});
    }
    ~CDetectProgress() {
        if (m_ui) m_ui->EndProgress();
    }
    // False once the user cancelled.
    bool Step(uint64_t done) {
        if (!m_ui || done % m_step != 0) return true;
        return m_ui->StepProgress(
            static_cast<int>(m_count ? std::min<uint64_t>(100, done * 100 / m_count) : 100));
    }

private:
    CTextReaderUi* m_ui;
    uint64_t m_count;
    uint64_t m_step;
};

}  // namespace

int64_t CTextRecordEngine::GetSampleSize() const {
    const uint64_t size = m_file.GetFileSize();
    const uint64_t count = m_file.GetRecordCount64();
    if (size == 0 || count == 0 || size <= 40000) return -1;
    const uint64_t average = size / count;
    if (average == 0) return -1;
    return std::max<int64_t>(8, static_cast<int64_t>(40000 / average));
}

int CTextRecordEngine::ClassifyChar(const std::u32string& text, size_t i) const {
    const char32_t c = text[i];
    const size_t n = text.size();
    // While a parse runs only the space (and the unused-slot mark) separate; the definition's other
    // delimiters are handled by the layout.
    if (c == U' ' || c == U'\n' || c == qrtext::kDelimiterOff) return 4;
    if (IsDigit(c)) return 0;
    // Every record ends in a line feed, which counts among the characters that follow even when the text
    // was handed over without it: "-5" at the end of a record is a number like "-5" before a blank.
    const size_t withLineFeed = text.back() == U'\n' ? n : n + 1;
    const bool before = i > 0 && IsDigit(text[i - 1]);
    const bool twoFollow = i + 2 < withLineFeed;
    const bool after = twoFollow && IsDigit(text[i + 1]);
    if (c == U'E' || c == U'e') {
        return (before && twoFollow && (text[i + 1] == U'+' || text[i + 1] == U'-')) ? 1 : 3;
    }
    const CTextRegional& r = m_regional;
    auto isNumberChar = [&](char32_t x) {
        return x == U'-' || x == r.decimal || x == r.thousands || x == U'$' || x == U'%' || x == U'+';
    };
    if (c == U'/' || c == U'\\' || (c == r.dateSeparator && !isNumberChar(c)))
        return (before || after) ? 2 : 3;
    if (!isNumberChar(c)) return 3;
    if (c == U'-' && i + 1 < n && (text[i + 1] == r.decimal || text[i + 1] == r.thousands)) return 1;
    if (before && after) {
        if (c == U'-') return 2;
        if (c == r.dateSeparator && i + 2 < n &&
            (text[i + 2] == r.dateSeparator ||
             (IsDigit(text[i + 2]) && i + 3 < n && text[i + 3] == r.dateSeparator)))
            return 2;
    }
    if ((c == r.decimal || c == r.thousands) && (before || after)) return 1;
    if (c == U'-' || c == U'$' || c == U'%' || c == U'+') {
        if ((after && !before) || (before && !after)) return 1;
    }
    return 3;
}

bool CTextRecordEngine::ComputeColumnWidths() {
    C_ASCII_File_Settings& s = m_settings;
    if (!s.IsDelimited() || s.GetFieldCount() != 0) return true;
    m_recordLimit = s.m_bCompleteParse ? -1 : GetSampleSize();
    s.m_widths.clear();
    s.m_nExtraWidth = 0;
    const uint64_t count = m_file.GetRecordCount64();
    const int64_t header = s.GetHeaderRecord();
    CDetectProgress progress(
        m_ui, m_recordLimit >= 0 ? std::min<uint64_t>(count, static_cast<uint64_t>(m_recordLimit)) : count);
    const char32_t qualifier = s.m_cQualifier;
    std::u32string text;
    int64_t lastLength = -1, lastAfter = 0;
    m_limitText.clear();
    m_ragged = CRaggedRecords();
    // Records by their number of fields: how many, and the first of them.
    std::map<size_t, std::pair<uint64_t, uint64_t>> fieldCounts;
    size_t headerFields = 0;
    for (uint64_t r = 0;; ++r) {
        if (!progress.Step(r)) {
            s.m_widths.clear();
            s.m_nExtraWidth = 0;
            s.ClearFields();
            m_recordLimit = -1;
            return false;
        }
        if (s.IsSkippedRecord(static_cast<uint32_t>(r), static_cast<int64_t>(r) == header)) {
            if (r >= count) break;
            continue;
        }
        if (!GetRecord(r, text, kRaw)) break;
        bool quoted = false;
        size_t k = 0;
        size_t previous = 0;   // position of the previous delimiter
        size_t afterLast = 0;  // position after the last delimiter
        for (size_t i = 0; i < text.size(); ++i) {
            const char32_t c = text[i];
            if (qualifier != 0 && c == qualifier) {
                quoted = !quoted;
                continue;
            }
            if (quoted || !s.IsDelimiter(c)) continue;
            if (k + 1 >= kMaxColumns) {
                // Refused before the widths and the columns of such a record take any room.
                m_limitText = "Line " + std::to_string(r + 1) + " has more than " +
                              QrFormatCount(kMaxColumns) + " fields, the most a table may have.";
                s.m_widths.clear();
                s.m_nExtraWidth = 0;
                m_recordLimit = -1;
                return false;
            }
            const uint32_t width = static_cast<uint32_t>(k == 0 ? i : i - previous);
            if (k < s.m_widths.size())
                s.m_widths[k] = std::max(s.m_widths[k], width);
            else
                s.m_widths.push_back(width);
            ++k;
            previous = i;
            if (s.ConsecutiveAsOne())
                while (i + 1 < text.size() && s.IsDelimiter(text[i + 1])) previous = ++i;
            afterLast = i + 1;
        }
        lastLength = static_cast<int64_t>(text.size());
        lastAfter = static_cast<int64_t>(afterLast);
        if (static_cast<int64_t>(r) == header) {
            headerFields = k + 1;
        } else {
            auto& seen = fieldCounts[k + 1];
            if (seen.first++ == 0) seen.second = r;
        }
    }
    if (headerFields > 0) {
        m_ragged.headerFields = headerFields;
        for (const auto& [fields, seen] : fieldCounts) {
            if (fields == headerFields) continue;
            const bool more = fields > headerFields;
            uint64_t& n = more ? m_ragged.more : m_ragged.fewer;
            uint64_t& first = more ? m_ragged.firstMore : m_ragged.firstFewer;
            if (n == 0 || seen.second < first) first = seen.second;
            n += seen.first;
            if (more) m_ragged.mostFields = std::max(m_ragged.mostFields, fields);
            if (!more && (m_ragged.fewestFields == 0 || fields < m_ragged.fewestFields))
                m_ragged.fewestFields = fields;
        }
    }
    if (lastLength >= 0 && lastLength - lastAfter > 0)
        s.m_nExtraWidth = static_cast<int32_t>(lastLength - lastAfter);
    for (uint32_t& w : s.m_widths) w += 3;
    m_recordLimit = -1;
    return true;
}

void CTextRecordEngine::MakeDelimitedColumns() {
    C_ASCII_File_Settings& s = m_settings;
    uint32_t start = 0;
    for (uint32_t w : s.m_widths) {
        const uint32_t end = w == 0 ? start : start + w - 1;
        s.AddField(start, end);
        start = end;
    }
    const uint64_t laidOut = LaidOutWidth();
    s.AddField(start,
               laidOut > start ? static_cast<uint32_t>(std::min<uint64_t>(laidOut - 1, UINT32_MAX)) : start);
}

bool CTextRecordEngine::ApplyIgnorePrefix() {
    C_ASCII_File_Settings& s = m_settings;
    if (!s.IsDelimited() || s.GetFieldCount() != 0 || s.m_strIgnorePrefix.empty()) return true;
    const std::u32string prefix = Utf8ToU32(s.m_strIgnorePrefix);
    const uint64_t count = m_file.GetRecordCount64();
    CDetectProgress progress(m_ui, count);
    std::u32string text;
    for (uint64_t r = 0; r < count; ++r) {
        if (!progress.Step(r)) return false;
        if (!DecodeRecord(r, text)) break;
        if (text.compare(0, prefix.size(), prefix) == 0 &&
            !s.IsSkippedRecord(static_cast<uint32_t>(r), false))
            s.AddSkippedRecord(static_cast<uint32_t>(r));
    }
    return true;
}

int CTextRecordEngine::Parse() {
    C_ASCII_File_Settings& s = m_settings;
    const bool hadColumns = s.GetFieldCount() != 0;
    uint64_t L;
    if (s.IsDelimited())
        // A laid-out record fills every column but the last to its width (the widths come from all records,
        // the field-name record among them) and then holds its last value, at most a whole record long.
        L = m_file.GetLongestRecord() + s.GetWidthSum() + 2 * s.GetFieldCount() +
            static_cast<uint64_t>(std::max(0, s.m_nExtraWidth));
    else
        L = static_cast<uint64_t>(std::floor(m_file.GetLongestRecord() * 1.1));
    std::vector<uint8_t> seen[5], largest, smallest;
    std::vector<uint8_t> notDigit;  // a character other than a digit or a blank was met at the position
    try {
        for (auto& a : seen) a.assign(L, 0);
        notDigit.assign(L, 0);
        largest.assign(L, 0);
        smallest.assign(L, 255);
    } catch (const std::bad_alloc&) {
        m_recordLimit = -1;
        throw CMemoryException();  // a shortage, not a file whose columns cannot be found
    }
    m_recordLimit = s.m_bCompleteParse ? -1 : GetSampleSize();
    const uint64_t count = m_file.GetRecordCount64();
    {
        CDetectProgress progress(m_ui, m_recordLimit >= 0
                                           ? std::min<uint64_t>(count, static_cast<uint64_t>(m_recordLimit))
                                           : count);
        std::u32string text, laidOut;
        // The long padding runs of the laid-out records are left out and counted: a record costs its own
        // length, however wide the columns are. The blank positions they stand for are marked at the end,
        // one range per run end (the runs of a column end where the column ends).
        std::vector<CSkippedBlanks> skipped;
        std::map<uint64_t, uint64_t> blankRuns;  // end of a run of blanks -> its smallest start
        for (uint64_t r = 0;; ++r) {
            if (!progress.Step(r)) {
                s.ClearFields();
                m_recordLimit = -1;
                return 1;
            }
            if (r < count && s.IsSkippedRecord(static_cast<uint32_t>(r), false)) continue;
            if (!GetRecord(r, text, kRaw)) break;
            if (text.empty()) continue;
            skipped.clear();
            uint64_t length = text.size();
            if (s.IsDelimited()) {
                text.push_back(U'\n');
                LayOutDelimited(text, laidOut, &skipped);
                laidOut.pop_back();
                text.swap(laidOut);
                length = text.size();
                for (const CSkippedBlanks& run : skipped) length += run.count;
            }
            if (length > L) {
                m_recordLimit = -1;
                return 0;
            }
            uint64_t shift = 0;  // blanks left out before the current character
            size_t nextRun = 0;
            for (size_t i = 0; i < text.size(); ++i) {
                for (; nextRun < skipped.size() && skipped[nextRun].at == i; ++nextRun) {
                    const uint64_t start = i + shift, end = start + skipped[nextRun].count;
                    auto [run, added] = blankRuns.emplace(end, start);
                    if (!added) run->second = std::min(run->second, start);
                    shift += skipped[nextRun].count;
                }
                const uint64_t j = i + shift;
                const int kind = ClassifyChar(text, i);
                seen[kind][j] = 1;
                if (kind != 0 && kind != 4) notDigit[j] = 1;
                if (i + 1 < text.size() && IsDigit(text[i]) && IsDigit(text[i + 1])) {
                    const uint8_t v = static_cast<uint8_t>((text[i] - U'0') * 10 + (text[i + 1] - U'0'));
                    largest[j] = std::max(largest[j], v);
                    smallest[j] = std::min(smallest[j], v);
                }
            }
        }
        for (const auto& [end, start] : blankRuns)
            std::fill(seen[4].begin() + static_cast<ptrdiff_t>(start),
                      seen[4].begin() + static_cast<ptrdiff_t>(end), 1);
    }

    if (!hadColumns) {
        s.ClearFields();
        if (s.IsDelimited()) {
            MakeDelimitedColumns();
        } else {
            auto isSeparator = [&](uint64_t j) {
                return j < L && seen[4][j] && !seen[0][j] && !seen[1][j] && !seen[2][j] && !seen[3][j];
            };
            uint64_t j = 0;
            while (j < L + 2) {
                if (isSeparator(j)) {
                    ++j;
                    continue;
                }
                const uint64_t start = j;
                while (j < L + 2 && !isSeparator(j)) ++j;
                const uint64_t end = j < L ? j : (L == 0 ? 0 : L - 1);
                s.AddField(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
                if (j < L) ++j;  // the separator closes the column
            }
        }
        s.SetDefaultNames();
    }

    // Kind guess per column.
    for (size_t c = 0; c < s.GetFieldCount(); ++c) {
        C_ASCII_Field& f = s.GetField(c);
        bool digit = false, sign = false, date = false, text = false, blank = false;
        int digitPositions = 0;
        std::vector<int> large, small;
        for (uint64_t j = f.m_nStart; j <= f.m_nEnd && j < L; ++j) {
            digit |= seen[0][j] != 0;
            sign |= seen[1][j] != 0;
            date |= seen[2][j] != 0;
            text |= seen[3][j] != 0;
            blank |= seen[4][j] != 0;
            if (seen[0][j]) ++digitPositions;
            if (largest[j] != 0) large.push_back(largest[j]);
            if (smallest[j] < 255) small.push_back(smallest[j]);
        }
        if (text || (blank && !digit && !sign && !date)) {
            f.m_nKind = kAsciiCategorical;
            continue;
        }
        if (digit && !date) {
            f.m_nKind = kAsciiNumeric;
            continue;
        }
        // Values that begin with a group of four digits have their year first (2023-10-03): the reader
        // takes such a value as year, month and day in either date order, so the column is a date column.
        uint64_t first = f.m_nStart;
        while (first <= f.m_nEnd && first < L && !seen[0][first]) ++first;
        bool yearFirst = first <= f.m_nStart + 1 && first + 4 < L && first + 4 <= f.m_nEnd + 1;
        for (uint64_t j = first; yearFirst && j < first + 4; ++j) yearFirst = seen[0][j] && !notDigit[j];
        if (date && yearFirst) {
            f.m_nKind = kAsciiDateDMY;
            continue;
        }
        if (digitPositions > 5 && digit && (date || sign)) {
            const size_t m = large.size() + small.size();
            if (m > 1 && m < 11 && !small.empty() && small[0] >= 1) {
                auto at = [](const std::vector<int>& v, size_t k, int missing) {
                    return k < v.size() ? v[k] : missing;
                };
                const int l1 = at(large, 0, 0), l2 = at(large, 1, 0), s2 = at(small, 1, 0);
                if (l1 <= 12 && s2 >= 1 && l2 <= 31) {
                    f.m_nKind = kAsciiDateMDY;
                    continue;
                }
                if (l1 <= 31 && s2 >= 1 && l2 <= 12) {
                    f.m_nKind = kAsciiDateDMY;
                    continue;
                }
            }
        }
        if (date) f.m_nKind = kAsciiCategorical;
    }

    if (!hadColumns)
        for (int k = 0; k < 3 && s.GetFieldCount() > 0; ++k)
            if (s.GetField(s.GetFieldCount() - 1).m_nKind == kAsciiUndecided)
                s.RemoveField(s.GetFieldCount() - 1);
    if (s.GetFieldCount() > 0) s.GetField(0).m_nStart = 0;
    m_recordLimit = -1;
    return 1;
}

void CTextRecordEngine::SetFieldNameRecord(bool on) {
    C_ASCII_File_Settings& s = m_settings;
    if (on) {
        if (s.GetHeaderRecord() >= 0) return;
        const uint64_t count = m_file.GetRecordCount64();
        uint64_t r = 0;
        while (r < count && s.IsSkippedRecord(static_cast<uint32_t>(r), false)) ++r;
        if (r >= count) return;
        s.SetHeaderRecord(static_cast<int64_t>(r));
        s.AddSkippedRecord(static_cast<uint32_t>(r));
        std::u32string text;
        const int64_t limit = m_recordLimit;
        m_recordLimit = -1;
        GetRecord(r, text, kDisplay);
        m_recordLimit = limit;
        for (size_t c = 0; c < s.GetFieldCount(); ++c) {
            C_ASCII_Field& f = s.GetField(c);
            std::u32string name;
            if (f.m_nStart < text.size()) {
                size_t last = text.size();  // exclusive
                if (c + 1 < s.GetFieldCount()) {
                    const uint32_t next = s.GetField(c + 1).m_nStart;
                    last = next >= 1 + f.m_nStart + 1 ? std::min<size_t>(last, next - 1) : f.m_nStart;
                }
                if (last > f.m_nStart) name = text.substr(f.m_nStart, last - f.m_nStart);
            }
            f.SetName(U32ToUtf8(name));
        }
    } else {
        const int64_t header = s.GetHeaderRecord();
        if (header < 0) return;
        s.RemoveSkippedRecord(static_cast<uint32_t>(header));
        s.m_nHeaderRecord = 0;
        s.SetDefaultNames();
    }
}

std::vector<CTextRecordEngine::CInvalidDates> CTextRecordEngine::FindInvalidDates() {
    C_ASCII_File_Settings& s = m_settings;
    std::vector<CInvalidDates> found;
    std::vector<size_t> dates;
    for (size_t c = 0; c < s.GetFieldCount(); ++c) {
        C_ASCII_Field& f = s.GetField(c);
        if (f.m_nKind == kAsciiDateDMY || f.m_nKind == kAsciiDateMDY) dates.push_back(c);
        f.m_nUnrecognized = 0;
    }
    if (dates.empty()) return found;
    s.CountImportedFields();
    // Only the date columns are checked, and a record is split no further than the last of them.
    struct CSplitState {
        C_ASCII_File_Settings& s;
        uint32_t readAll = s.m_bReadAllColumns;
        int32_t last = s.m_nLastColumn;
        std::vector<int32_t> analysis;
        explicit CSplitState(C_ASCII_File_Settings& settings) : s(settings) {
            for (size_t c = 0; c < s.GetFieldCount(); ++c) analysis.push_back(s.GetField(c).m_nAnalysisIndex);
        }
        ~CSplitState() {
            s.m_bReadAllColumns = readAll;
            s.m_nLastColumn = last;
            for (size_t c = 0; c < analysis.size() && c < s.GetFieldCount(); ++c)
                s.GetField(c).m_nAnalysisIndex = analysis[c];
        }
    } restore(s);
    s.m_bReadAllColumns = 0;
    s.m_nLastColumn = static_cast<int32_t>(dates.back());
    for (size_t c = 0; c < s.GetFieldCount(); ++c) s.GetField(c).m_nAnalysisIndex = -1;
    for (size_t c : dates) s.GetField(c).m_nAnalysisIndex = static_cast<int32_t>(c);
    const int64_t limit = m_recordLimit;
    m_recordLimit = -1;
    std::vector<uint32_t> before(dates.size(), 0);
    const uint32_t n = GetDataRecordCount();
    for (uint32_t r = 0; r < n; ++r) {
        if (!GetRecordFields(r)) break;
        for (size_t i = 0; i < dates.size(); ++i) {
            const C_ASCII_Field& f = s.GetField(dates[i]);
            if (f.m_nUnrecognized == before[i]) continue;
            if (before[i] == 0) found.push_back({dates[i], 0, DataToPhysical(r)});
            before[i] = f.m_nUnrecognized;
        }
    }
    m_recordLimit = limit;
    for (CInvalidDates& d : found) d.count = s.GetField(d.column).m_nUnrecognized;
    for (size_t c = 0; c < s.GetFieldCount(); ++c) s.GetField(c).m_nUnrecognized = 0;
    return found;
}
