// The text record engine's dialect: the delimiters and the text qualifier, the layout of a delimited record
// in columns of the widest values, and the widths pass that finds those columns for a new definition (with
// the sketch of their values, text_detection.h).
#include <algorithm>
#include <map>
#include <memory>

#include "common/exceptions.h"
#include "common/numtext.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "input/text_chars.h"
#include "input/text_detection.h"
#include "input/text_reader_ui.h"
#include "input/text_record_chars.h"
#include "input/text_record_engine.h"

using qrtext::CDetectProgress;
using qrtext::CodeOf;
using qrtext::IsDigit;
using qrtext::QuickClasses;
using qrtext::TakeQualifier;
using qrtext::WidenColumn;

bool CTextRecordEngine::HasLaidOutColumns() const {
    const C_ASCII_File_Settings& s = m_settings;
    if (s.GetFieldCount() != s.m_widths.size() + 1 || s.m_nResumeColumn != 0) return false;
    uint32_t start = 0;
    for (size_t k = 0; k < s.m_widths.size(); ++k) {
        const uint32_t w = s.m_widths[k];
        const uint32_t end = w == 0 ? start : start + w - 1;
        const C_ASCII_Field& f = s.GetField(k);
        if ((k > 0 && f.m_nStart != start) || f.m_nEnd != end) return false;
        start = end;
    }
    return s.GetField(s.m_widths.size()).m_nStart == start;
}

uint64_t CTextRecordEngine::LaidOutWidth() const {
    const int64_t extra = std::max<int64_t>(0, m_settings.m_nExtraWidth);
    return std::max<uint64_t>(m_settings.GetWidthSum() + static_cast<uint64_t>(extra),
                              m_source->GetLongestRecord());
}

std::u32string CTextRecordEngine::LayOutDelimited(const std::u32string& text) {
    std::u32string out;
    LayOutDelimited(text, out);
    return out;
}

void CTextRecordEngine::LayOutDelimited(const std::u32string& text, std::u32string& out) {
    LayOutDelimited(text, out, nullptr);
}

void CTextRecordEngine::LayOutDelimited(const std::u32string& text, std::u32string& out,
                                        std::vector<CSkippedBlanks>* skipped) {
    const CDelimiterSet& delimiters = Delimiters();
    const char32_t qualifier = m_settings.m_cQualifier;
    const char32_t* chars = text.data();
    const size_t end = text.empty() ? 0 : text.size() - 1;
    LayOutChars(
        chars, end, text.size(), out, skipped,
        [&](size_t j) {
            while (j < end && (qualifier == 0 || chars[j] != qualifier) && !delimiters.Is(chars[j])) ++j;
            return j;
        },
        [&](size_t j) {
            while (j < end && chars[j] != qualifier) ++j;
            return j;
        });
}

void CTextRecordEngine::LayOutDelimited(std::string_view asciiBytes, std::u32string& out,
                                        std::vector<CSkippedBlanks>* skipped) {
    const char32_t qualifier = m_settings.m_cQualifier;
    const auto* bytes = reinterpret_cast<const unsigned char*>(asciiBytes.data());
    const size_t end = asciiBytes.size();
    const qrtext::CMarkedByteFinder& stops = ByteStops();
    LayOutChars(
        bytes, end, end + 1, out, skipped, [&](size_t j) { return stops.Find(bytes, j, end); },
        [&](size_t j) {
            // A qualifier beyond ASCII is no byte of the record (and so never opens a quote in it).
            const void* at =
                qualifier < 128 ? std::memchr(bytes + j, static_cast<int>(qualifier), end - j) : nullptr;
            return at ? static_cast<size_t>(static_cast<const unsigned char*>(at) - bytes) : end;
        });
}

const qrtext::CMarkedByteFinder& CTextRecordEngine::ByteStops() {
    if (m_heldStops) return *m_byteStops;
    const CDelimiterSet& delimiters = Delimiters();
    const char32_t qualifier = m_settings.m_cQualifier;
    if (!m_byteStops || m_byteStopsSlots != delimiters.slots || m_byteStopsQualifier != qualifier) {
        bool marked[128];
        for (char32_t c = 0; c < 128; ++c)
            marked[c] = (qualifier != 0 && c == qualifier) || delimiters.ascii[c];
        m_byteStops = std::make_unique<qrtext::CMarkedByteFinder>(marked);
        m_byteStopsSlots = delimiters.slots;
        m_byteStopsQualifier = qualifier;
    }
    return *m_byteStops;
}

// The layout of a record's characters text[0, end) (code points, or ASCII bytes, each its own code point):
// findStop(j) answers where the run of characters from j on ends outside quotes (the next delimiter or
// qualifier, else end), findQualifier(j) the same inside quotes (the next qualifier, else end). `sizeHint` is
// the record's length with its line feed.
template <class Char, class FindStop, class FindQualifier>
void CTextRecordEngine::LayOutChars(const Char* text, size_t end, size_t sizeHint, std::u32string& out,
                                    std::vector<CSkippedBlanks>* skipped, FindStop findStop,
                                    FindQualifier findQualifier) {
    const C_ASCII_File_Settings& s = m_settings;
    // Every column but the last is padded to its width; the last holds the rest of the record.
    const uint64_t limit = LaidOutWidth() + s.GetWidthSum() + 3 * s.GetFieldCount() + 82;
    const size_t widths = s.m_widths.size();
    const char32_t qualifier = s.m_cQualifier;
    const bool asOne = s.ConsecutiveAsOne();
    const bool limited = s.m_nLastColumn >= 0;
    const CDelimiterSet& delimiters = Delimiters();
    out.clear();
    if (skipped) skipped->clear();
    uint64_t left = 0;  // blanks of the padding left out so far (with `skipped` only)
    out.reserve(std::min<uint64_t>(limit, sizeHint * 2 + 16));
    size_t column = 0;
    uint64_t columnStart = 0;  // where the current column began in the laid-out record
    bool quoted = false;
    bool warned = false;
    auto warn = [&](size_t from) {
        if (warned) return;
        warned = true;
        const size_t count = std::min<size_t>(256, end > from ? end - from : 0);
        std::u32string rest(text + from, text + from + count);
        Warn(FormatMessageText(QrLoadString(64084), {RecordNumberText(), U32ToUtf8(rest)}));
    };
    for (size_t i = 0; i < end; ++i) {
        const char32_t c = CodeOf(text[i]);
        if (TakeQualifier(text, i, end, qualifier, quoted, out)) continue;
        if (quoted || !delimiters.Is(c)) {
            // The run of characters up to the next qualifier (or, outside quotes, delimiter) is copied at
            // once, up to the first character past the limit, which the check below then finds as it would
            // have found it one character at a time.
            size_t j = quoted ? findQualifier(i + 1) : findStop(i + 1);
            const uint64_t used = out.size() + left;
            const uint64_t room = limit > used ? limit - used : 0;
            if (j - i > room + 1) j = i + static_cast<size_t>(room) + 1;
            if constexpr (sizeof(Char) == sizeof(char32_t)) {
                out.append(text + i, j - i);
            } else {
                const size_t at = out.size();
                out.resize(at + (j - i));
                std::copy(text + i, text + j, out.data() + at);
            }
            i = j - 1;
        } else if (column < widths) {
            if (asOne)
                while (i + 1 < end && delimiters.Is(text[i + 1])) ++i;
            // Pad the column to its laid-out width: w0 for the first, wk − 1 for the later ones.
            const uint64_t width =
                column == 0 ? s.m_widths[0] : (s.m_widths[column] > 0 ? s.m_widths[column] - 1 : 0);
            const uint64_t filled = out.size() + left - columnStart;
            if (filled < width) {
                uint64_t pad = width - filled;
                if (skipped && pad > kKeptPadding) {
                    // Four blanks show every neighbour a character's class depends on; the rest is counted.
                    out.append(kKeptPadding, U' ');
                    skipped->push_back({out.size(), pad - kKeptPadding});
                    left += pad - kKeptPadding;
                    pad = 0;
                }
                out.append(static_cast<size_t>(pad), U' ');
            }
            if (limited && column >= static_cast<size_t>(s.m_nLastColumn)) break;
            ++column;
            columnStart = out.size() + left;
        } else {
            warn(i);  // more fields than widths: the text goes on in the last column
        }
        if (out.size() + left > limit) {
            warn(i);
            out.resize(static_cast<size_t>(limit > left ? limit - left : 0));
            break;
        }
    }
    out.push_back(U'\n');
}

// What a worker of the widths pass finds in the records it reads; every part is a maximum, a minimum or a
// sum, so the parts give together what one reading of the records in order gives. Each worker's part
// lies in cache lines of its own: a worker writes it for every record.
struct alignas(64) CTextRecordEngine::CWidthPart {
    std::vector<uint32_t> widths;
    // Records by their number of fields: how many, and the first of them.
    std::map<size_t, std::pair<uint64_t, uint64_t>> fieldCounts;
    // By the index of a record's last field: the widest such last field (as WidenColumn counts it). Where
    // longer records give that field a column of its own, it must be wide enough for them too.
    std::vector<uint32_t> lastWidths;
    size_t headerFields = 0;
    uint64_t tooWide = UINT64_MAX;  // the first record with more than kMaxColumns fields
    bool any = false;               // the last record read: its number, length and end of its last delimiter
    uint64_t last = 0;
    int64_t lastLength = 0, lastAfter = 0;
    std::u32string text;
    std::unique_ptr<CRecordSketch> sketch;  // made by a complete pass
};

// The scan of one record's delimiters by the widths pass, with what it found of the record last scanned.
struct CTextRecordEngine::CWidthScan {
    // The delimiters, and with them the qualifier as the finder of a record's bytes (only read).
    CDelimiterSet delimiters;
    const qrtext::CMarkedByteFinder& finder;
    char32_t qualifier = 0;
    bool asOne = false;
    size_t k = 0;          // the delimiters counted
    size_t afterLast = 0;  // position after the last delimiter
    bool tooWide = false;  // more than kMaxColumns fields

    bool IsDelimiter(char32_t c) const { return c < 128 ? delimiters.ascii[c] : delimiters.Is(c); }
    bool IsMarked(char32_t c) const {
        return c < 128 ? finder.IsMarked(c) : (qualifier != 0 && c == qualifier) || delimiters.Is(c);
    }
    // Scans the record's characters p[0, n) (code points, or the bytes of an ASCII record: the same on
    // both) and widens part.widths to its columns; answers n.
    template <class C>
    size_t Scan(const C* p, size_t n, CWidthPart& part) {
        bool quoted = false;
        size_t previous = 0;  // position of the previous delimiter
        k = 0;
        afterLast = 0;
        tooWide = false;
        for (size_t i = 0; i < n; ++i) {
            // Ordinary characters are passed over in a tight run.
            if constexpr (sizeof(*p) == 1)
                i = finder.Find(p, i, n);
            else
                while (i < n && !IsMarked(p[i])) ++i;
            if (i == n) break;
            const char32_t c = p[i];
            if (qualifier != 0 && c == qualifier) {
                quoted = !quoted;
                if (quoted) {
                    // Inside quotes only the closing qualifier counts.
                    while (i + 1 < n && p[i + 1] != qualifier) ++i;
                }
                continue;
            }
            if (quoted) continue;
            if (!WidenColumn(part.widths, k, i, previous)) {
                tooWide = true;
                break;
            }
            ++k;
            previous = i;
            if (asOne)
                while (i + 1 < n && IsDelimiter(p[i + 1])) previous = ++i;
            afterLast = i + 1;
        }
        return n;
    }
};

void CTextRecordEngine::MeasureRecords(CWidthPart& part, CWidthScan scan, uint64_t first, uint64_t last,
                                       int64_t header) {
    const C_ASCII_File_Settings& s = m_settings;
    std::u32string& text = part.text;
    std::string_view bytes;
    // The entry of the field count met last (records mostly have the same number of fields).
    size_t lastFields = 0;
    std::pair<uint64_t, uint64_t>* lastSeen = nullptr;
    // A qualifier beyond ASCII is no byte of a record of ASCII bytes.
    const auto odd =
        static_cast<unsigned char>(scan.qualifier != 0 && scan.qualifier < 128 ? scan.qualifier : '\n');
    for (uint64_t r = first; r < last; ++r) {
        if (s.IsSkippedRecord(static_cast<uint32_t>(r), static_cast<int64_t>(r) == header)) continue;
        // The kind guess reads no skipped record (the field-name record is one); the sketch takes a record
        // of ASCII bytes, and measures it as it goes.
        const bool guessed = part.sketch && (static_cast<int64_t>(r) != header ||
                                             !s.IsSkippedRecord(static_cast<uint32_t>(r), false));
        size_t length;
        // A plain record is taken where the read-ahead holds it, without copying it.
        if (guessed && m_offsets && r >= m_offsetsFirst && r - m_offsetsFirst + 1 < m_offsets->size()) {
            const uint64_t from = (*m_offsets)[r - m_offsetsFirst], to = (*m_offsets)[r - m_offsetsFirst + 1];
            const char* held = m_source->HeldBytes(from, to, m_readAhead);
            if (held &&
                part.sketch->AddPlainRecord(scan, part.widths, reinterpret_cast<const unsigned char*>(held),
                                            static_cast<size_t>(to - from), odd, r, length)) {
                Measured(part, scan, r, length, header, lastFields, lastSeen);
                continue;
            }
        }
        // A record of ASCII bytes is scanned as it stands, without decoding.
        if (!GetRawRecord(r, text, bytes, true)) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const bool quoted = guessed && p && scan.qualifier != 0 && scan.qualifier < 128 &&
                            std::memchr(p, static_cast<int>(scan.qualifier), bytes.size());
        // A line break inside quotes would end the laid-out record where the sketch sees none.
        const bool sketched = guessed && p && (!quoted || !std::memchr(p, '\n', bytes.size()));
        if (sketched && quoted) {
            length = part.sketch->AddQuotedRecord(scan, part.widths, p, bytes.size(), r);
        } else if (sketched) {
            length = part.sketch->AddRecord(scan, part.widths, part.sketch->Keep(p, bytes.size()),
                                            bytes.size(), r);
        } else {
            length = p ? scan.Scan(p, bytes.size(), part) : scan.Scan(text.data(), text.size(), part);
            if (guessed && !scan.tooWide) part.sketch->unread.push_back(r);
        }
        Measured(part, scan, r, length, header, lastFields, lastSeen);
    }
}

void CTextRecordEngine::Measured(CWidthPart& part, const CWidthScan& scan, uint64_t r, size_t length,
                                 int64_t header, size_t& lastFields,
                                 std::pair<uint64_t, uint64_t>*& lastSeen) {
    if (scan.tooWide) {
        part.tooWide = std::min(part.tooWide, r);
        return;
    }
    if (!part.any || r > part.last) {
        part.any = true;
        part.last = r;
        part.lastLength = static_cast<int64_t>(length);
        part.lastAfter = static_cast<int64_t>(scan.afterLast);
    }
    if (part.lastWidths.size() <= scan.k) part.lastWidths.resize(scan.k + 1, 0);
    const size_t last = scan.k == 0 ? length : length - std::min(length, scan.afterLast) + 1;
    part.lastWidths[scan.k] =
        std::max(part.lastWidths[scan.k], static_cast<uint32_t>(std::min<size_t>(last, UINT32_MAX)));
    if (static_cast<int64_t>(r) == header) {
        part.headerFields = scan.k + 1;
    } else {
        if (!lastSeen || lastFields != scan.k + 1) {
            lastFields = scan.k + 1;
            lastSeen = &part.fieldCounts[lastFields];
        }
        if (lastSeen->first++ == 0 || r < lastSeen->second) lastSeen->second = r;
    }
}

void CTextRecordEngine::TakeWidthParts(const std::vector<CWidthPart>& parts) {
    C_ASCII_File_Settings& s = m_settings;
    int64_t lastLength = -1, lastAfter = 0;
    uint64_t lastRecord = 0;
    std::map<size_t, std::pair<uint64_t, uint64_t>> fieldCounts;
    std::vector<uint32_t> lastWidths;
    size_t headerFields = 0;
    for (const CWidthPart& part : parts) {
        if (s.m_widths.size() < part.widths.size()) s.m_widths.resize(part.widths.size(), 0);
        for (size_t k = 0; k < part.widths.size(); ++k)
            s.m_widths[k] = std::max(s.m_widths[k], part.widths[k]);
        for (const auto& [fields, seen] : part.fieldCounts) {
            auto [at, added] = fieldCounts.emplace(fields, seen);
            if (added) continue;
            at->second.first += seen.first;
            at->second.second = std::min(at->second.second, seen.second);
        }
        if (part.headerFields > 0) headerFields = part.headerFields;
        if (lastWidths.size() < part.lastWidths.size()) lastWidths.resize(part.lastWidths.size(), 0);
        for (size_t k = 0; k < part.lastWidths.size(); ++k)
            lastWidths[k] = std::max(lastWidths[k], part.lastWidths[k]);
        if (part.any && (lastLength < 0 || part.last > lastRecord)) {
            lastRecord = part.last;
            lastLength = part.lastLength;
            lastAfter = part.lastAfter;
        }
    }
    // A last field that longer records follow with more fields (the last name of a short field-name line)
    // is laid out whole in its column.
    for (size_t k = 0; k < lastWidths.size() && k < s.m_widths.size(); ++k)
        s.m_widths[k] = std::max(s.m_widths[k], lastWidths[k]);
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
}

bool CTextRecordEngine::ComputeColumnWidths() {
    C_ASCII_File_Settings& s = m_settings;
    m_sketch.reset();
    if (!s.IsDelimited() || s.GetFieldCount() != 0) return true;
    m_recordLimit = s.m_bCompleteParse ? -1 : GetSampleSize();
    s.m_widths.clear();
    s.m_nExtraWidth = 0;
    const uint64_t count = m_file.GetRecordCount64();
    const int64_t header = s.GetHeaderRecord();
    const uint64_t end =
        m_recordLimit >= 0 ? std::min<uint64_t>(count, static_cast<uint64_t>(m_recordLimit)) : count;
    CDetectProgress progress(m_ui, end);
    m_limitText.clear();
    m_ragged = CRaggedRecords();
    std::vector<CWidthPart> parts(DetectionWorkers(end));
    const CWidthScan scan{Delimiters(), ByteStops(), s.m_cQualifier, s.ConsecutiveAsOne()};
    // A complete pass over records of ASCII bytes also sketches their columns for the kind guess.
    if (m_sketchOn && m_recordLimit < 0 && AsciiBytesAreText())
        for (CWidthPart& part : parts) {
            part.sketch = std::make_unique<CRecordSketch>();
            part.sketch->quick = QuickClasses(m_regional);
            part.sketch->regional = m_regional;
            part.sketch->shapesHold = !IsDigit(m_regional.decimal) && !IsDigit(m_regional.thousands) &&
                                      !IsDigit(m_regional.dateSeparator);
            part.sketch->TakeDelimiters(scan.delimiters.ascii);
            part.sketch->textOnly = m_sketchTextColumns;
        }
    const bool done = RunDetectionPass(
        end, static_cast<unsigned>(parts.size()), [&](uint64_t r) { return progress.Step(r); },
        [&](CTextRecordEngine& engine, unsigned worker, uint64_t first, uint64_t last) {
            engine.MeasureRecords(parts[worker], scan, first, last, header);
        });
    if (!done) {
        s.m_widths.clear();
        s.m_nExtraWidth = 0;
        s.ClearFields();
        m_recordLimit = -1;
        return false;
    }
    uint64_t tooWide = UINT64_MAX;
    for (const CWidthPart& part : parts) tooWide = std::min(tooWide, part.tooWide);
    if (tooWide != UINT64_MAX) {
        // Refused before the widths and the columns of such a record take any room.
        m_limitText = "Line " + std::to_string(tooWide + 1) + " has more than " + QrFormatCount(kMaxColumns) +
                      " fields, the most a table may have: the working files of the analysis number the "
                      "fields of a record with 16 bits. Check the delimiters, or split the table into "
                      "narrower files.";
        s.m_widths.clear();
        s.m_nExtraWidth = 0;
        m_recordLimit = -1;
        return false;
    }
    TakeWidthParts(parts);
    for (uint32_t& w : s.m_widths) w += 3;
    m_recordLimit = -1;
    if (parts[0].sketch) {
        for (CWidthPart& part : parts)
            for (CColumnSketch& column : part.sketch->columns) column.Fold();
        for (size_t k = 1; k < parts.size(); ++k) {
            parts[0].sketch->Add(*parts[k].sketch);
            parts[k].sketch.reset();
        }
        std::sort(parts[0].sketch->unread.begin(), parts[0].sketch->unread.end());
        for (CColumnSketch& column : parts[0].sketch->columns) column.met.reset();
        parts[0].sketch->key = SketchKey();
        m_sketch = std::move(parts[0].sketch);
    }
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
