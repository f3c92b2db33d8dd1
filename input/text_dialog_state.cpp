/*
 * Keeps the settings behind a text import dialog and the record engine that works on those same
 * settings in step. Each setter writes the settings first, then lets the engine index the records
 * again or measure column widths, the latter while no columns exist. Parse turns the definition
 * into columns, or clears them on failure. After that NextProblem and AcceptProposal settle names
 * and kinds one at a time, and Accept stores the log path.
 */
#include "input/text_dialog_state.h"

#include "common/message_sink.h"
#include "input/text_chars.h"

namespace {

// Indexed by slot number, which is also the position in m_strDelimiters: another order here would
// switch on the wrong delimiter.
constexpr char32_t kSlotChars[5] = {U',', U';', U' ', U'\t', 0};

std::string FieldNumberText(size_t column) {
    return std::to_string(column + 1);
}

}  // namespace

CTextDialogState::CTextDialogState(const C_ASCII_File_Settings* source, CTextReaderUi* ui)
    : m_engine(std::make_unique<CTextRecordEngine>(m_settings, ui)), m_ui(ui) {
    if (source) m_settings.Assign(*source);
    // An empty special value clears the replacement too, so a pair copied from the source does not
    // stay in force.
    SetSpecialValues("", "");
}

void CTextDialogState::OpenFile(const std::string& path) {
    m_engine->OpenFile(path);
    // Set after the engine has opened the file: if that throws, the former path stays.
    m_path = path;
    if (!HasColumns()) m_engine->ComputeColumnWidths();
}

const std::string& CTextDialogState::LimitText() const {
    return m_engine->LimitText();
}

// The delimiter string may hold fewer than five characters; a slot past its end counts as off.
bool CTextDialogState::IsSlotOn(int slot) const {
    return slot >= 0 && slot < 5 && static_cast<size_t>(slot) < m_settings.m_strDelimiters.size() &&
           m_settings.m_strDelimiters[static_cast<size_t>(slot)] != qrtext::kDelimiterOff;
}

void CTextDialogState::SetDelimiterSlot(int slot, bool on) {
    if (slot < 0 || slot >= kSlotOther) return;
    // Slots not yet present are filled as off: from an empty string, switching on slot 3 gives
    // off, off, off, tab, off.
    m_settings.m_strDelimiters.resize(5, qrtext::kDelimiterOff);
    m_settings.m_strDelimiters[static_cast<size_t>(slot)] = on ? kSlotChars[slot] : qrtext::kDelimiterOff;
    if (!HasColumns()) m_engine->ComputeColumnWidths();
}

void CTextDialogState::SetOtherDelimiter(const std::string& text) {
    // Only the first character counts: "|x" gives the bar, while an empty text or "," switches the
    // slot off.
    const std::u32string chars = Utf8ToU32(text);
    char32_t c = chars.empty() ? qrtext::kDelimiterOff : chars[0];
    // Characters with a box of their own never take the other slot.
    if (c == U' ' || c == U',' || c == U';') c = qrtext::kDelimiterOff;
    m_settings.m_strDelimiters.resize(5, qrtext::kDelimiterOff);
    m_settings.m_strDelimiters[kSlotOther] = c;
    if (!HasColumns()) m_engine->ComputeColumnWidths();
}

void CTextDialogState::SetQualifier(char32_t qualifier) {
    m_settings.m_cQualifier = qualifier;
    // A line break may lie inside quotes, so the records are indexed anew before their widths are
    // measured.
    if (IsOpen()) m_engine->Reindex();
    if (!HasColumns()) m_engine->ComputeColumnWidths();
}

void CTextDialogState::SetEncoding(uint32_t encoding) {
    m_settings.m_nEncoding = encoding;
    // Special values and skipped records survive a change of encoding; the columns do not, and the
    // file is then opened again.
    ResetDefinition(false, true);
    if (IsOpen()) OpenFile(m_path);
}

void CTextDialogState::SwitchToDelimited() {
    m_settings.SetDelimited(true);
    // ComputeColumnWidths returns without measuring while fields exist, so they must go first.
    m_settings.ClearFields();
    m_settings.m_strDelimiters.assign(5, qrtext::kDelimiterOff);
    m_settings.m_cQualifier = 0;
    if (IsOpen()) {
        m_engine->Reindex();
        m_engine->ComputeColumnWidths();
    }
}

void CTextDialogState::ResetDefinition(bool clearReplacement, bool keepSkipped) {
    if (clearReplacement) SetSpecialValues("", "");
    if (!keepSkipped) {
        while (!m_settings.SkippedRecords().empty())
            m_settings.RemoveSkippedRecord(m_settings.SkippedRecords().back());
    }
    m_settings.ClearFields();
    m_settings.m_widths.clear();
    m_settings.m_nExtraWidth = 0;
    // Noted before the delimiters are reset: the records need a new index only if a qualifier was
    // in force.
    const bool requalify = m_settings.m_cQualifier != 0;
    m_settings.ResetDelimiters();
    m_settings.SetDelimited(false);
    m_settings.SetHeaderRecord(-1);
    m_settings.m_strIgnorePrefix.clear();
    if (IsOpen()) {
        if (requalify) m_engine->Reindex();
        // With the delimited flag off this measures nothing; it only drops the engine's sketch of
        // the former columns.
        m_engine->ComputeColumnWidths();
        m_settings.m_bCompleteParse = SampleIsWholeFile() ? 1 : 0;
    }
}

// True only if the engine parsed and columns exist. Without an open file nothing is touched; any
// other failure, an exception included, clears the fields and takes back the field-name mark.
bool CTextDialogState::Parse(bool firstRecordNames) {
    if (!IsOpen()) return false;
    bool ok = false;
    try {
        if (m_settings.IsDelimited() && !HasColumns()) m_engine->ComputeColumnWidths();
        // A record wider than a table may be leaves no columns: nothing is parsed (LimitText says why).
        if (!m_settings.IsDelimited() || m_engine->LimitText().empty()) {
            m_engine->SetSampleLimit(m_settings.m_bCompleteParse == 0);
            // The field-name record is marked before the parse so that its texts do not count in the kinds.
            if (firstRecordNames) m_engine->SetFieldNameRecord(true);
            ok = m_engine->Parse() == 1 && HasColumns();
        }
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        m_settings.ClearFields();
        if (firstRecordNames) m_engine->SetFieldNameRecord(false);
        return false;
    }
    if (firstRecordNames) {
        // Named again now that the columns exist.
        m_engine->SetFieldNameRecord(false);
        m_engine->SetFieldNameRecord(true);
    }
    return true;
}

void CTextDialogState::SetCompleteParse(bool on) {
    m_settings.m_bCompleteParse = on ? 1 : 0;
    // The widths may come from a sample, and later records can be wider, so they are measured
    // again over all records. Switching off keeps the widths found.
    if (on && m_settings.IsDelimited() && !HasColumns() && IsOpen()) m_engine->ComputeColumnWidths();
}

bool CTextDialogState::ApplyAdvanced(bool consecutiveAsOne, const std::string& ignorePrefix) {
    const bool flagsChanged = m_settings.ConsecutiveAsOne() != consecutiveAsOne;
    m_settings.SetConsecutiveAsOne(consecutiveAsOne);
    bool applied = false;
    // An empty prefix, or the one already set, is no change; the former prefix stays.
    if (!ignorePrefix.empty() && ignorePrefix != m_settings.m_strIgnorePrefix) {
        m_settings.m_strIgnorePrefix = ignorePrefix;
        if (IsOpen()) m_engine->ApplyIgnorePrefix();
        applied = true;
    }
    // Treating consecutive delimiters as one changes the columns: "a,,b" has two fields with it
    // and three without.
    if ((flagsChanged || applied) && IsOpen() && !HasColumns()) m_engine->ComputeColumnWidths();
    return flagsChanged || applied;
}

void CTextDialogState::SetSpecialValues(const std::string& special, const std::string& replacement) {
    const std::string s = qrtext::TrimSpaces(special);
    const std::string r = qrtext::TrimSpaces(replacement);
    if (s.empty()) {
        m_settings.m_strSpecial.clear();
        m_settings.m_strReplacement.clear();
        return;
    }
    m_settings.m_strSpecial = s;
    m_settings.m_strReplacement = PadReplacement(s, r);
}

// Answers the kind in force afterwards, which is the old one if the user declines or the kind is
// out of range, and 0 for a column that does not exist.
int CTextDialogState::SetColumnKind(size_t column, int kind) {
    if (column >= m_settings.GetFieldCount()) return 0;
    C_ASCII_Field& field = m_settings.GetField(column);
    if (field.m_nKind == kAsciiCategorical && kind == kAsciiNumeric &&
        ShowMessageById(64039, MB_YESNO | MB_ICONQUESTION, 0) != IDYES)
        return field.m_nKind;
    if (kind >= kAsciiUndecided && kind <= kAsciiNotImported) field.m_nKind = static_cast<uint8_t>(kind);
    return field.m_nKind;
}

void CTextDialogState::SetColumnName(size_t column, const std::string& name) {
    if (column < m_settings.GetFieldCount()) m_settings.GetField(column).SetName(name);
}

// Reports the first problem from the given column on, testing for a missing name, then a repeated
// name, then an undecided kind. A column can have several, so it must be asked about again after
// each remedy.
CTextDialogProblem CTextDialogState::NextProblem(size_t from) const {
    CTextDialogProblem p;
    const size_t count = m_settings.GetFieldCount();
    for (size_t i = from; i < count; ++i) {
        const C_ASCII_Field& f = m_settings.GetField(i);
        const std::string n = FieldNumberText(i);
        p.column = i;
        if (f.m_strName.empty() && f.m_nKind != kAsciiNotImported) {
            p.kind = CTextDialogProblem::kNoName;
            p.proposedName = "Field_" + n;
            p.text = "Field number " + n + " must have a name.\nSet an arbitrary name? - " + p.proposedName;
            return p;
        }
        // Repeated names are looked for only in tables of fewer than 10000 columns, and only the
        // later column is reported.
        if (count < 10000 && f.m_nKind != kAsciiNotImported && m_settings.HasNameBefore(f.m_strName, i)) {
            // The suffix grows until the name is unique among all columns, so a third equal name does not
            // become a second copy of the renamed one.
            for (int k = 2;; ++k) {
                // With the names A, A_2, A the third column tries A_2, finds it taken by the
                // second, and is offered A_3.
                const std::string candidate = f.m_strName + "_" + std::to_string(k);
                bool taken = false;
                for (size_t j = 0; j < count && !taken; ++j)
                    taken = j != i && m_settings.GetField(j).m_strName == candidate;
                if (!taken) {
                    p.proposedName = candidate;
                    break;
                }
            }
            p.kind = CTextDialogProblem::kDuplicateName;
            p.text =
                "Field number " + n + " must have a unique name.\nSet an arbitrary name? - " + p.proposedName;
            return p;
        }
        if (f.m_nKind == kAsciiUndecided) {
            p.kind = CTextDialogProblem::kNoKind;
            p.text = "Type of field number " + n + " must be specified.";
            return p;
        }
    }
    // The loop has left a column number in p, so an empty result is made afresh.
    p = CTextDialogProblem{};
    return p;
}

// An undecided kind carries no proposal, so nothing changes for it.
void CTextDialogState::AcceptProposal(const CTextDialogProblem& problem) {
    if (problem.kind == CTextDialogProblem::kNoName || problem.kind == CTextDialogProblem::kDuplicateName)
        SetColumnName(problem.column, problem.proposedName);
}

void CTextDialogState::Accept(const std::string& logPath, bool pickedHere) {
    m_settings.ResetWarningCounts();
    m_settings.CountImportedFields();
    // Compared before the new path is stored: the mark survives only for the same, non-empty path
    // that was not picked here.
    if (logPath != m_settings.m_strLogFile || pickedHere || logPath.empty())
        m_settings.m_bLogPathFromDocument = false;
    m_settings.m_strLogFile = logPath;
}
