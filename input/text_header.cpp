// The text record engine's lines before the table: the records that begin with the ignore prefix, and the
// field-name record, whose texts name the columns.
#include <algorithm>

#include "common/utf8.h"
#include "input/text_chars.h"
#include "input/text_detection.h"
#include "input/text_record_engine.h"

using qrtext::CDetectProgress;

// Marks records as skipped so they are not taken as data. The prefix pass runs only for a
// delimited layout with no columns yet, and returns false only when the progress step stops it,
// keeping the marks already made. The field-name switch takes the first record not skipped by
// then, so the prefix pass has to come first.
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
        // A record shorter than the prefix compares unequal and stays.
        if (text.compare(0, prefix.size(), prefix) == 0 &&
            !s.IsSkippedRecord(static_cast<uint32_t>(r), false))
            s.AddSkippedRecord(static_cast<uint32_t>(r));
    }
    return true;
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
        // The names' record is also skipped, or it would be read as data.
        s.AddSkippedRecord(static_cast<uint32_t>(r));
        std::u32string text;
        const int64_t limit = m_recordLimit;
        // The record limit is lifted for this one read, then put back.
        m_recordLimit = -1;
        GetRecord(r, text, kDisplay);
        m_recordLimit = limit;
        for (size_t c = 0; c < s.GetFieldCount(); ++c) {
            C_ASCII_Field& f = s.GetField(c);
            std::u32string name;
            if (f.m_nStart < text.size()) {
                size_t last = text.size();  // exclusive
                if (c + 1 < s.GetFieldCount()) {
                    // The position before the next column is left out: starts 0 and 6 give
                    // characters 0 to 4. Starts 0 and 1 leave no room, so the name is empty.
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
        // The record becomes data again, and default names replace those taken from it.
        s.RemoveSkippedRecord(static_cast<uint32_t>(header));
        s.m_nHeaderRecord = 0;
        s.SetDefaultNames();
    }
}
