// Connect strings and identifiers that reach an ODBC driver: values from outside the program never
// change which attributes a connect string holds, and names never change what an SQL text does.
//
// - A SQLite3 file is named through a read-only "file:" URI with its path percent-encoded, so a ";", a
//   brace or a blank in the file name stays part of the name and a missing file is never created.
// - A password is braced with every "}" doubled (the drivers here read braced passwords).
// - Any other value holding ";", "{" or "}" is refused with a message.
// - A connect string from outside (a document, the command line, a dialog) is checked before it reaches the
//   driver manager, read as the driver manager (unixODBC) reads it and, for psqlODBC, as that driver splits
//   it too: only the attributes of an allow-list pass, an attribute that loads code or names a file to
//   write is refused by name, and so is one the driver manager or the server acts on (DMEnvAttr,
//   ConnSettings, pqopt, ...); DRIVER must name an installed driver (the driver manager loads any other
//   value as a library path). The driver is then given a string built here from the checked attributes, so
//   that nothing else reaches it; a SQLite source is opened through one built from its existing database
//   file.
// - An identifier is enclosed in the driver's quote characters with the closing one doubled inside.
//
// Pure functions, safe from any thread, except that QrConnectDatabaseFile and QrCheckConnectString read the
// ODBC settings (odbc.ini, odbcinst.ini) and the file system.
#pragma once

#include <string>

// Percent-encodes the characters of a path that a "file:" URI or a connect string would read otherwise
// (";", "{", "}", "%", "?", "#" and the blank).
std::string QrPercentEncodePath(const std::string& path);
// The inverse (used to show a SQLite3 URI as a path); a malformed escape is kept as it stands.
std::string QrPercentDecode(const std::string& text);

// "DRIVER={driver};Database=file:<encoded path>?mode=ro;NoCreat=1".
std::string QrSqliteFileConnect(const std::string& driver, const std::string& path);

// "{" + password with every "}" doubled + "}".
std::string QrBraceConnectValue(const std::string& value);

// True when a plain connect-string value may be passed as it is (no ";", "{" or "}").
bool QrIsPlainConnectValue(const std::string& value);

// Builds "name=value;" for a plain value; throws CDBException with a message naming the attribute when
// the value holds ";", "{" or "}".
std::string QrConnectAttribute(const std::string& name, const std::string& value);

// Connect strings are read here as the driver manager reads them: an attribute's name runs from its first
// non-blank to its "=", a value is braced only when "{" follows the "=" directly (up to the first "}" not
// doubled, "}}" read as "}"), any other value runs to the next ";".

// The value of an attribute of a connect string (name compared ignoring case, braces removed; the last one
// when it is given more than once, as the driver manager takes it); empty when absent.
std::string QrConnectValue(const std::string& connect, const std::string& name);

// The first attribute name a connect string gives more than once (ignoring case), as it is written the
// first time; empty when there is none. Drivers and the checks here would read different ones of them.
std::string QrRepeatedConnectKey(const std::string& connect);
// The text that refuses such a connect string.
std::string QrRepeatedConnectKeyText(const std::string& key);

// The database file a connect string names, or empty when it names none: the DBQ attribute of any driver,
// or the Database attribute of a SQLite driver (a "file:" URI becomes its path). A DSN's entry in the ODBC
// settings is looked up for both when the string names no driver.
std::string QrConnectDatabaseFile(const std::string& connect);
// The text of a database file that does not exist (a source is opened read-only, so it is not created).
std::string QrMissingDatabaseFileText(const std::string& path);

// The connect string to give the driver manager for `connect` ("ODBC;" taken off; "DSN=<dsn>;" put in front
// when the string names neither a data source nor a driver): true with it in `checked`, false with the
// reason in `error` when the string is refused:
// - an attribute given twice, one outside the allow-list (driver, data source, database file, server, user,
//   password and the read options of the drivers here), one whose name holds a blank, ";" or a brace, text
//   without "=" after the last attribute, one that loads code or names a file to write (LoadExt,
//   Tracefile, CommLog, ...) set to anything but its off value ("" for a name, "" or "0" for a switch);
//   FILEDSN and SAVEFILE whatever their value; DMEnvAttr, DMConnAttr, DMStmtAttr, ConnSettings (A6) and
//   pqopt (D5) whatever their value;
// - both a DSN and a DRIVER (the driver manager opens the first and hands the whole string to its driver);
// - a DRIVER that is no installed driver; a value holding ";", "{" or "}", except a server driver's
//   password given whole in braces; a brace not closed; a braced value followed by more text;
// - a string longer than 65,536 characters (twice QrRefusedConnectLength's bound, which a string given by the
//   user meets before the program adds to it); a name outside the allow-list is refused
//   as it is read, before the rest of the string is looked at;
// - for psqlODBC, a string it splits into other attributes or values than the driver manager does;
// - for FreeTDS, a password holding "}" (FreeTDS ends a braced value at the first "}" before a ";" and has
//   no escape for it), and a string it splits otherwise than the driver manager;
// - a database file that exists but is no regular file (a pipe, a device, a folder);
// - with readOnly, a database file that does not exist, and for a SQLite driver a connect string naming no
//   database file. A SQLite source is then given "DRIVER={driver};" (or "DSN=<name>;") +
//   "Database=file:<encoded path>?mode=ro;NoCreat=1" and nothing else, so that it never creates a file.
// Any other string passed is built again from its checked attributes, in their order, each ended by ";":
// "DRIVER={name}", a braced password braced again with "}" doubled, every other value as written; FreeTDS's
// DumpFile and DumpFileAppend are never written again, and a password is written as PWD, the only name FreeTDS
// reads (a string giving both PWD and Password is refused). The driver is the one the driver manager will load:
// the DRIVER, or the Driver of the data source's entry; its kind (SQLite, PostgreSQL, FreeTDS) is told by
// that entry's name or its library's. A PostgreSQL string gets "CommLog=0;Debug=0;" at its end in place of
// its own, so that psqlODBC writes no log whatever its entry says.
bool QrCheckConnectString(const std::string& dsn, const std::string& connect, bool readOnly,
                          std::string& checked, std::string& error);

// Whether a checked connect string is to be given to the driver through the wide (UTF-16) connect call:
// FreeTDS reads the narrow call's text as Latin-1, so a password of other characters would reach the server
// changed.
bool QrConnectsThroughWideCall(const std::string& checked);

// The text that refuses a connect string as it was given (a document's, the command line's) for being longer
// than any data source needs (32,768 characters); empty when it is not.
std::string QrRefusedConnectLength(const std::string& given);

// Removes one attribute (every occurrence, ignoring case) from a connect string.
std::string QrRemoveConnectAttribute(const std::string& connect, const std::string& name);
