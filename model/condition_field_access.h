// The few things conditions read of the fields, the interval tables, the archive and the print target,
// in one place: every condition class goes through these functions, so the conditions depend on the
// field classes' interface only here.
//
// Threading: the getters only read and may be called from several workers at once.
#pragma once

#include <cstdint>
#include <string>

class CArchive;
class CIntervalTable;
class CQrField;
class CQrPrintInfo;
class CQrSingleConditionArray;

namespace qrcond {

// ---- every field
int FieldNumber(const CQrField* field);  // the 16-bit column number, -1 without a field
std::string DisplayName(const CQrField& field);
int StorePosition(const CQrField& field);
bool EmptyIsValue(const CQrField& field);
int Kind(const CQrField& field);
int Origin(const CQrField& field);
std::string FieldName(const CQrField& field);
std::string FormatValue(const CQrField& field, double number);
// "low ... high" as the field shows two bounds (CQrField::BoundsText).
std::string BoundsText(const CQrField& field, double smallest, double largest);
CQrSingleConditionArray& Conditions(CQrField& field);
const CQrSingleConditionArray& Conditions(const CQrField& field);

// ---- categorical fields (also split dates)
bool IsQualityField(const CQrField& field);
int ValueCount(const CQrField& field);  // number of codes, the empty value (code 0) included
uint32_t ValueRecordCount(const CQrField& field, int code);
std::string ValueLabel(const CQrField& field, int code, int partWidth);
std::string ValueText(const CQrField& field, int code);

// ---- value parts of a categorical field
bool HasValueParts(const CQrField& field);
int PartLevels(const CQrField& field);                   // the finest level L; 0 without parts
int PartClassOfCode(const CQrField& field, int code);    // the row (class) of a dictionary value; -1 none
int PartCountAtLevel(const CQrField& field, int level);  // number of parts at a level (at L: the classes)
int PartFirstClass(const CQrField& field, int level, int index);  // index = count: the class count
uint32_t PartClassRecordCount(const CQrField& field, int row);
int PartSingleValue(const CQrField& field, int index, int level);  // first code of a one-class part, -1
bool PartSplitsFurther(const CQrField& field, int group, int level);
uint32_t FindFirstPartWithCount(const CQrField& field, uint32_t threshold, int& level, int& index);

// ---- numeric fields: the interval table
bool HasIntervals(const CQrField& field);
int IntervalCount(const CQrField& field);
uint32_t IntervalRecordCount(const CQrField& field, int interval);
double IntervalLargest(const CQrField& field, int interval);
double IntervalSmallest(const CQrField& field, int interval);
uint32_t IntervalCountBelow(const CQrField& field, int interval);
int IntervalNonEmptyCount(const CQrField& field);
int IntervalIndexOf(const CQrField& field, double number);  // first interval whose upper bound >= number

// ---- split date fields
enum DatePart { DateDay = 0, DateMonth = 1, DateWeekday = 2, DateYear = 3 };
bool IsDateField(const CQrField& field);  // a CQrDateField
bool IsSplitDate(const CQrField& field);
int DatePartOfCode(const CQrField& field, int code, DatePart part);  // class of the part, -1 none
int DateClassCount(const CQrField& field, DatePart part);            // distinct classes of the part
int DateClassesInUse(const CQrField& field, DatePart part);          // 0 when the part has a dominant class
uint32_t DateClassRecordCount(const CQrField& field, DatePart part, int cls);
uint32_t DateSmallestClassCount(const CQrField& field, DatePart part);
int DateDisplayNumber(const CQrField& field, DatePart part, int cls);  // day, month, weekday or year number
int DateDominantClass(const CQrField& field, DatePart part);           // -1 none
int DateGroupStart(const CQrField& field, DatePart part);
void SetDateGroupStart(CQrField& field, DatePart part, int start);

// ---- the range table of a rule
void SetRangeTableEntry(CIntervalTable& table, int entry, int key, int value, double high, double low);
void SetRangeTableBounds(CIntervalTable& table, int entry, int key, double low, double high, double third);
// first bound (upper end), second bound (lower end), third value (mean; the largest double when none)
void GetRangeTableEntry(const CIntervalTable& table, int entry, double& first, double& second, double& third);

// ---- print target: style codes and plain appends
void AppendText(CQrPrintInfo& target, const std::string& text);
void AppendCString(CQrPrintInfo& target, const std::string& text);
void AppendResourceString(CQrPrintInfo& target, uint32_t id);
void AppendBreak(CQrPrintInfo& target, int kind);
std::string BoldOn(CQrPrintInfo& target);
std::string BoldOff(CQrPrintInfo& target);
std::string ItalicOn(CQrPrintInfo& target);
std::string ItalicOff(CQrPrintInfo& target);
std::string UnderlineOn(CQrPrintInfo& target);
std::string UnderlineOff(CQrPrintInfo& target);
std::string RightToLeftCode(CQrPrintInfo& target);
std::string LeftToRightCode(CQrPrintInfo& target);
void AddRuleToIndex(CQrPrintInfo& target, CQrField* field);

// ---- archive
void WriteWord(CArchive& ar, uint16_t word);
uint16_t ReadWord(CArchive& ar);

}  // namespace qrcond
