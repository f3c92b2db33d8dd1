// CQrPrintInfo: the one text-stream output interface of every report. A writer appends texts and numbers
// to the target's buffer, asks the target for style codes and appends them like text, marks headings,
// items, pages and the document's start and end, and flushes. A target (a subclass) decides what a flush
// does with the buffer and what the style codes are: plain-text targets have empty codes, the printer
// control characters, the rich-text targets RTF control words. So one writer serves every output kind.
//
// The interface also carries two report-wide services: the glossary codes of field names (A, B, ... Y, A1,
// B1, ...) that the formula-rule writers print in place of names, and the field index (CQrIndex), the
// fields with the numbers of the rules that mention them, printed after the rules under "FIELD INDEX".
//
// Ownership: the command that creates a target owns it and deletes it after use. The analysis context is
// not owned. A target is used by one thread at a time and takes no lock; the progress box it steps pumps
// the user-interface messages from inside BeginItem and StepPageProgress.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/columnstring.h"
#include "common/object.h"
#include "model/printcontext.h"

class CQrField;
class CQrPrintInfo;

// One entry of the field index: the field it is about and the numbers of the rules that mention it, in
// order of addition and without repeats.
class CQrLawsArray : public CQrObject {
    QR_DECLARE_DYNAMIC(CQrLawsArray)
public:
    CQrLawsArray(const CQrField* field, int position, std::string name)
        : m_field(field), m_position(position), m_name(std::move(name)) {}

    const CQrField* GetField() const { return m_field; }
    int GetPosition() const { return m_position; }
    const std::string& GetName() const { return m_name; }
    const std::vector<int32_t>& GetNumbers() const { return m_numbers; }

    // Appends the number unless it is already there.
    void AddNumber(int32_t number);

private:
    const CQrField* m_field;
    int m_position;
    std::string m_name;
    std::vector<int32_t> m_numbers;
    std::unordered_set<int32_t> m_seen;  // beside the ordered list, so "already there" costs O(1)
};

// The field index of one output: entries in order of first use, at most one per field position.
class CQrIndex : public CQrObject {
    QR_DECLARE_DYNAMIC(CQrIndex)
public:
    // Records number under the field; a memory failure sets the failed flag and records nothing.
    void Add(const CQrField* field, int position, const std::string& name, int32_t number);

    // Writes the index through any target and empties it.
    void Print(CQrPrintInfo& target);

    bool IsFailed() const { return m_failed; }
    void SetFailed(bool failed) { m_failed = failed; }
    bool IsEmpty() const { return m_entries.empty(); }
    const std::vector<std::unique_ptr<CQrLawsArray>>& GetEntries() const { return m_entries; }
    void Clear();

private:
    std::vector<std::unique_ptr<CQrLawsArray>> m_entries;
    std::unordered_map<int, size_t> m_byPosition;
    bool m_failed = false;
};

// Order of field names in the field index: character code by character code, case-sensitive, each
// character taken at its Windows-1252 code where it has one (characters outside that set sort after it, by
// code point).
bool QrIndexNameLess(const std::string& a, const std::string& b);

class CQrPrintInfo : public CQrObject {
    QR_DECLARE_DYNAMIC(CQrPrintInfo)
public:
    explicit CQrPrintInfo(CQrPrintContext* context);
    ~CQrPrintInfo() override;
    CQrPrintInfo(const CQrPrintInfo&) = delete;
    CQrPrintInfo& operator=(const CQrPrintInfo&) = delete;

    // ---- Output frame ----
    virtual int BeginOutput() { return 1; }
    virtual int EndOutput() { return 1; }
    // Passes the buffer to WriteText, then empties it keeping its allocation.
    virtual void Flush();
    // What a flush does with the text: every target supplies it.
    virtual void WriteText(const std::string& text) = 0;
    virtual void BeginHeading() {}
    virtual void EndHeading() {}
    // Steps the lent print progress box by item with the item counter (the argument is not used for it).
    // The item is the rule being written (a CQrLaw of laws/law.h, known here by its base), or null.
    virtual void BeginItem(const CQrObject* item);
    virtual void EndItem() {}
    virtual void BeginDocument() {}
    virtual void EndDocument() {}
    virtual void FlushBlock() {}
    virtual int NewPage() { return 1; }
    // The next `lines` lines belong together (a title and what it heads): a target with pages starts a new
    // page when they do not fit below what is printed (at most a page's worth is kept together).
    virtual void KeepLinesTogether(int /*lines*/) {}
    // Steps the lent print progress box by page with the step number (the item is not used for it).
    virtual void StepPageProgress(const void* item, int32_t step);
    virtual void EndPageProgress() {}

    // ---- Layout ----
    virtual void ApplyTabStops() {}
    virtual int FitColumnWidth(const std::vector<std::string>& texts, int column);
    virtual void SetRunningTitle(const std::string& text, bool titleFresh);
    virtual void ClearTabStops() { m_tabStops.clear(); }
    // The text prepared for the target's line width; plain targets return it unchanged.
    virtual std::string WrapText(const std::string& text) { return text; }

    // ---- Style codes (texts the writer appends with AppendText; empty where the medium has none) ----
    virtual std::string ItalicOn() { return {}; }
    virtual std::string ItalicOff() { return {}; }
    virtual std::string BoldOn() { return {}; }
    virtual std::string BoldOff() { return {}; }
    virtual std::string UnderlineOn() { return {}; }
    virtual std::string UnderlineOff() { return {}; }
    // Ends all styles.
    virtual std::string PlainStyle() { return {}; }
    // Appends HighlightCode(colour) and UnderlineOn to the buffer; returns an empty text.
    virtual std::string BeginHighlight(const std::string& colour);
    // Appends UnderlineOff and HighlightOffCode to the buffer; returns an empty text.
    virtual std::string EndHighlight();
    virtual std::string EmphasisOn() { return UnderlineOn(); }
    virtual std::string EmphasisOff() { return UnderlineOff(); }
    virtual std::string HighlightCode(const std::string& colour);
    virtual std::string HighlightOffCode() { return {}; }
    virtual void ReservedHook(int32_t) {}
    virtual std::string LeftToRightCode() { return {}; }
    virtual std::string RightToLeftCode() { return {}; }
    // The codes put around a text of the data so that its direction cannot reach the words around it:
    // empty where nothing orders the text by direction; the windows' rich-text targets give the first-strong
    // and the pop directional isolate.
    virtual std::string IsolateOn() { return {}; }
    virtual std::string IsolateOff() { return {}; }
    // The texts put around one record number of a deviation list.
    virtual std::string RuleStartCode(uint32_t record, int field, int valueCode);
    virtual std::string RuleEndCode() { return {}; }
    virtual std::string ColourOnCode() { return {}; }
    virtual std::string ColourOffCode() { return {}; }
    // Bracket text that a rich-text target takes unescaped.
    virtual void BeginRawRtf() {}
    virtual void EndRawRtf() {}
    // Whether the target takes the lines of a long list put together by its writer: its style, direction
    // and isolate codes are all empty and asking for them does nothing, and the texts, words and numbers
    // (with no field width set) it is given go into the buffer as they stand. A writer may then append
    // many lines at once with AppendWholeLines, each begun with WholeLineEnd(). A target says so for itself
    // alone (a subclass that has codes or line ends of its own must not inherit it): none does by default.
    virtual bool TakesWholeLines() const { return false; }
    // What AppendBreak(1) appends, for a writer that puts lines together for a target that takes them whole.
    virtual std::string_view WholeLineEnd() const { return "\r\n"; }
    // Appends lines put together by the writer, each begun with WholeLineEnd(): what AppendBreak(1) and
    // AppendWords of each line would append.
    virtual void AppendWholeLines(std::string_view lines) { AppendRaw(lines); }

    // ---- Buffer room ----
    // Makes the buffer's allocation at least count characters.
    virtual std::string& ReserveChars(size_t count);
    // Reserves room for lines (capped at 100000); returns the lines granted.
    virtual int ReserveLines(int lines);
    // Grows the room by lines beyond the buffer's length, up to the cap; returns the lines granted.
    virtual int GrowLines(int lines);

    // ---- Appending ----
    virtual void ResetNumberFormat();
    virtual CQrPrintInfo& AppendSpace(int unused = 0);
    virtual CQrPrintInfo& SetAlignment(int32_t alignment);
    virtual CQrPrintInfo& SetPrecision(int32_t precision);
    virtual CQrPrintInfo& SetFieldWidth(int32_t width);
    // A string-table text, never fitted to the width.
    virtual CQrPrintInfo& AppendResourceString(uint32_t id);
    virtual CQrPrintInfo& AppendUInt64(uint64_t value);
    virtual CQrPrintInfo& AppendInt64(int64_t value);
    virtual CQrPrintInfo& AppendChar(char c);
    virtual CQrPrintInfo& AppendByte(uint8_t value);
    // The value with the currency digits as decimals, grouped and fitted.
    virtual CQrPrintInfo& AppendDoubleDefault(double value);
    // 0 a tab, 1 a line end "\r\n", 2 a blank; other kinds append nothing.
    virtual CQrPrintInfo& AppendBreak(int kind);
    virtual CQrPrintInfo& AppendCString(const std::string& text);
    // A text of the data inside the report's own words: its controls as visible escapes
    // (common/visible_text.h), enclosed in the isolate codes.
    CQrPrintInfo& AppendSourceText(const std::string& text);
    // The value with the set precision (the number digits when it is negative), grouped and fitted.
    virtual CQrPrintInfo& AppendDouble(double value);
    virtual CQrPrintInfo& AppendULong(uint32_t value);
    virtual CQrPrintInfo& AppendLong(int32_t value);
    virtual CQrPrintInfo& AppendUShort(uint16_t value);
    virtual CQrPrintInfo& AppendInt(int value);
    virtual CQrPrintInfo& AppendText(const char* text);
    // Up to the text's first NUL, as the C string it holds; an empty text (a target's empty style code)
    // appends nothing.
    CQrPrintInfo& AppendText(const std::string& text) {
        return text.empty() ? *this : AppendText(text.c_str());
    }
    // Appends all of a text of the writer's own words whose length is known, as AppendText appends the
    // text: a long list appends its fixed words without measuring them at every line.
    CQrPrintInfo& AppendWords(std::string_view text) {
        AppendRaw(text);
        return *this;
    }

    // ---- Report-wide services ----
    // The field's glossary code, handed out on first request.
    std::string GetGlossaryCode(const CQrField& field);
    // Position + 1 of the first glossary slot holding code, 0 when none does.
    int FindGlossaryCode(const std::string& code) const;
    // Records the current item counter under the field in the field index.
    void AddRuleToIndex(const CQrField& field);
    // Shows text as the step text of the lent print progress box, keeping the percent reached.
    void SetProgressText(const std::string& text);
    // The glossary code of the n-th code handed out (0-based).
    static std::string MakeGlossaryCode(int32_t n);

    // ---- State read and written by writers ----
    int32_t GetItemCounter() const { return m_nItem; }
    void SetItemCounter(int32_t item) { m_nItem = item; }
    // Increments the item counter and returns it (writers that number their items).
    int32_t NextItemNumber() { return ++m_nItem; }
    // The wide-line flag: set by the run-report writers to the print-deviations option; rules then list
    // their deviating records, and lines are reserved 1000 characters wide instead of 800.
    bool IsWideLines() const { return m_bWideLines; }
    void SetWideLines(bool wide) { m_bWideLines = wide; }
    bool IsPrintingDeviations() const { return m_bWideLines; }
    // With lists once set (an output of many pieces that each print their rules, such as the deviations
    // with their rules), a rule's deviation list is written whole the first time only; later the rule says
    // where it was written: the place text current then ("Deviation #5").
    void SetDeviationListsOnce(bool once) { m_bListsOnce = once; }
    void SetListPlace(const std::string& place) { m_listPlace = place; }
    // Whether the deviation list `list` (any address that names the list for the output) is to be written
    // now; when not, `place` is where it was written.
    bool TakeDeviationList(const void* list, std::string& place);
    bool IsNumbering() const { return m_bNumbering; }
    void SetNumbering(bool numbering) { m_bNumbering = numbering; }
    bool IsFailed() const { return m_bFailed; }
    void SetFailed(bool failed) { m_bFailed = failed; }
    bool IsRightToLeft() const { return m_bRightToLeft; }
    CQrPrintContext* GetContext() const { return m_pContext; }
    CQrIndex& GetIndex() { return m_index; }
    std::vector<uint32_t>& GetTabStops() { return m_tabStops; }
    const std::vector<uint32_t>& GetTabStops() const { return m_tabStops; }
    // The text appended and not yet flushed (the whole report for the string target).
    const std::string& GetBuffer() const { return m_buffer; }
    int32_t GetCodesGiven() const { return m_nCodesGiven; }
    int32_t GetFieldWidth() const { return m_numberFormat.m_nWidth; }
    int32_t GetPrecision() const { return m_precision; }
    int32_t GetAlignment() const { return m_numberFormat.m_bRightAlign ? 1 : 0; }

    static constexpr int kMaxLines = 100000;

protected:
    // Appends to the buffer; a memory failure sets the failed flag.
    void AppendRaw(std::string_view text);
    // The buffer as the target's flush sees it.
    std::string& Buffer() { return m_buffer; }
    int LineSize() const { return m_bWideLines ? 1000 : 800; }
    // Appends a number's digits fitted to the set width and alignment.
    void AppendFitted(std::string_view digits);
    // Appends the value grouped with the regional separators and fitted.
    void AppendGrouped(double value, int decimals);

    int32_t m_nItem = 0;
    bool m_bWideLines = false;
    bool m_bNumbering = true;
    bool m_bFailed = false;
    CQrPrintContext* m_pContext;
    std::vector<std::string> m_glossary;
    int32_t m_nCodesGiven = 0;
    CQrIndex m_index;
    std::string m_buffer;
    std::string m_codeScratch;
    // The number format: its text is the scratch of each appended number; width -1 (none) and right
    // alignment at first. The decimals of AppendDouble are kept beside it (-1: the regional digits).
    CColumnString m_numberFormat;
    int32_t m_precision = -1;
    std::vector<uint32_t> m_tabStops;
    bool m_bRightToLeft = false;
    bool m_bListsOnce = false;
    std::string m_listPlace;
    std::unordered_map<const void*, std::string> m_listedAt;
};
