// The input window's commands without windows: their ids, menu texts and the one rule that decides whether
// each is enabled, from a snapshot of the window and its document (QrInputCommandState). The window asks
// QrInputCommandEnabled in its update handlers; tests ask it directly.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qrinput {

// Open Data submenu, by kind of source
inline constexpr int kOpenText = 35000;
inline constexpr int kOpenDbase = 35001;
inline constexpr int kOpenAccess = 35002;
inline constexpr int kOpenMsSql = 35003;  // never enabled
inline constexpr int kOpenOdbc = 35004;
inline constexpr int kOpenOracle = 35005;  // never enabled
inline constexpr int kOpenOleDb = 32855;
inline constexpr int kOpenExcel = 32856;
// Sources and their settings
inline constexpr int kDataFile = 103;
inline constexpr int kSqlSource = 4049;
inline constexpr int kDataSettings = 32826;
inline constexpr int kTextDataSettings = 43007;
inline constexpr int kRelationships = 32818;
inline constexpr int kCheckAll = 32849;
// Runs
inline constexpr int kIssueReports = 32792;
inline constexpr int kOverview = 32801;
inline constexpr int kCompareRules = 32866;
// Sheet pages
inline constexpr int kPageMain = 32800;
inline constexpr int kPageRuleType = 32802;
inline constexpr int kPageDataFormat = 32804;
// Defaults of the current page
inline constexpr int kDefaults = 32770;
inline constexpr int kSaveAsDefaults = 32771;
inline constexpr int kProperties = 32809;
// Document commands the window decides the enabling of
inline constexpr int kPrint = 57607;
inline constexpr int kReportsFont = 32781;
// Edit commands of the current page
inline constexpr int kCut = 57635;
inline constexpr int kCopy = 57634;
inline constexpr int kPaste = 57637;
inline constexpr int kSelectAll = 57642;
inline constexpr int kCopyAll = 43004;
inline constexpr int kFind = 57636;

// The context menu of the input sheet's pages.
inline constexpr int kPageContextMenu = 163;

}  // namespace qrinput

// What the input window's enabling rules look at.
struct QrInputCommandState {
    bool busy = false;                      // a calculation or another long operation of the document runs
    int32_t sourceType = 0;                 // the context's source type (QrSourceType)
    bool hasReader = false;                 // the context holds a reader of its source
    bool hasRelatedTables = false;          // the source has a related-table list
    int fieldCount = 0;                     // fields of the context's field list (0 without one)
    bool hasFieldList = false;              // the context has a field list at all
    bool printAllowed = false;              // the document's own print test
    bool compareAllowed = false;            // the Compare Rules test
    bool databaseSourcesAvailable = false;  // the database ways of opening data exist in the program
    int currentPage = -1;                   // 0 Main, 1 Rule Type, 2 Data Format, -1 none
    bool currentPageIsViewPage = true;      // the current page has defaults of its own
    // The current page's answers for the edit commands.
    bool pageCanCut = false;
    bool pageCanCopy = false;
    bool pageCanPaste = false;
    bool pageCanSelectAll = false;
    bool mainCanFind = false;  // only the Main page can find
};

// Whether a command of the input window is enabled; nullopt for an id the window does not decide.
std::optional<bool> QrInputCommandEnabled(int id, const QrInputCommandState& state);

// The menu text of a command (with its mnemonic and, where it has one, its key after a tab); empty for an
// id that is not one of the window's.
std::string QrInputCommandText(int id);

// The file pattern an Open Data command sets before the file prompt ("*.txt", "*.dbf", "*.mdb"); empty for
// the other commands.
std::string QrInputCommandPattern(int id);
