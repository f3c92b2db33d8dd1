/*
 * Builds a text piece by piece; the Append family ends in Append, which alone enforces the byte
 * limit. With a width set, AppendText goes through AppendAligned, as AppendResourceString does, so
 * width and alignment must be set before the piece they apply to. AppendGroupedNumber formats in
 * scratch builders and hands on the first form that fits. FormatNumber and Text() reach the string
 * directly and are not held to the limit.
 */
#include "common/columnstring.h"

#include <algorithm>
#include <cstdarg>

#include "common/exceptions.h"
#include "common/numtext.h"
#include "common/stringtable.h"
#include "common/utf8.h"

CColumnString& CColumnString::Append(std::string_view text) {
    const size_t limit = m_limit;
    // The min makes the room 0, not a huge wrapped number, when LimitLength has set a limit below
    // the present length.
    if (text.size() > limit - std::min(limit, m_text.size())) {
        const size_t room = limit - std::min(limit, m_text.size());
        // The whole characters that fit are kept before the throw, so a caller that catches the
        // exception finds the text changed.
        m_text.append(text.substr(0, QrUtf8FitBytes(text, room)));
        throw CMemoryException();
    }
    m_text.append(text);
    return *this;
}

CColumnString& CColumnString::AppendText(std::string_view text) {
    if (text.empty()) return *this;
    if (m_nWidth > 0) return AppendAligned(text);
    return Append(text);
}

CColumnString& CColumnString::AppendAligned(std::string_view text) {
    // An empty piece adds nothing, not even a column of blanks.
    if (text.empty()) return *this;
    if (m_nWidth <= 0) return Append(text);
    const size_t width = static_cast<size_t>(m_nWidth);
    const size_t length = QrUtf8Length(text);
    if (length == width) return Append(text);
    if (length < width) {
        const std::string pad(width - length, ' ');
        if (m_bRightAlign) {
            Append(pad);
            return Append(text);
        }
        Append(text);
        return Append(pad);
    }
    // At width 3, "abcde" gives "cde" here and "abc" in the left-aligned cut below.
    if (m_bRightAlign) return Append(text.substr(QrUtf8SuffixStart(text, width)));
    return Append(text.substr(0, QrUtf8PrefixBytes(text, width)));
}

CColumnString& CColumnString::AppendResourceString(uint32_t id) {
    return AppendAligned(QrLoadStringOrAsk(id));
}

void CColumnString::FormatNumber(char format, double value, std::string_view decimal, int precision) {
    const int p = m_nPrecision >= 0 ? m_nPrecision : precision;
    switch (format) {
        case 'f':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            break;
        default:
            format = 'f';
            break;
    }
    const char spec[] = {'%', '.', '*', format, '\0'};
    const char plain[] = {'%', format, '\0'};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    m_text = p >= 0 ? QrFormatC(spec, p, value) : QrFormatC(plain, value);
#pragma GCC diagnostic pop
    // A number written without a fraction has no point and stays as it is.
    const size_t point = m_text.find('.');
    if (point != std::string::npos) m_text.replace(point, 1, decimal);
}

CColumnString& CColumnString::AppendGroupedNumber(double value, std::string_view separator,
                                                  std::string_view decimal, int precision) {
    CColumnString grouped;
    grouped.FormatNumber('f', value, decimal, precision);
    const std::string ungrouped = grouped.GetText();
    if (!separator.empty() && !decimal.empty()) {
        std::string& g = grouped.Text();
        const size_t k = g.find(decimal);
        if (k != std::string::npos) {
            // Runs from right to left, so an insertion never shifts the positions still to come:
            // "1234567.50" becomes "1234,567.50", then "1,234,567.50". The sign test stops
            // "-123456.0" at "-123,456.0" instead of "-,123,456.0".
            for (size_t pos = k; pos > 3;) {
                pos -= 3;
                if (g[pos - 1] == '-') break;
                g.insert(pos, separator);
            }
        }
    }
    // Called only once the width is known to be positive; a negative one would turn huge in the
    // cast and let everything fit.
    const auto fits = [this](const std::string& t) {
        return QrUtf8Length(t) <= static_cast<size_t>(m_nWidth);
    };
    if (m_nWidth <= 0 || fits(grouped.GetText())) return AppendAligned(grouped.GetText());
    if (fits(ungrouped)) return AppendAligned(ungrouped);
    CColumnString exponent;
    exponent.FormatNumber('e', value, decimal, precision);
    if (fits(exponent.GetText())) return AppendAligned(exponent.GetText());
    // Goes out uncut through Append, since AppendAligned would drop digits and show a different
    // number. Equal lengths keep the ungrouped text.
    const std::string& shorter =
        QrUtf8Length(exponent.GetText()) < QrUtf8Length(ungrouped) ? exponent.GetText() : ungrouped;
    return Append(shorter);
}

// "a\r\n\r\nb" gives "a", an empty line and "b"; a closing break adds no empty last line, and an
// empty text gives no lines.
void CColumnString::SplitLines(std::vector<std::string>& lines) const {
    lines.clear();
    size_t start = 0;
    for (;;) {
        const size_t brk = m_text.find("\r\n", start);
        if (brk == std::string::npos) break;
        lines.emplace_back(m_text, start, brk - start);
        start = brk + 2;
    }
    if (start < m_text.size()) lines.emplace_back(m_text, start);
}

void AppendFormat(std::string& text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string piece = QrVFormatC(format, args);
    va_end(args);
    // The formatting buffer holds 1,024 characters with its terminator.
    if (piece.size() > 1023) piece.resize(QrUtf8FitBytes(piece, 1023));
    text += piece;
}

void ReplaceAll(std::string& text, std::string_view oldText, std::string_view newText) {
    // An empty text is found at every position, so the loop would not end.
    if (oldText.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(oldText, pos)) != std::string::npos) {
        text.replace(pos, oldText.size(), newText);
        // Stepping over the inserted text lets "a" be replaced by "aa" without matching its own
        // result.
        pos += newText.size();
    }
}

void TrimLeadingChar(std::string& text, char c) {
    const size_t n = text.find_first_not_of(c);
    text.erase(0, n == std::string::npos ? text.size() : n);
}

void TrimTrailingChar(std::string& text, char c) {
    const size_t n = text.find_last_not_of(c);
    text.erase(n == std::string::npos ? 0 : n + 1);
}
