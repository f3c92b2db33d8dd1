// The names and connect texts of a database source as the join model writes them: a table's display name
// with its owner ("table :: [owner]"), identifiers quoted for the source's SELECT text, and connect strings
// without their passwords for the document file. The source kinds' connections and readers use the same
// rules.
//
// Threading: plain functions of their arguments.
#pragma once

#include <string>

// Splits "table :: [owner]" into its parts; a plain name gives an empty owner.
void QrSplitOwnerName(const std::string& name, std::string& table, std::string& owner);

// prefix + name + suffix, with every occurrence of the suffix inside name doubled. With no quote
// character (both empty, or a blank, ODBC's answer for none) a name outside [A-Za-z0-9_$#@ .] is refused
// with CDBException.
std::string QrQuoteIdentifier(const std::string& name, const std::string& prefix, const std::string& suffix);

// The item of a SELECT of ours that reads a column of numbers of a SQLite table with all its digits. The
// SQLite ODBC driver hands every value over as the text SQLite makes of it, a REAL one with 15 significant
// digits (0.30000000000000004 becomes 0.3, 9007199254740992 becomes 9007199254740990); the item gives a
// REAL value as SQLite's printf text of 18 significant digits, which reads back as the very same double,
// a whole number as it is, and a NULL, an infinity, or a text or blob SQLite keeps in a column of numbers,
// as NULL (read as empty). It is named `alias`. `column` and `alias` are quoted already; the
// item repeats the column, so when either holds a character the driver looks for as it scans a statement
// (quotes, ";", "?", braces) the answer is empty and the column is to be selected as it stands.
std::string QrSqliteNumberItem(const std::string& column, const std::string& alias);
// The items that give a SQLite column's kind and text: "typeof(C),CAST(C AS TEXT)" (C quoted already).
std::string QrSqliteKindItems(const std::string& column);
// Whether QrSqliteNumberItem gives a value of that kind and text (the answers of QrSqliteKindItems) as NULL:
// a text, a blob or an infinity; `shown` receives the text a note shows of it ("(binary data)" for a blob).
bool QrSqliteNumberItemEmpties(const std::string& kind, const std::string& text, std::string& shown);

// Removes password attributes ("PWD=", "Password=", ...) from a connect string. A password is what any
// reader that acts on the string takes for one (join/connect_reading.h): the driver manager, psqlODBC,
// FreeTDS or a driver that reads no braces. Where the readers may end a password in different places (a
// brace or a quote in a value not braced whole, a brace never closed, text after the closing brace),
// nothing after its name is kept.
std::string QrStripPasswords(const std::string& connect);

// The connect string with the value of every password attribute (the names of QrStripPasswords, any case)
// replaced by "***", for texts the user sees; everything else stays as it stands.
std::string QrMaskPasswords(const std::string& connect);

// The name of the password attribute (as written, blanks trimmed) that a reader of the connect string takes
// the text [begin, end) to be part of, or that hides it (see QrStripPasswords); empty when there is none. A
// message about that text names the password instead of showing it.
std::string QrPasswordHolding(const std::string& connect, size_t begin, size_t end);
