/*
 * Converts numbers to and from text independently of the process locale, mostly with
 * std::from_chars and std::to_chars, which use none. The parsers require the whole text to be
 * consumed and write the output only on success, so a caller's earlier value survives a refusal.
 * The printf family serves QrFormatC and texts too long for a fixed buffer, with the thread's
 * locale switched to C for the call and then put back. CQrCNumbersScope makes the same switch for
 * a caller's whole scope.
 */
#include "common/numtext.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

template <typename T>
bool ParseInteger(std::string_view text, T& out) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes no '+'; a lone sign or "+-" stays refused below.
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-') return false;
    }
    if constexpr (std::is_unsigned_v<T>) {
        if (first != last && *first == '-') {
            // "-0" is zero; any other negative value lies outside an unsigned type.
            T value{};
            auto [p, ec] = std::from_chars(first + 1, last, value);
            if (ec != std::errc() || p != last || value != 0) return false;
            out = 0;
            return true;
        }
    }
    T value{};
    auto [p, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || p != last) return false;
    out = value;
    return true;
}

// The C locale, made once, for the printf family.
locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

std::string ToChars(double value, std::chars_format fmt, int precision) {
    // 1e300 with 200 decimals needs 301 + 1 + 200 = 502 characters, so to_chars reports an error
    // and printf takes over below.
    char buf[400];
    auto [p, ec] = precision < 0 ? std::to_chars(buf, buf + sizeof buf, value, fmt)
                                 : std::to_chars(buf, buf + sizeof buf, value, fmt, precision);
    if (ec == std::errc()) return std::string(buf, p);
    // Very large fixed texts with many decimals: fall back to the C locale's printf.
    return fmt == std::chars_format::fixed ? QrFormatC("%.*f", precision < 0 ? 6 : precision, value)
                                           : QrFormatC("%.*e", precision < 0 ? 6 : precision, value);
}

}  // namespace

bool QrParseDouble(std::string_view text, double& out) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+') return false;
    }
    // from_chars in general format reads no hexadecimal form, but does read "nan" and "inf": refuse any
    // letter other than an exponent mark.
    for (const char* c = first; c != last; ++c) {
        const char ch = *c;
        if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '+' || ch == 'e' || ch == 'E'))
            return false;
    }
    double value = 0;
    auto [p, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // "1e" and "1-2" pass the letter check, but from_chars stops before their end; 1e400 and
    // 1e-400 both give a range error.
    if (ec != std::errc() || p != last || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// Only the sign of the power is tested, which is enough because the caller must already know that
// the number is out of range: "123e400" gives 2 + 400 = 402, an overflow, and "0.001e-400" gives
// -3 - 400 = -403, an underflow. For a number in range, such as "5", the answer means nothing.
bool QrDecimalOverflows(std::string_view digits) {
    size_t i = 0;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) ++i;
    // The power of ten of the first significant digit: its place before the point, or after it.
    int64_t power = 0;
    bool significant = false;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
        if (significant)
            ++power;
        else
            significant = digits[i] != '0';
    }
    if (i < digits.size() && digits[i] == '.') {
        for (++i; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
            // Further fraction digits do not move the first significant one, but the loop must
            // still reach the exponent mark.
            if (significant) continue;
            --power;
            significant = digits[i] != '0';
        }
    }
    // With no digit but zeros the number is zero whatever its exponent, as in "0e999".
    if (!significant) return false;
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
        ++i;
        const bool negative = i < digits.size() && digits[i] == '-';
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) ++i;
        int64_t exponent = 0;
        // The cap keeps a very long exponent from overflowing int64_t while still outweighing the
        // digit count of any ordinary text.
        for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
            exponent = std::min<int64_t>(exponent * 10 + (digits[i] - '0'), int64_t{1} << 40);
        power += negative ? -exponent : exponent;
    }
    return power >= 0;
}

bool QrDecimalBeyondDouble(std::string_view digits) {
    const char* first = digits.data();
    const char* last = first + digits.size();
    if (first != last && (*first == '+' || *first == '-')) ++first;
    double value = 0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars gives the same error for too large and too small, so QrDecimalOverflows separates
    // "1e400" (true) from "1e-400" (false).
    return result.ec == std::errc::result_out_of_range && QrDecimalOverflows(digits);
}

bool QrParseDoubleOrTinyTrimmed(std::string_view text, double& out) {
    if (QrParseDoubleTrimmed(text, out)) return true;
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789.-+eE") != std::string_view::npos) return false;
    const std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') return false;
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // On a range error from_chars still sets end past the whole number, so trailing characters are
    // caught here too. "1e-400" goes on to read as 0; "1e400" is refused as an overflow.
    if (ec != std::errc::result_out_of_range || end != digits.data() + digits.size() ||
        QrDecimalOverflows(digits))
        return false;
    out = 0;
    return true;
}

bool QrParseInt32(std::string_view text, int32_t& out) {
    return ParseInteger(text, out);
}
bool QrParseInt64(std::string_view text, int64_t& out) {
    return ParseInteger(text, out);
}
bool QrParseUInt32(std::string_view text, uint32_t& out) {
    return ParseInteger(text, out);
}
bool QrParseUInt64(std::string_view text, uint64_t& out) {
    return ParseInteger(text, out);
}
bool QrParseDoubleTrimmed(std::string_view text, double& out) {
    return QrParseDouble(TrimBlanks(text), out);
}
bool QrParseInt64Trimmed(std::string_view text, int64_t& out) {
    return QrParseInt64(TrimBlanks(text), out);
}

std::string QrFormatDouble(double value) {
    return ToChars(value, std::chars_format::general, -1);
}
std::string QrFormatPlain(double value) {
    return ToChars(value == 0 ? 0.0 : value, std::chars_format::fixed, -1);
}
double QrFloatDecimal(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    char buffer[32];
    // The float overload finds the shortest text for a float; widening to double first would bring
    // out the digits of 0.10000000149011612.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double decimal = 0;
    if (written.ec != std::errc() || std::from_chars(buffer, written.ptr, decimal).ec != std::errc())
        return static_cast<double>(value);
    return decimal;
}
std::string QrFormatFixed(double value, int precision) {
    // printf also takes a negative precision as 6; passed on unchanged, it would make ToChars
    // choose the shortest text.
    return ToChars(value, std::chars_format::fixed, precision < 0 ? 6 : precision);
}
std::string QrFormatExponent(double value, int precision) {
    return ToChars(value, std::chars_format::scientific, precision < 0 ? 6 : precision);
}
std::string QrFormatInt(int64_t value) {
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return std::string(buf, p);
}

std::string QrFormatCount(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: in 65535 at i = 2, with 5 - 2
        // = 3 left. The test for i > 0 keeps "123" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string QrVFormatC(const char* format, va_list args) {
    const locale_t previous = uselocale(CLocale());
    va_list copy;
    // vsnprintf uses up its argument list, so the first attempt works on a copy and args stays
    // fresh for the second.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string result;
    // n is the full length without the terminator, even when the text was cut: 255 still fits, 256
    // needs the second pass. A negative n, an error, gives an empty text.
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        result.assign(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        result.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(result.data(), result.size(), format, args);
        result.resize(static_cast<size_t>(n));
    }
    uselocale(previous);
    return result;
}

// uselocale acts on the calling thread alone, so the scope must end on the thread that began it,
// and nested scopes must end in reverse order to restore the right locale.
CQrCNumbersScope::CQrCNumbersScope() : m_previous(uselocale(CLocale())) {}

CQrCNumbersScope::~CQrCNumbersScope() {
    uselocale(static_cast<locale_t>(m_previous));
}

std::string QrFormatC(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string result = QrVFormatC(format, args);
    va_end(args);
    return result;
}
