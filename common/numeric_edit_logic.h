// What the numeric edits (CDoubleEdit, CNumberEdit in common/ui/numeric_edit.h) decide: which keys they
// take, when a text is a valid value, how a value is shown, how a spin step and leaving the edit pull an
// entry back into the allowed range, and when a refusal is reported. The window only carries out the
// reactions.
//
// A text is a value when it is a plain decimal number of the target type (double, or a 32-bit integer)
// filling the whole text; "nan", "inf", hexadecimal forms, values outside the type, an empty text and any
// text beginning with "-0" are refused.
//
// Plain state without a display; one object per edit, interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the edit does with a typed key.
enum class EditKeyVerdict {
    Default,  // to the default handling without any check (Ctrl combinations, backspace)
    Refuse,   // dropped, and the refusal reported
    Check,    // to the default handling, the text checked before and after
};

// What the edit does after an event: the text to show (when it changes), whether the whole text is then
// selected, and whether a refusal is reported (the parent's notification, else a beep).
struct EditReaction {
    std::optional<std::string> show;
    bool selectAll = false;
    bool report = false;
};

template <typename T>
class CNumericEditLogic {
public:
    static constexpr size_t kMaxText = 48;    // characters of the window text that are read
    static constexpr size_t kMaxShown = 499;  // characters a shown value may take

    // No range: every value is allowed; the last valid value is 0.
    CNumericEditLogic() = default;

    // Stores the range; the last valid value becomes half the range's width (not its midpoint). A minimum
    // above the maximum leaves no valid range and the last valid value 0.
    void SetRange(T minimum, T maximum);

    bool HasRange() const { return m_rangeValid; }
    T Minimum() const { return m_min; }
    T Maximum() const { return m_max; }
    T LastValid() const { return m_lastValid; }

    // Display of a double: minimum field width and decimals (ignored for integers).
    void SetDisplay(int width, int decimals) {
        m_width = width;
        m_decimals = decimals;
    }
    // The program's decimal separator, read again at every key (a double's text may use it).
    void SetDecimalSeparator(std::string separator) { m_separator = std::move(separator); }

    // Reads a value from the text; the value is set in every case (to what a leading number gives, else 0)
    // and the answer says whether the text is a valid value.
    bool ReadValue(std::string_view text, T& value) const;

    // The text that shows a value: "%*.*f" for doubles (always with a point, at most kMaxShown
    // characters), the decimal digits for integers.
    std::string FormatValue(T value) const;

    // When a valid range is set and the value lies outside it, replaces it by the nearer bound.
    bool ClampToRange(T& value) const;

    // A typed character (a code point): what happens to it.
    EditKeyVerdict ClassifyKey(char32_t key, bool ctrlDown) const;

    // Around the default handling of a checked key: the text before and after it.
    void BeforeCheckedKey(std::string_view text);
    EditReaction AfterCheckedKey(std::string_view newText);

    // A spin step (+1 up, -1 down) from the current text.
    EditReaction Step(int delta, std::string_view text);

    // Leaving the edit with this text.
    EditReaction LeaveEdit(std::string_view text);

private:
    bool InRange(T value) const { return !m_rangeValid || (m_min <= value && value <= m_max); }

    bool m_rangeValid = false;
    T m_min{};
    T m_max{};
    T m_lastValid{};
    int m_width = 0;
    int m_decimals = 0;
    std::string m_separator = ".";
};

using CDoubleEditLogic = CNumericEditLogic<double>;
using CNumberEditLogic = CNumericEditLogic<int32_t>;

extern template class CNumericEditLogic<double>;
extern template class CNumericEditLogic<int32_t>;
