// The text record engine's column kinds: the character classes of the laid-out records, the parse that
// finds the columns of a file of fixed widths and guesses every column's kind from the classes seen in its
// positions (from the widths pass's sketch where it can), and the count of what the columns' values are.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "common/exceptions.h"
#include "common/numtext.h"
#include "input/field_workers.h"
#include "input/text_chars.h"
#include "input/text_detection.h"
#include "input/text_guess.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"

using qrtext::CDetectProgress;
using qrtext::ClassOfChar;
using qrtext::DataNumberOfRecord;
using qrtext::IsDigit;
using qrtext::kClassBits;
using qrtext::kClassifyFully;
using qrtext::kNotDigit;
using qrtext::QuickClasses;

namespace {

// The most room the per-worker tables of the kind guess may take together; a wider layout uses fewer
// workers.
constexpr uint64_t kDetectTableBytes = 256ull << 20;

// The workers' parts of CountColumnValues gathered into one: the counts added, the first text the least
// record's, and the markers in the order one reading meets them (a worker may take the runs in any order),
// by their first records (markerFirsts[worker][column][marker]).
std::vector<CTextRecordEngine::CColumnValues> GatherColumnValues(
    std::vector<std::vector<CTextRecordEngine::CColumnValues>>& parts,
    std::vector<std::vector<std::vector<uint64_t>>>& markerFirsts) {
    std::vector<CTextRecordEngine::CColumnValues> found = std::move(parts[0]);
    for (size_t i = 0; i < found.size(); ++i) {
        CTextRecordEngine::CColumnValues& all = found[i];
        std::vector<uint64_t> firsts = std::move(markerFirsts[0][i]);
        for (size_t k = 1; k < parts.size(); ++k) {
            const CTextRecordEngine::CColumnValues& part = parts[k][i];
            all.numbers += part.numbers;
            all.texts += part.texts;
            for (size_t m = 0; m < part.markers.size(); ++m) {
                const std::string& marker = part.markers[m].first;
                const uint64_t count = part.markers[m].second;
                auto it = std::find_if(all.markers.begin(), all.markers.end(),
                                       [&](const auto& known) { return known.first == marker; });
                if (it == all.markers.end()) {
                    all.markers.emplace_back(marker, count);
                    firsts.push_back(markerFirsts[k][i][m]);
                } else {
                    it->second += count;
                    uint64_t& first = firsts[static_cast<size_t>(it - all.markers.begin())];
                    first = std::min(first, markerFirsts[k][i][m]);
                }
            }
            if (part.firstTextRecord < all.firstTextRecord) {
                all.firstTextRecord = part.firstTextRecord;
                all.firstText = part.firstText;
            }
        }
        std::vector<size_t> order(all.markers.size());
        for (size_t m = 0; m < order.size(); ++m) order[m] = m;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return firsts[a] < firsts[b]; });
        std::vector<std::pair<std::string, uint64_t>> sorted;
        for (size_t m : order) sorted.push_back(std::move(all.markers[m]));
        all.markers = std::move(sorted);
    }
    return found;
}

}  // namespace

int CTextRecordEngine::ClassifyChar(const std::u32string& text, size_t i) const {
    return ClassOfChar([&](size_t k) { return text[k]; }, i, text.size(), text.back() == U'\n', m_regional);
}

// What a worker of the kind guess finds at each position of the laid-out records: whether a character of
// each class (ClassifyChar) was seen there, whether a character other than a digit or a blank was, and the
// largest and smallest two-digit number that begins there; with the runs of padding blanks left out of the
// laid-out records (end of a run -> its smallest start). Every part is a union, a maximum or a minimum, so
// the parts give together what one reading of the records in order gives.
// While the workers read, the classes seen and the mark of a character other than a digit or a blank are
// bits of one byte per position (`mask`); Spread sets them out into `seen` and `notDigit` at the end.
struct CTextRecordEngine::CPositionClasses {
    std::vector<uint8_t> mask, largest, smallest;
    std::vector<uint8_t> seen[5], notDigit;
    std::map<uint64_t, uint64_t> blankRuns;
    bool tooLong = false;  // a laid-out record longer than the tables
    std::u32string text, laidOut;
    std::vector<CSkippedBlanks> skipped;

    void Make(uint64_t L) {
        mask.assign(L, 0);
        largest.assign(L, 0);
        smallest.assign(L, 255);
    }
    // Takes in what another worker found.
    void Add(const CPositionClasses& part, uint64_t L) {
        for (uint64_t j = 0; j < L; ++j) {
            mask[j] |= part.mask[j];
            largest[j] = std::max(largest[j], part.largest[j]);
            smallest[j] = std::min(smallest[j], part.smallest[j]);
        }
        for (const auto& [runEnd, start] : part.blankRuns) {
            auto [run, added] = blankRuns.try_emplace(runEnd, start);
            if (!added) run->second = std::min(run->second, start);
        }
    }
    // Sets the bits out into `seen` and `notDigit`, the left-out padding runs marked as blanks.
    void Spread(uint64_t L) {
        for (int c = 0; c < 5; ++c) {
            seen[c].resize(L);
            for (uint64_t j = 0; j < L; ++j) seen[c][j] = (mask[j] >> c) & 1;
        }
        notDigit.resize(L);
        for (uint64_t j = 0; j < L; ++j) notDigit[j] = (mask[j] & kNotDigit) != 0;
        for (const auto& [runEnd, start] : blankRuns)
            std::fill(seen[4].begin() + static_cast<ptrdiff_t>(start),
                      seen[4].begin() + static_cast<ptrdiff_t>(runEnd), 1);
    }
};

uint64_t CTextRecordEngine::ParsedRecordWidth() const {
    const C_ASCII_File_Settings& s = m_settings;
    if (s.IsDelimited())
        // A laid-out record fills every column but the last to its width (the widths come from all records,
        // the field-name record among them) and then holds its last value, at most a whole record long.
        return m_file.GetLongestRecord() + s.GetWidthSum() + 2 * s.GetFieldCount() +
               static_cast<uint64_t>(std::max(0, s.m_nExtraWidth));
    return static_cast<uint64_t>(std::floor(m_file.GetLongestRecord() * 1.1));
}

void CTextRecordEngine::ClassifyLaidOutRecord(CPositionClasses& part, const uint8_t* quickClass) {
    const std::u32string& text = part.text;
    const std::vector<CSkippedBlanks>& skipped = part.skipped;
    uint64_t shift = 0;  // blanks left out before the current character
    size_t nextRun = 0;
    const char32_t* p = text.data();
    const size_t n = text.size();
    uint8_t* mask = part.mask.data();
    uint8_t* largest = part.largest.data();
    uint8_t* smallest = part.smallest.data();
    // A record's runs end in the order of its columns, mostly at the ends the records before met: each is
    // looked for just after the previous one first.
    auto hint = part.blankRuns.begin();
    for (size_t i = 0; i < n;) {
        for (; nextRun < skipped.size() && skipped[nextRun].at == i; ++nextRun) {
            const uint64_t start = i + shift, runEnd = start + skipped[nextRun].count;
            const auto run = part.blankRuns.try_emplace(hint, runEnd, start);
            run->second = std::min(run->second, start);
            hint = std::next(run);
            shift += skipped[nextRun].count;
        }
        // The characters up to the next left-out run sit at one shift.
        const size_t stop = nextRun < skipped.size() ? std::min(n, skipped[nextRun].at) : n;
        uint8_t* at = mask + shift;
        for (; i < stop; ++i) {
            const char32_t c = p[i];
            uint8_t bits = c < 128 ? quickClass[c] : kClassifyFully;
            if (bits == kClassifyFully) bits = kClassBits[ClassifyChar(text, i)];
            at[i] |= bits;
            if (c - U'0' <= 9 && i + 1 < n && p[i + 1] - U'0' <= 9) {
                const uint8_t v = static_cast<uint8_t>((c - U'0') * 10 + (p[i + 1] - U'0'));
                largest[i + shift] = std::max(largest[i + shift], v);
                smallest[i + shift] = std::min(smallest[i + shift], v);
            }
        }
    }
}

void CTextRecordEngine::ClassifyRecords(CPositionClasses& part, const uint8_t* quickClass, uint64_t first,
                                        uint64_t last, uint64_t L) {
    const C_ASCII_File_Settings& s = m_settings;
    std::u32string& text = part.text;
    std::string_view bytes;
    for (uint64_t r = first; r < last && !part.tooLong; ++r) {
        if (s.IsSkippedRecord(static_cast<uint32_t>(r), false)) continue;
        // A delimited record of ASCII bytes is laid out from its bytes.
        if (!GetRawRecord(r, text, bytes, s.IsDelimited())) continue;
        if (bytes.data() ? bytes.empty() : text.empty()) continue;
        part.skipped.clear();
        uint64_t length = text.size();
        if (s.IsDelimited()) {
            // The long padding runs of the laid-out records are left out and counted: a record costs its
            // own length, however wide the columns are.
            if (bytes.data()) {
                LayOutDelimited(bytes, part.laidOut, &part.skipped);
            } else {
                text.push_back(U'\n');
                LayOutDelimited(text, part.laidOut, &part.skipped);
            }
            part.laidOut.pop_back();
            text.swap(part.laidOut);
            length = text.size();
            for (const CSkippedBlanks& run : part.skipped) length += run.count;
        }
        if (length > L) {
            part.tooLong = true;
            return;
        }
        ClassifyLaidOutRecord(part, quickClass);
    }
}

int CTextRecordEngine::GatherPositionClasses(std::vector<CPositionClasses>& parts, uint64_t end, uint64_t L,
                                             const std::vector<uint64_t>* only) {
    const std::array<uint8_t, 128> quickClass = QuickClasses(m_regional);
    CDetectProgress progress(m_ui, end);
    const bool done = RunDetectionPass(
        end, static_cast<unsigned>(parts.size()), [&](uint64_t r) { return progress.Step(r); },
        [&](CTextRecordEngine& engine, unsigned worker, uint64_t first, uint64_t last) {
            if (!only) {
                engine.ClassifyRecords(parts[worker], quickClass.data(), first, last, L);
                return;
            }
            for (auto r = std::lower_bound(only->begin(), only->end(), first); r != only->end() && *r < last;
                 ++r)
                engine.ClassifyRecords(parts[worker], quickClass.data(), *r, *r + 1, L);
        });
    if (!done) return -1;
    for (const CPositionClasses& part : parts)
        if (part.tooLong) return 0;
    // The parts are gathered into the first. The blank positions the left-out runs stand for are marked
    // at the end, one range per run end (the runs of a column end where the column ends).
    for (size_t k = 1; k < parts.size(); ++k) {
        parts[0].Add(parts[k], L);
        parts[k] = CPositionClasses();
    }
    parts[0].Spread(L);
    return 1;
}

bool CTextRecordEngine::SketchCanClassify() const {
    const CRecordSketch* sketch = CurrentSketch();
    return sketch && sketch->columns.size() <= m_settings.m_widths.size() + 1;
}

bool CTextRecordEngine::PlaceSketch(CPositionClasses& all, uint64_t L) const {
    const C_ASCII_File_Settings& s = m_settings;
    const CRecordSketch& sketch = *m_sketch;
    const size_t widths = s.m_widths.size();
    uint64_t start = 0;  // where the column's values begin in the laid-out records
    for (size_t k = 0; k < sketch.columns.size(); ++k) {
        const CColumnSketch& column = sketch.columns[k];
        // The width the layout pads a column followed by a delimiter to: w0 for the first, wk - 1 later.
        const uint64_t pad = k >= widths ? 0
                             : k == 0    ? s.m_widths[0]
                                         : (s.m_widths[k] > 0 ? s.m_widths[k] - 1 : 0);
        const bool padded = column.shortestPadded != UINT64_MAX;
        // The sketch stands for the laid-out records when every padded value has three blanks after it and
        // every position lies inside the tables (as the widths make them).
        if ((padded && column.longestPadded + 3 > pad) || start + column.mask.size() > L || start + pad > L)
            return false;
        for (size_t p = 0; p < column.mask.size(); ++p) {
            all.mask[start + p] |= column.mask[p];
            all.largest[start + p] = std::max(all.largest[start + p], column.largest[p]);
            all.smallest[start + p] = std::min(all.smallest[start + p], column.smallest[p]);
        }
        if (padded)
            for (uint64_t p = column.shortestPadded; p < pad; ++p) all.mask[start + p] |= kClassBits[4];
        start += pad;
    }
    return true;
}

int CTextRecordEngine::ClassesFromSketch(std::vector<CPositionClasses>& parts, uint64_t end, uint64_t L) {
    if (!PlaceSketch(parts[0], L)) return -2;
    const std::vector<uint64_t>& unread = m_sketch->unread;
    if (!unread.empty()) return GatherPositionClasses(parts, end, L, &unread);
    // Nothing to read: the progress still starts and ends (where a cancel is still heard).
    CDetectProgress progress(m_ui, end);
    if (!progress.Step(0) || !progress.Step(end)) return -1;
    parts[0].Spread(L);
    return 1;
}

bool CTextRecordEngine::ColumnValuesFromSketch(const std::vector<size_t>& columns,
                                               std::vector<CColumnValues>& found) const {
    const C_ASCII_File_Settings& s = m_settings;
    const CRecordSketch* sketch = CurrentSketch();
    // The sketch holds the split's values when the columns are the laid-out ones of a complete parse, and
    // every data record's values when it took them all.
    if (!sketch || !sketch->unread.empty() || !sketch->shapesHold || !s.m_bCompleteParse ||
        !HasLaidOutColumns())
        return false;
    for (size_t column : columns)
        if (column < sketch->columns.size() && !sketch->columns[column].counted) return false;
    for (size_t column : columns) {
        CColumnValues values{column, 0, 0, {}, {}, UINT64_MAX};
        if (column < sketch->columns.size() && column < s.GetFieldCount() &&
            s.GetField(column).IsImported()) {
            const CColumnSketch& sketched = sketch->columns[column];
            values.numbers = sketched.numbers;
            values.texts = sketched.texts;
            values.firstText = sketched.firstText;
            values.firstTextRecord = sketched.firstTextRecord;
            // In the order one reading meets them.
            std::vector<const CColumnSketch::CMarker*> markers;
            for (const CColumnSketch::CMarker& marker : sketched.markers) markers.push_back(&marker);
            std::sort(markers.begin(), markers.end(), [](auto* a, auto* b) { return a->first < b->first; });
            for (const CColumnSketch::CMarker* marker : markers)
                values.markers.emplace_back(marker->text, marker->count);
        }
        found.push_back(std::move(values));
    }
    return true;
}

void CTextRecordEngine::FindFixedColumns(const CPositionClasses& all, uint64_t L) {
    const std::vector<uint8_t>(&seen)[5] = all.seen;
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
        m_settings.AddField(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
        if (j < L) ++j;  // the separator closes the column
    }
}

void CTextRecordEngine::GuessColumnKind(C_ASCII_Field& f, const CPositionClasses& all, uint64_t L) {
    const std::vector<uint8_t>(&seen)[5] = all.seen;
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
        if (all.largest[j] != 0) large.push_back(all.largest[j]);
        if (all.smallest[j] < 255) small.push_back(all.smallest[j]);
    }
    if (text || (blank && !digit && !sign && !date)) {
        f.m_nKind = kAsciiCategorical;
        return;
    }
    if (digit && !date) {
        f.m_nKind = kAsciiNumeric;
        return;
    }
    // Values that begin with a group of four digits have their year first (2023-10-03): the reader takes
    // such a value as year, month and day in either date order, so the column is a date column.
    uint64_t first = f.m_nStart;
    while (first <= f.m_nEnd && first < L && !seen[0][first]) ++first;
    bool yearFirst = first <= f.m_nStart + 1 && first + 4 < L && first + 4 <= f.m_nEnd + 1;
    for (uint64_t j = first; yearFirst && j < first + 4; ++j) yearFirst = seen[0][j] && !all.notDigit[j];
    if (date && yearFirst) {
        f.m_nKind = kAsciiDateDMY;
        return;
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
                return;
            }
            if (l1 <= 31 && s2 >= 1 && l2 <= 12) {
                f.m_nKind = kAsciiDateDMY;
                return;
            }
        }
    }
    if (date) f.m_nKind = kAsciiCategorical;
}

int CTextRecordEngine::Parse() {
    C_ASCII_File_Settings& s = m_settings;
    const bool hadColumns = s.GetFieldCount() != 0;
    const uint64_t L = ParsedRecordWidth();
    m_recordLimit = s.m_bCompleteParse ? -1 : GetSampleSize();
    const uint64_t count = m_file.GetRecordCount64();
    const uint64_t end =
        m_recordLimit >= 0 ? std::min<uint64_t>(count, static_cast<uint64_t>(m_recordLimit)) : count;
    std::vector<CPositionClasses> parts;
    auto makeParts = [&](unsigned workers) {
        try {
            parts.clear();
            parts.resize(workers);
            for (CPositionClasses& part : parts) part.Make(L);
        } catch (const std::bad_alloc&) {
            m_recordLimit = -1;
            throw CMemoryException();  // a shortage, not a file whose columns cannot be found
        }
    };
    // The classes come from the sketch of the widths pass where it was made for this definition; else
    // from a pass over the records.
    const unsigned workers = static_cast<unsigned>(
        std::clamp<uint64_t>(kDetectTableBytes / (8 * std::max<uint64_t>(L, 1)), 1, DetectionWorkers(end)));
    int gathered = -2;
    if (m_recordLimit < 0 && SketchCanClassify()) {
        // The workers read only the records the sketch could not take.
        makeParts(m_sketch->unread.empty() ? 1 : workers);
        gathered = ClassesFromSketch(parts, end, L);
    }
    if (gathered == -2) {
        makeParts(workers);
        gathered = GatherPositionClasses(parts, end, L);
    }
    if (gathered < 0) {
        s.ClearFields();
        m_recordLimit = -1;
        return 1;
    }
    if (gathered == 0) {
        m_recordLimit = -1;
        return 0;
    }
    const CPositionClasses& all = parts[0];
    if (!hadColumns) {
        s.ClearFields();
        if (s.IsDelimited())
            MakeDelimitedColumns();
        else
            FindFixedColumns(all, L);
        s.SetDefaultNames();
    }
    for (size_t c = 0; c < s.GetFieldCount(); ++c) GuessColumnKind(s.GetField(c), all, L);
    if (!hadColumns)
        for (int k = 0; k < 3 && s.GetFieldCount() > 0; ++k)
            if (s.GetField(s.GetFieldCount() - 1).m_nKind == kAsciiUndecided)
                s.RemoveField(s.GetFieldCount() - 1);
    if (s.GetFieldCount() > 0) s.GetField(0).m_nStart = 0;
    m_recordLimit = -1;
    return 1;
}

std::vector<CTextRecordEngine::CColumnValues> CTextRecordEngine::CountColumnValues(
    const std::vector<size_t>& columns) {
    C_ASCII_File_Settings& s = m_settings;
    std::vector<CColumnValues> found;
    if (columns.empty()) return found;
    s.CountImportedFields();
    // Where each column's value lands in a split (one place per imported column), with the columns read
    // as texts so that the values come as the file has them.
    struct CSplitState {
        C_ASCII_File_Settings& s;
        std::vector<uint8_t> kinds;
        explicit CSplitState(C_ASCII_File_Settings& settings) : s(settings) {
            for (size_t c = 0; c < s.GetFieldCount(); ++c) kinds.push_back(s.GetField(c).m_nKind);
        }
        ~CSplitState() {
            for (size_t c = 0; c < kinds.size() && c < s.GetFieldCount(); ++c)
                s.GetField(c).m_nKind = kinds[c];
        }
    } restore(s);
    std::vector<size_t> place;
    size_t imported = 0;
    for (size_t c = 0; c < s.GetFieldCount(); ++c) {
        place.push_back(s.GetField(c).IsImported() ? imported++ : SIZE_MAX);
        if (s.GetField(c).IsImported()) s.GetField(c).m_nKind = kAsciiCategorical;
    }
    if (ColumnValuesFromSketch(columns, found)) {
        const uint32_t n = GetDataRecordCount();
        if (n > 0) m_currentRecord = n - 1;
        return found;
    }
    const int64_t limit = m_recordLimit;
    m_recordLimit = -1;
    const unsigned workers = DetectionWorkers(UINT64_MAX);
    std::vector<std::unique_ptr<C_ASCII_File_Settings>> copies;
    std::vector<std::vector<CColumnValues>> parts(workers);
    // Per worker and column, the first record of each marker in the part's list.
    std::vector<std::vector<std::vector<uint64_t>>> markerFirsts(workers);
    for (unsigned k = 0; k < workers; ++k) {
        copies.push_back(std::make_unique<C_ASCII_File_Settings>(s));
        for (size_t column : columns) parts[k].push_back({column, 0, 0, {}, {}, UINT64_MAX});
        markerFirsts[k].resize(columns.size());
    }
    const uint32_t n = GetDataRecordCount();
    const uint64_t end = n == 0 ? 0 : DataToPhysical(n - 1) + 1;
    RunDetectionPass(
        end, workers, [](uint64_t) { return true; },
        [&](CTextRecordEngine& engine, unsigned worker, uint64_t firstRecord, uint64_t lastRecord) {
            C_ASCII_File_Settings& own = *copies[worker];
            std::vector<CColumnValues>& part = parts[worker];
            uint32_t data = DataNumberOfRecord(own, firstRecord);
            for (uint64_t r = firstRecord; r < lastRecord && data < n; ++r) {
                if (own.IsSkippedRecord(static_cast<uint32_t>(r), false)) continue;
                const std::vector<std::string>* values = engine.GetRecordFields(data++);
                if (!values) continue;
                for (size_t i = 0; i < part.size(); ++i) {
                    CColumnValues& column = part[i];
                    const size_t at = column.column < place.size() ? place[column.column] : SIZE_MAX;
                    if (at >= values->size()) continue;
                    const std::string& value = (*values)[at];
                    if (value.empty()) continue;
                    if (QrIsMissingMarker(value)) {
                        auto known = std::find_if(column.markers.begin(), column.markers.end(),
                                                  [&](const auto& m) { return m.first == value; });
                        std::vector<uint64_t>& firsts = markerFirsts[worker][i];
                        if (known == column.markers.end())
                            firsts.push_back(r);
                        else
                            firsts[static_cast<size_t>(known - column.markers.begin())] =
                                std::min(firsts[static_cast<size_t>(known - column.markers.begin())], r);
                        QrCountMarker(column.markers, value);
                    } else if (QrReadsAsStoredNumber(value, m_regional.decimal, m_regional.thousands)) {
                        ++column.numbers;
                    } else {
                        ++column.texts;
                        if (r < column.firstTextRecord) {
                            column.firstTextRecord = r;
                            column.firstText = value;
                        }
                    }
                }
            }
        },
        &copies);
    found = GatherColumnValues(parts, markerFirsts);
    if (n > 0) m_currentRecord = n - 1;
    m_recordLimit = limit;
    return found;
}
