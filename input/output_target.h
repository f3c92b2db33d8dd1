// Where a document's reports go after a run or a print: the output target kept in the analysis context, the
// document file and the profile as a number.
#pragma once

enum QrOutputTarget {
    QrTargetViewer = 0,
    QrTargetPrinter = 1,
    QrTargetText = 2,
    QrTargetRtf = 3,
    QrTargetSqlite = 4,
    QrTargetDb = 5
};

// The RTF target keeps its file name apart from the other targets' (the context's second output file).
inline bool QrTargetUsesSecondFile(int target) {
    return target == QrTargetRtf;
}
// The targets that write to the context's first output file: the text file and the two results databases.
inline bool QrTargetUsesFirstFile(int target) {
    return target == QrTargetText || target == QrTargetSqlite || target == QrTargetDb;
}
