// Checks of the results a document gives, made as they are read: numbers no table can produce are refused
// without a checksum, so a damaged document opens without its results instead of showing them. Each check
// answers false for what the run could not have made.
//
// Threading: one thread at a time (the document being read).
#pragma once

#include <cstdint>

class CQr2InputResult;
class CQrAlgorythm;
class CQrDeviationsSummary;
class CQrQuantityField;

// The smallest and largest value the intervals of a numeric field counted; false when none counted any.
bool QrFieldValueSpan(const CQrQuantityField& field, double& low, double& high);

// A numeric field's statistics as read, for a table of `records` records: mean and deviation finite, the
// deviation not negative, the means within the values counted (the mean of the records also within 0,
// which an empty value counts as), and mean and deviation such as those values can give.
bool QrStatisticsFit(const CQrQuantityField& field, uint32_t records);

// Every entry of the summary names a field of the table, a record within its records (from 1) and a level
// within 0..1.
bool QrSummaryFitsTable(const CQrDeviationsSummary& summary, const CQr2InputResult& context);

// Every rule an entry of the summary names is one of the results' rules.
bool QrSummaryNamesItsRules(const CQrDeviationsSummary& summary, const CQrAlgorythm& results);

// Further checks for results that no checksum vouches for (documents of earlier versions): each if-then
// rule's probability is its cases over a whole number of records, and each value range of a field that has
// a value in every record holds its average (the range's records all give it a value).
bool QrRulesAreWholeShares(const CQrAlgorythm& results, const CQr2InputResult& context);
