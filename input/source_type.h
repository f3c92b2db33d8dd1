// The source types of an analysis: which kind of data source the analysis context reads and which reader
// it makes for it. Kept in the document file as a 16-bit word.
#pragma once

#include <cstdint>
#include <string>

enum QrSourceType : int32_t {
    QrSourceNone = 0,
    QrSourceDbase = 1,
    QrSourceText = 4,  // text file; the definition dialog only for a new definition or a changed file
    QrSourceOdbc = 5,
    QrSourceAccess = 6,
    QrSourceTextAlwaysDialog = 7,  // text file, the definition dialog always
    QrSourceTextNeverDialog = 8,   // text file, never the definition dialog
    QrSourceOdbcVariant = 9,       // read as 5
    QrSourceOleDb = 12,            // OLE DB sources, Excel workbooks too
};

// True for the source types above (0, 1, 4 to 9 and 12).
inline bool IsSupportedSourceType(int32_t type) {
    return type == 0 || type == 1 || (type >= 4 && type <= 9) || type == 12;
}

// Which source an analysis reads, as one value: the name the document keeps (a file's path; a database
// source's database and query), the source type, and the definition (a database source's connect string).
// A database reader reports the name and definition its connection gives (CQrDatabaseFile::GetIdentity).
struct QrSourceIdentity {
    std::string name;
    int32_t type = QrSourceNone;
    std::string definition = "ODBC;";
};
