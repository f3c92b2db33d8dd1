// CColumnString: the string builder through which the program writes the texts the user sees (rule texts,
// report lines, statistics). Each piece can be fitted to a column width with an alignment, and numbers are
// written with the separators the caller passes (normally the program's regional settings, common/intl.h).
//
// Widths and cuts count characters (code points), never bytes, and never split a UTF-8 sequence.
// Separators are texts and may be several bytes long. Plus a few free string functions.
//
// One builder belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CColumnString {
public:
    // The text never grows past this many bytes (0x7FFFFFFE); an append that would pass it appends what
    // fits and throws CMemoryException.
    static constexpr size_t kMaxLength = 0x7FFFFFFE;

    CColumnString() = default;
    explicit CColumnString(std::string_view text) : m_text(text) {}

    // Plain append.
    CColumnString& Append(std::string_view text);
    // Nothing for an empty text; fitted to the width when one is set; else a plain append.
    CColumnString& AppendText(std::string_view text);
    // Fitted to the width: padded with blanks (on the left when right-aligned), or cut to its last
    // characters (right-aligned) or first characters (left-aligned).
    CColumnString& AppendAligned(std::string_view text);
    // A string-table text, fitted to the width (asks the user while it cannot be loaded, see
    // QrLoadStringOrAsk).
    CColumnString& AppendResourceString(uint32_t id);
    // The value in fixed notation with `precision` decimals and `decimal` as decimal mark, `separator`
    // inserted every three digits left of it; when that is too wide for the column the ungrouped text,
    // then the exponential form, then the shorter of those two unfitted.
    CColumnString& AppendGroupedNumber(double value, std::string_view separator, std::string_view decimal,
                                       int precision);
    // Replaces the text by the value formatted as "%.<precision><format>" (the builder's own precision wins
    // over the given one; neither set: no precision) with the first "." turned into `decimal`.
    // `format` is one of f, e, E, g, G.
    void FormatNumber(char format, double value, std::string_view decimal, int precision);
    // The text's lines, split at "\r\n"; a non-empty rest after the last break is the last line.
    void SplitLines(std::vector<std::string>& lines) const;

    const std::string& GetText() const { return m_text; }
    std::string& Text() { return m_text; }
    void Empty() { m_text.clear(); }
    bool IsEmpty() const { return m_text.empty(); }

    int m_nWidth = -1;      // -1 or 0: no column width
    int m_nPrecision = -1;  // -1: none
    bool m_bRightAlign = true;

    // Lowers this string's length limit (the overflow path without kMaxLength bytes); 0 restores kMaxLength.
    void LimitLength(size_t limit) { m_limit = limit ? limit : kMaxLength; }

private:
    std::string m_text;
    size_t m_limit = kMaxLength;
};

// Formats with the standard formatting rules (C locale) into at most 1,023 bytes and appends the result.
void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Replaces every occurrence left to right, going on after the inserted text. An empty old text changes
// nothing.
void ReplaceAll(std::string& text, std::string_view oldText, std::string_view newText);
// Remove a leading or trailing run of the character.
void TrimLeadingChar(std::string& text, char c);
void TrimTrailingChar(std::string& text, char c);
