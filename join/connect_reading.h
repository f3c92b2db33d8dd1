// How the readers of an ODBC connect string split it into attributes: the driver manager (unixODBC),
// psqlODBC, FreeTDS and the drivers that read no braces (the SQLite drivers). The check of connect strings
// from outside (database/odbc/odbc_connect.h) and the removal of passwords from what is stored or shown
// (join/sql_names.h) read a string through these same functions, so that a password is whatever a reader
// that acts on the string takes for one.
//
// Pure functions of their arguments, safe from any thread.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

// Where one attribute stands in a connect string: its name [begin, keyEnd) and its value [valueBegin, end)
// as the reader takes it (for a braced value of the driver manager, the braces included).
struct QrConnectSpan {
    size_t begin = 0;
    size_t keyEnd = 0;
    size_t valueBegin = 0;
    size_t end = 0;
    bool braced = false;    // the value begins with "{" right after the "="
    bool closed = true;     // a braced value's closing brace was found
    bool followed = false;  // something other than ";" follows the closing brace
};

inline bool QrIsConnectBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A connect string as the driver manager (unixODBC) reads it: blanks and ";" before an attribute are
// skipped; its name runs to the next "=" (";" included); a value that begins with "{" right after the "="
// runs to the first "}" not doubled ("}}" stands for "}"), or to the end of the text, and whatever follows
// that brace begins the next name; any other value runs to the next ";". Text without a further "=" ends the
// reading. The driver manager hands the whole text to the driver, which reads it again in its own way.
// Calls `visit` with each attribute's span, in order, without copying anything; answers where the text
// without a further "=" begins (the text's length when there is none).
template <class Visit>
size_t QrScanAsDriverManager(const std::string& text, Visit&& visit) {
    size_t at = 0;
    const size_t n = text.size();
    for (;;) {
        while (at < n && (QrIsConnectBlank(text[at]) || text[at] == ';')) ++at;
        if (at >= n) return n;
        const size_t eq = text.find('=', at);
        if (eq == std::string::npos) return at;
        QrConnectSpan span;
        span.begin = at;
        span.keyEnd = eq;
        span.valueBegin = eq + 1;
        const size_t v = eq + 1;
        if (v < n && text[v] == '{') {
            span.braced = true;
            size_t i = v + 1;
            while (i < n && (text[i] != '}' || (i + 1 < n && text[i + 1] == '}')))
                i += text[i] == '}' ? 2 : 1;
            span.closed = i < n;
            if (span.closed) ++i;
            span.followed = i < n && text[i] != ';';
            at = i;
        } else {
            at = std::min(text.find(';', v), n);
        }
        span.end = at;
        visit(span);
    }
}

// A driver manager span's value: for a braced one without its braces, "}}" read as "}".
std::string QrConnectSpanValue(const std::string& text, const QrConnectSpan& span);

// A connect string as psqlODBC reads it: split at every ";" (empty pieces skipped); a piece without "=" is
// passed over; the name is the piece up to its first "=", blanks included. A value that begins with "{" is
// joined with the following pieces until a "}" that is not doubled stands before a ";" or the end; any other
// "}" ends the reading with an error, and so does a "{" never closed before the end of a later piece. The
// values are taken as written (the password and a few more have their braces taken off later). False when
// the driver would refuse the string as unreadable; `spans` then holds what was read before.
bool QrReadAsPsqlOdbc(const std::string& text, std::vector<QrConnectSpan>& spans);

// A connect string as FreeTDS reads it: ";" before an attribute skipped, then blanks (" " only); the name
// runs to the next "=" (";" included); a value that begins with "{" runs to the first "}" that a ";" follows
// (that "}" ends it) or, when there is none, to the end of the text, its last "}" kept; "}}" is two braces.
// Any other value runs to the next ";". Reading stops at a name without "=" and at a NUL character. Each
// span's value is the one the driver takes (braces taken off as it takes them off).
std::vector<QrConnectSpan> QrReadAsFreeTds(const std::string& text);

// A connect string as the drivers that read no braces take it: split at every ";", a piece's name up to its
// first "=", its value the rest of the piece.
std::vector<QrConnectSpan> QrReadWithoutBraces(const std::string& text);
