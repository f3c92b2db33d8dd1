// The values a reading of a database source reads as empty although the source holds them: those of its
// number columns that are no number a double holds (a NaN, an infinity, digits past a double's range) or, in
// a SQLite source, texts and blobs kept in a column of numbers. The reading notes name them and list them
// by record.
//
// Threading: the thread that may use the model's connection (the interface thread, or the reading's after
// it read).
#pragma once

#include "input/reading_notes.h"

class COdbcFieldList;
class CSqlRelatedTableList;

// Every such value of the source that `tables` (the analysis context's model) names, as the reading of its
// columns `list` (the context's field list) reads them: in the reading's record order, with the source's
// text. Serves an ODBC source read directly (COdbcRelatedTableList) and one of the provider layer over ODBC;
// answers none, without a statement, for workbooks, Access files, other models or without tables or fields.
// Throws CDBException (COleDbException, COdbcException) when the source cannot be opened or the statement
// fails.
QrEmptiedValues QrDatabaseEmptiedValues(CSqlRelatedTableList* tables, const COdbcFieldList* list);
