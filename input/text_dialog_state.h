// The state behind the "Text Data File" dialog: the definition being edited, the record engine over the
// opened file (the preview reads and lays out records through it), and every action of the dialog's
// controls as a plain function, so the window only moves values and asks the questions this class words.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "input/ascii_settings.h"
#include "input/text_record_engine.h"

class CTextReaderUi;

// Delimiter slots of the definition, in the order the definition keeps them.
enum : int { kSlotComma = 0, kSlotSemicolon = 1, kSlotSpace = 2, kSlotTab = 3, kSlotOther = 4 };

// One problem OK finds in the columns, with the question or message that goes with it.
struct CTextDialogProblem {
    enum Kind { kNone, kNoName, kDuplicateName, kNoKind } kind = kNone;
    size_t column = 0;
    std::string text;          // the question (Yes/No) or, for kNoKind, the OK-only message
    std::string proposedName;  // the name a Yes gives the column
};

class CTextDialogState {
public:
    // A copy of source (or a new definition) with the string replacement emptied.
    explicit CTextDialogState(const C_ASCII_File_Settings* source = nullptr, CTextReaderUi* ui = nullptr);

    C_ASCII_File_Settings& Settings() { return m_settings; }
    const C_ASCII_File_Settings& Settings() const { return m_settings; }
    CTextRecordEngine& Engine() { return *m_engine; }

    // Maps the file; throws the file exception of the mapping.
    void OpenFile(const std::string& path);
    const std::string& Path() const { return m_path; }
    bool IsOpen() const { return !m_path.empty(); }

    // What the detection of a proposed definition told the user (lines skipped, ragged records, ...),
    // shown under the preview.
    void SetNotes(std::vector<std::string> notes) { m_notes = std::move(notes); }
    const std::vector<std::string>& Notes() const { return m_notes; }
    // Why the last column pass stopped short (a record wider than a table may be), or empty.
    const std::string& LimitText() const;

    bool HasColumns() const { return m_settings.GetFieldCount() > 0; }
    // True while the record format may change (no columns detected yet or after a reset).
    bool FormatUnlocked() const { return !HasColumns(); }

    // Delimiter check boxes: the slot takes its standard character or goes off.
    void SetDelimiterSlot(int slot, bool on);
    bool IsSlotOn(int slot) const;
    // The "other" box: its first character, off when empty or one of the characters with a box of their own.
    void SetOtherDelimiter(const std::string& text);
    // 0 for none; the file is indexed again with the new qualifier.
    void SetQualifier(char32_t qualifier);
    // Encoding combo: the definition is reset keeping the skipped records and the replacement, and the
    // file mapped again in the new encoding.
    void SetEncoding(uint32_t encoding);

    // "Deli&mited": delimited records, all delimiters off, no columns.
    void SwitchToDelimited();
    // "&Reset" and "&Fixed" (clearReplacement true), an encoding change (false).
    void ResetDefinition(bool clearReplacement, bool keepSkipped = false);

    // "&Parse": widths of a delimited file, column detection, then the field-name choice. False on failure
    // (the columns are cleared; the delimiters and qualifier stay).
    bool Parse(bool firstRecordNames);
    // "First record for fields names".
    void SetFieldNameRecord(bool on) { m_engine->SetFieldNameRecord(on); }
    // "Pa&rtial" / "Com&plete".
    void SetCompleteParse(bool on);
    bool SampleIsWholeFile() const { return m_engine->GetSampleSize() == -1; }

    // "Advanced...": consecutive delimiters as one and the ignore prefix. True when the layout changed.
    bool ApplyAdvanced(bool consecutiveAsOne, const std::string& ignorePrefix);

    // The string replacement: both trimmed; the replacement padded to the special string's length; both
    // emptied when the special string is empty.
    void SetSpecialValues(const std::string& special, const std::string& replacement);

    // The selected column's kind: answers the kind that holds afterwards. A change from categorical to
    // numeric asks message 64039 first (through the message boxes); No keeps it categorical.
    int SetColumnKind(size_t column, int kind);
    void SetColumnName(size_t column, const std::string& name);

    // OK: the first problem of the columns from `from` on (kNone when all pass). The caller asks the
    // question and, on Yes, calls AcceptProposal and asks again.
    CTextDialogProblem NextProblem(size_t from = 0) const;
    void AcceptProposal(const CTextDialogProblem& problem);
    // OK after all checks passed: warning counts cleared, imported count, the log path (empty when not
    // chosen). A path the user picked here (or changed) is the user's own: the question asked before a
    // log path from a loaded document is written no longer applies.
    void Accept(const std::string& logPath, bool pickedHere);

private:
    C_ASCII_File_Settings m_settings;  // before the engine, which keeps a reference to it
    std::unique_ptr<CTextRecordEngine> m_engine;
    CTextReaderUi* m_ui;
    std::string m_path;
    std::vector<std::string> m_notes;
};
