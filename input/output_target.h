// Where a document's reports go, one numbering for every place that names a destination: the output target
// kept in the analysis context, the document file and the profile (the report window to the results
// database), and the entries of the reports' Print dialogs (the printer on; the deviation and spelling lists'
// dialog adds the lists, the workbooks and a table of a data source). The numbers are stored: never renumber.
#pragma once

enum QrOutputTarget {
    QrTargetViewer = 0,  // the report window
    QrTargetPrinter = 1,
    QrTargetText = 2,
    QrTargetRtf = 3,
    QrTargetSqlite = 4,  // the results database, a SQLite file named ".sqlite"
    QrTargetDb = 5,      // the same, named ".db"
    // The lists' Print dialog only:
    QrTargetTabList = 6,
    QrTargetCommaList = 7,
    QrTargetExcel97 = 8,    // a workbook, written as ".xlsx"
    QrTargetExcel2007 = 9,  // a workbook, written as ".xlsx"
    QrTargetOdbcTable = 10  // a table of a data source chosen after OK (no file name)
};

// What a loaded document's target is held to.
inline constexpr int kQrLastKeptTarget = QrTargetExcel2007;

// The RTF target keeps its file name apart from the other targets' (the context's second output file).
inline bool QrTargetUsesSecondFile(int target) {
    return target == QrTargetRtf;
}
// The targets that write to the context's first output file: the text file and the two results databases.
inline bool QrTargetUsesFirstFile(int target) {
    return target == QrTargetText || target == QrTargetSqlite || target == QrTargetDb;
}
