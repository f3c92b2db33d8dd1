// The two walks of the analysis context over all records of the loaded stores, without a reader:
//
// - RewriteIntervalCodesInThread: after the value intervals of the numeric fields were merged, rewrites
//   every record's interval codes in place, on a worker (a pool of one) while the calling thread waits
//   with message pumping; progress and cancel through the lent progress dialog.
// - CollectRuleValues: the x and y values of one formula rule's fields, for the rule charts and the rule
//   printout, optionally only over the records that meet the rule's condition. The rule is described by
//   the fields it reads (CQrRuleValueFields), which the formula rule gives (CQrQuantityLaw::GetValueFields).
//
// Both work through the context's reading target (fields, record count, the rows of the stores).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "input/reading_target.h"

class CQrNullPercentDialog;
class MessagePump;

// The fields of a formula rule whose values a walk collects, by their index in the field list (-1: none):
// the y field and the x field (x is all zeros without one), and the condition field with the value code or
// interval code a record must have there to count; a record where one of the left conditions (field, code)
// holds does not count (a formula over all records leaves those records to formulas of their own).
struct CQrRuleValueFields {
    int yField = -1;
    int xField = -1;
    int conditionField = -1;
    int32_t conditionValue = 0;
    std::vector<std::pair<int32_t, int32_t>> leftConditions;
};

// Merges the sparse intervals of every numeric field in the stores and, when any changed, rewrites the
// interval codes of every record (a missing code, 0xFFFF, stays). False when cancelled (the records
// before the cancel are rewritten); a worker's failure is thrown as CQrThreadException.
bool RewriteIntervalCodesInThread(CQrReadingTarget& context, CQrNullPercentDialog* progress,
                                  MessagePump* pump = nullptr);

// Fills x and y with the values of the rule's fields over the records. With a condition field the values
// come only from the records whose code there is the condition value. True at once, outputs unchanged,
// when a store is missing or *continueFlag is 0; the walk stops when *continueFlag becomes 0.
bool CollectRuleValues(CQrReadingTarget& context, const CQrRuleValueFields& fields, std::vector<double>& x,
                       std::vector<double>& y, const volatile int* continueFlag = nullptr);
