#include "join/connect_reading.h"

namespace {

// A span of a reader that keeps no more than where a name and a value stand.
QrConnectSpan SpanAt(size_t begin, size_t keyEnd, size_t valueBegin, size_t end) {
    QrConnectSpan span;
    span.begin = begin;
    span.keyEnd = keyEnd;
    span.valueBegin = valueBegin;
    span.end = end;
    return span;
}

}  // namespace

std::string QrConnectSpanValue(const std::string& text, const QrConnectSpan& span) {
    if (!span.braced) return text.substr(span.valueBegin, span.end - span.valueBegin);
    std::string value;
    const size_t stop = span.closed ? span.end - 1 : span.end;
    for (size_t i = span.valueBegin + 1; i < stop; ++i) {
        value += text[i];
        if (text[i] == '}') ++i;  // the first of two
    }
    return value;
}

bool QrReadAsPsqlOdbc(const std::string& text, std::vector<QrConnectSpan>& spans) {
    spans.clear();
    auto add = [&](size_t begin, size_t eq, size_t valueEnd) {
        spans.push_back(SpanAt(begin, eq, eq + 1, valueEnd));
    };
    const size_t n = text.size();
    size_t at = 0;
    size_t resume = std::string::npos;  // where the splitting goes on after a braced value
    size_t next = 0;                    // where it would go on otherwise
    for (;;) {
        at = resume != std::string::npos ? resume : next;
        resume = std::string::npos;
        while (at < n && text[at] == ';') ++at;
        if (at >= n) return true;
        const size_t pieceEnd = std::min(text.find(';', at), n);
        next = pieceEnd + 1;
        const size_t eq = text.find('=', at);
        if (eq == std::string::npos || eq >= pieceEnd) continue;
        const size_t v = eq + 1;
        if (v >= pieceEnd || text[v] != '{' || pieceEnd >= n) {
            // A plain value, or a braced one in the last piece: the rest of the piece.
            add(at, eq, pieceEnd);
            if (pieceEnd >= n) return true;
            continue;
        }
        // The ";" that ended the piece is given back once a closing brace is looked for beyond it.
        bool split = true;
        auto limit = [&](size_t from) { return split && from <= pieceEnd ? pieceEnd : n; };
        auto brace = [&](size_t from) {
            const size_t found = text.find('}', from);
            return found < limit(from) ? found : std::string::npos;
        };
        auto after = [&](size_t close) -> char { return close + 1 >= limit(close) ? '\0' : text[close + 1]; };
        size_t close = brace(v);
        if (close != std::string::npos && close + 1 == pieceEnd) {
            add(at, eq, pieceEnd);
            continue;
        }
        size_t valueEnd = std::string::npos;
        for (size_t from = v; from < n; close = brace(from)) {
            if (close == std::string::npos) {
                if (!split) return false;
                close = text.find('}', pieceEnd + 1);
                if (close == std::string::npos) return false;
                split = false;
            }
            if (after(close) == '}') {
                from = close + 2;
                if (from >= n) break;
                if (split && from == pieceEnd) split = false;
                continue;
            }
            if (after(close) == ';' || after(close) == '\0') {
                valueEnd = close + 1;
                resume = close + 2;
                if (resume + 1 >= n) resume = n;  // a last character alone is not read
                break;
            }
            return false;
        }
        // When the text ended on a doubled brace, the value runs to the end and the splitting goes on after
        // the piece the value began in, inside the value.
        if (valueEnd == std::string::npos) valueEnd = n;
        add(at, eq, valueEnd);
    }
}

std::vector<QrConnectSpan> QrReadAsFreeTds(const std::string& whole) {
    std::vector<QrConnectSpan> spans;
    const std::string text = whole.substr(0, whole.find('\0'));
    const size_t n = text.size();
    size_t at = 0;
    while (at < n) {
        while (at < n && text[at] == ';') ++at;
        const size_t eq = text.find('=', at);
        if (eq == std::string::npos) break;
        while (at < eq && text[at] == ' ') ++at;
        size_t v = eq + 1;
        size_t end = n;
        if (v < n && text[v] == '{') {
            ++v;
            for (size_t close = text.find('}', v); close != std::string::npos;
                 close = text.find('}', close + 1))
                if (close + 1 < n && text[close + 1] == ';') {
                    end = close;
                    break;
                }
        } else {
            end = std::min(text.find(';', v), n);
        }
        spans.push_back(SpanAt(at, eq, v, end));
        if (end >= n) break;
        at = end + (text[end] == '}' ? 2 : 1);
    }
    return spans;
}

std::vector<QrConnectSpan> QrReadWithoutBraces(const std::string& text) {
    std::vector<QrConnectSpan> spans;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(';', at), text.size());
        const size_t eq = text.find('=', at);
        if (eq < end) spans.push_back(SpanAt(at, eq, eq + 1, end));
        at = end + 1;
    }
    return spans;
}
