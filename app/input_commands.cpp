// The input window's command rules.
#include "app/input_commands.h"

#include "input/source_type.h"

using namespace qrinput;

namespace {

// The source types the open-data commands need (the context accepts these; MS SQL and Oracle never).
bool TypeSupported(int32_t type) {
    return IsSupportedSourceType(type);
}

}  // namespace

// Maps a command id to a test on the snapshot alone, so the answer is only as fresh as the state
// passed in. False means the command is known and disabled, while nullopt means no rule here
// covers the id; a caller must not treat the two alike.
std::optional<bool> QrInputCommandEnabled(int id, const QrInputCommandState& s) {
    // Commands that open, edit or run something need an idle document. The page switches and the
    // edit commands below leave this test out, so they can stay enabled during a long operation.
    const bool idle = !s.busy;
    switch (id) {
        case kDataFile:
            return idle;
        case kSqlSource:
            return idle && s.databaseSourcesAvailable;
        case kOpenText:
            return idle && TypeSupported(QrSourceText);
        case kOpenDbase:
            return idle && TypeSupported(QrSourceDbase);
        case kOpenAccess:
            return idle && TypeSupported(QrSourceAccess) && s.databaseSourcesAvailable;
        // Both commands depend on the OLE DB source type, so they are enabled and disabled
        // together.
        case kOpenExcel:
        case kOpenOleDb:
            return idle && TypeSupported(QrSourceOleDb) && s.databaseSourcesAvailable;
        case kOpenOdbc:
            return idle && TypeSupported(QrSourceOdbc) && s.databaseSourcesAvailable;
        case kOpenMsSql:
        case kOpenOracle:
            // Types 10 and 11 are not sources the context reads.
            return false;
        // A reader alone is not enough: an open dBase source without related tables gives true &&
        // (false || false), so the command stays disabled.
        case kDataSettings:
            return idle && s.hasReader && (s.sourceType == QrSourceText || s.hasRelatedTables);
        // Related tables do not help here, unlike for kDataSettings, because
        // CQrSourceBinder::EditTextDataSettings returns 0 for every source type but text.
        case kTextDataSettings:
            return idle && s.hasReader && s.sourceType == QrSourceText;
        case kRelationships:
            return idle && s.hasReader && s.hasRelatedTables;
        // An empty field list counts as nothing to check: with hasFieldList true and fieldCount 0
        // the command is disabled.
        case kCheckAll:
            return idle && s.hasFieldList && s.fieldCount > 0;
        case kIssueReports:
        case kOverview:
            return idle && s.fieldCount > 0;
        case kCompareRules:
            return idle && s.compareAllowed;
        case kPageMain:
        case kPageRuleType:
        case kPageDataFormat:
            return true;
        // currentPageIsViewPage starts as true, so the page test is what disables these commands
        // when no page is current (-1).
        case kDefaults:
        case kSaveAsDefaults:
            return idle && s.currentPage >= 0 && s.currentPageIsViewPage;
        case kPrint:
            return idle && s.printAllowed;
        case kReportsFont:
            return idle;
        // The page test comes first in the edit commands, so a leftover pageCan flag has no effect
        // while currentPage is -1.
        case kCut:
            return s.currentPage >= 0 && s.pageCanCut;
        case kCopy:
            return s.currentPage >= 0 && s.pageCanCopy;
        case kPaste:
            return s.currentPage >= 0 && s.pageCanPaste;
        case kSelectAll:
        case kCopyAll:
            return s.currentPage >= 0 && s.pageCanSelectAll;
        // Tests for page 0 exactly, not just for some page: with currentPage 1 the command is
        // disabled even if mainCanFind is still true.
        case kFind:
            return s.currentPage == 0 && s.mainCanFind;
        default:
            return std::nullopt;
    }
}

// The text does not depend on the state: kOpenMsSql and kOpenOracle have one although they are
// never enabled.
std::string QrInputCommandText(int id) {
    switch (id) {
        case kDataFile:
            return "Data &File...";
        case kOpenText:
            return "&Text...";
        case kOpenDbase:
            return "&dBase...";
        case kOpenAccess:
            return "MS A&ccess...";
        case kOpenExcel:
            return "MS &Excel...";
        case kOpenMsSql:
            return "MS &SQL..";
        case kOpenOdbc:
            return "&ODBC...";
        case kOpenOracle:
            return "O&racle...";
        case kOpenOleDb:
            return "O&LE DB...";
        case kSqlSource:
            return "S&QL Source...";
        case kDataSettings:
            return "Data &Settings...";
        case kTextDataSettings:
            return "&Text Data Settings...";
        case kRelationships:
            return "Database Relationships...";
        case kCheckAll:
            return "Check All...";
        case kIssueReports:
            return "&Issue Reports\tF10";
        case kOverview:
            return "&Overview";
        case kCompareRules:
            return "Compare Rules";
        case kPageMain:
            return "&Main";
        case kPageRuleType:
            return "&Rule Type";
        case kPageDataFormat:
            return "Data &Format";
        case kDefaults:
            return "&Defaults";
        case kSaveAsDefaults:
            return "&Save as Defaults";
        case kPrint:
            return "&Print...\tCtrl+P";
        case kReportsFont:
            return "Reports &Font...";
        case kCut:
            return "Cu&t\tCtrl+X";
        case kCopy:
            return "&Copy\tCtrl+C";
        case kPaste:
            return "&Paste\tCtrl+V";
        case kSelectAll:
            return "Select A&ll  \tCtrl+A";
        case kCopyAll:
            return "Cop&y All";
        case kFind:
            return "&Find..\tAlt+F3";
        default:
            return {};
    }
}

// Only the text, dBase and Access commands have a pattern. An empty result means there is none to
// set, not that all files match.
std::string QrInputCommandPattern(int id) {
    switch (id) {
        case kOpenText:
            return "*.txt";
        case kOpenDbase:
            return "*.dbf";
        case kOpenAccess:
            return "*.mdb";
        default:
            return {};
    }
}
