/*
 * Decides how a numeric edit answers keys, spin steps and being left, without touching a window. A
 * typed character goes through ClassifyKey; for a Check verdict the caller passes the old text to
 * BeforeCheckedKey and the new one to AfterCheckedKey. They share m_lastValid, the value shown
 * again when a text is refused. The range is not enforced while typing; Step and LeaveEdit apply
 * it. ReadValue reads the text for all of them.
 */
#include "common/numeric_edit_logic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numtext.h"

namespace {

// The longest leading part of the text that looks like a number of the type, for the value a failed read
// still gives (as a C conversion of the text would).
std::string_view LeadingNumber(std::string_view text, bool withFraction) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (withFraction && i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    }
    // An exponent is not taken, so "1.5e" gives "1.5".
    return text.substr(0, i);
}

bool Parse(std::string_view text, double& value) {
    return QrParseDouble(text, value);
}
bool Parse(std::string_view text, int32_t& value) {
    return QrParseInt32(text, value);
}

}  // namespace

template <typename T>
void CNumericEditLogic<T>::SetRange(T minimum, T maximum) {
    if (minimum > maximum) {
        m_rangeValid = false;
        m_lastValid = T{};
        return;
    }
    m_rangeValid = true;
    m_min = minimum;
    m_max = maximum;
    // The full int32_t range is 4294967295 wide, too much for 32 bits, but its half, 2147483647,
    // fits again.
    if constexpr (std::is_integral_v<T>)
        m_lastValid = static_cast<T>((static_cast<int64_t>(maximum) - minimum) / 2);
    else
        m_lastValid = (maximum - minimum) / 2;
}

template <typename T>
bool CNumericEditLogic<T>::ReadValue(std::string_view text, T& value) const {
    std::string s(text.substr(0, kMaxText));
    if constexpr (!std::is_integral_v<T>) {
        // Only the first separator becomes a point, so with a comma "1,5" reads as 1.5 and "1,5,2"
        // is refused.
        if (m_separator != "." && !m_separator.empty()) {
            const size_t at = s.find(m_separator);
            if (at != std::string::npos) s = s.substr(0, at) + '.' + s.substr(at + m_separator.size());
        }
    }
    std::string_view body = s;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);  // a C conversion takes a plus sign
    // A text such as "-0.5" parses but is still refused; value then comes from the leading number
    // below, here -0.5.
    if (Parse(body, value) && !s.empty() && s.rfind("-0", 0) != 0) return true;
    const std::string_view lead = LeadingNumber(s, !std::is_integral_v<T>);
    std::string_view leadBody = lead;
    if (!leadBody.empty() && leadBody.front() == '+') leadBody.remove_prefix(1);
    // For int32_t, "12abc" leaves 12 in value, while "99999999999" is too large even as a leading
    // number and leaves 0.
    if (!Parse(leadBody, value)) value = T{};
    return false;
}

template <typename T>
std::string CNumericEditLogic<T>::FormatValue(T value) const {
    if constexpr (std::is_integral_v<T>) {
        return QrFormatInt(value);
    } else {
        // Bounded: the owner's width and decimals can never write past the shown length.
        const int decimals = std::clamp(m_decimals, 0, static_cast<int>(kMaxShown));
        std::string text = std::isfinite(value) ? QrFormatFixed(value, decimals) : std::string();
        const size_t width = static_cast<size_t>(std::clamp(m_width, 0, static_cast<int>(kMaxShown)));
        if (text.size() < width) text.insert(0, width - text.size(), ' ');
        if (text.size() > kMaxShown) text.resize(kMaxShown);
        return text;
    }
}

template <typename T>
bool CNumericEditLogic<T>::ClampToRange(T& value) const {
    if (!m_rangeValid) return false;
    if (value < m_min) {
        value = m_min;
        return true;
    }
    if (value > m_max) {
        value = m_max;
        return true;
    }
    return false;
}

template <typename T>
EditKeyVerdict CNumericEditLogic<T>::ClassifyKey(char32_t key, bool ctrlDown) const {
    if (ctrlDown) return EditKeyVerdict::Default;
    if (key >= U'0' && key <= U'9') return EditKeyVerdict::Check;
    if constexpr (!std::is_integral_v<T>) {
        if (m_separator.size() == 1 && key == static_cast<unsigned char>(m_separator[0]))
            return EditKeyVerdict::Check;
    }
    if (key == U'\b') return EditKeyVerdict::Default;
    if (key == U'-') return m_rangeValid && m_min >= 0 ? EditKeyVerdict::Refuse : EditKeyVerdict::Check;
    // For a double this also drops '+' and 'e', although ReadValue accepts both in a text.
    return EditKeyVerdict::Refuse;
}

template <typename T>
void CNumericEditLogic<T>::BeforeCheckedKey(std::string_view text) {
    T value;
    if (ReadValue(text, value)) m_lastValid = value;
}

template <typename T>
EditReaction CNumericEditLogic<T>::AfterCheckedKey(std::string_view newText) {
    // A value outside the range passes here: with 10 to 20 allowed, "1" must be possible on the
    // way to "15".
    EditReaction r;
    T value;
    if (ReadValue(newText, value)) {
        m_lastValid = value;
    } else if (newText != "-") {  // a minus sign alone is allowed while typing
        r.report = true;
        r.show = FormatValue(m_lastValid);
    }
    return r;
}

template <typename T>
EditReaction CNumericEditLogic<T>::Step(int delta, std::string_view text) {
    EditReaction r;
    T value;
    // The answer is ignored because value is set even for a bad text: "12abc" steps from 12, an
    // empty text from 0.
    ReadValue(text, value);
    T stepped;
    if constexpr (std::is_integral_v<T>) {
        // Adding in 64 bits lets 2147483647 + 1 be seen as too large instead of overflowing.
        const int64_t wide = static_cast<int64_t>(value) + delta;
        if (wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max()) {
            r.report = true;  // the type itself is the range here
            r.selectAll = true;
            return r;
        }
        stepped = static_cast<T>(wide);
    } else {
        stepped = value + delta;
    }
    if (InRange(stepped)) {
        m_lastValid = stepped;
        r.show = FormatValue(stepped);
        return r;
    }
    r.report = true;
    // The value before the step is clamped, not the stepped one. With 0 to 10, a step up from 10
    // leaves the text alone, and one from 25 shows 10.
    if (ClampToRange(value)) r.show = FormatValue(value);
    r.selectAll = true;
    return r;
}

template <typename T>
EditReaction CNumericEditLogic<T>::LeaveEdit(std::string_view text) {
    EditReaction r;
    T value;
    if (ReadValue(text, value)) {
        if (InRange(value)) {
            m_lastValid = value;
            return r;
        }
        ClampToRange(value);
        m_lastValid = value;
    } else {
        // The last valid value may itself lie outside: a range of 10 to 20 starts it at 5, which
        // becomes 10 here.
        ClampToRange(m_lastValid);
    }
    r.show = FormatValue(m_lastValid);
    r.selectAll = true;
    r.report = true;
    return r;
}

// The member bodies are in this file and the header declares these instances extern, so a further
// type needs its own line here and a Parse overload.
template class CNumericEditLogic<double>;
template class CNumericEditLogic<int32_t>;
