// The run report: what CQrAlgorythm writes through any print target (report window, printer, text or
// RTF file, Access export). The rule report is a header, optionally the analysis settings and the list of
// fields, then the rules of both containers (written by the containers themselves) and optionally the
// field index; the driver also writes the explanation of one deviating record and the text of one rule.
// The operations are members of CQrAlgorythm (engine/algorythm.h); this header holds their texts' ids and
// the helpers the field list uses.
//
// Threading: the thread that owns the print target, while no run changes the results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t IDS_QR_REPORT_TITLE = 61233;           // "\t\tQUARNEL  REPORT"
constexpr uint32_t IDS_QR_TOTAL_RECORDS = 61234;          // "Total No. of Records: "
constexpr uint32_t IDS_QR_GENERAL_DETAILS = 61372;        // "GENERAL DETAILS:"
constexpr uint32_t IDS_QR_FILE_NAME = 61375;              // "File Name:"
constexpr uint32_t IDS_QR_ALL_RULES = 61350;              // "All Rules"
constexpr uint32_t IDS_QR_RULES_WITH_DEVIATIONS = 61351;  // "Rules having Deviations"
constexpr uint32_t IDS_QR_RULES_WITHOUT_DEVIATIONS = 61352;
constexpr uint32_t IDS_QR_PROGRAM_VERSION = 61373;      // "Quarnel Version "
constexpr uint32_t IDS_QR_LIST_OF_FIELDS = 61486;       // "LIST OF THE FIELDS:"
constexpr uint32_t IDS_QR_COLUMN_FIELD_NAME = 65055;    // "Field Name"
constexpr uint32_t IDS_QR_COLUMN_FIELD_TYPE = 65058;    // "Field Type"
constexpr uint32_t IDS_QR_COLUMN_IF_EMPTY = 65066;      // "If Empty"
constexpr uint32_t IDS_QR_COLUMN_IF = 65065;            // "\"If\""
constexpr uint32_t IDS_QR_COLUMN_THEN = 65069;          // "\"Then\""
constexpr uint32_t IDS_QR_ANALYZE = 65068;              // "Analyze"
constexpr uint32_t IDS_QR_IGNORE = 65067;               // "Ignore"
constexpr uint32_t IDS_QR_EXPECTED_BY_FORMULA = 63014;  // "Expected by Formula for record "

// The most rules a report writes, and the most fields its field list shows.
constexpr int kQrReportMaxRules = 9999;
constexpr int kQrReportMaxFields = 100;

// The program's version text, written after "Quarnel Version ".
const char* QrProgramVersionText();

// The names of the field list's rows: each name padded with pairs of blanks while shorter than 15
// characters; a name longer than 17 characters cut to its first 15 and "..."; a cut name equal to an
// earlier row's becomes its first B characters, "..." and its last 15 - B, for B = 14 down to 2, until it
// differs from every earlier row's.
std::vector<std::string> QrFieldListNames(const std::vector<std::string>& names);
// A number as the settings print it: "%.*g" with precision 15, in the C locale.
std::string QrSettingsNumber(double value);
