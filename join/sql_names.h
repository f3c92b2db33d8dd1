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

// Removes password attributes ("PWD=", "Password=", ...) from a connect string.
std::string QrStripPasswords(const std::string& connect);

// The connect string with the value of every password attribute (the names of QrStripPasswords, any case)
// replaced by "***", for texts the user sees; everything else stays as it stands.
std::string QrMaskPasswords(const std::string& connect);
