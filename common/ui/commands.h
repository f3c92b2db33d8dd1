// Command ids of the application's menus, bars and panes. They are the program's own numbers (a menu item,
// a toolbar button and a report pane's command share one id), so every window handles the same ids; the
// windows use them through WxId, since wx ids stop below 0x7FFF. They sit with the lowest windows so that the
// windows of every folder (the report windows as well as the application's) name the same ids.
//
// Interface thread only (ids only).
#pragma once

#include "common/ui/context_menu.h"

namespace qrcmd {

// File
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFileSendReport = 57612;
inline constexpr int kFileSaveDeviations = 32843;
inline constexpr int kExportAccess = 32850;
// Edit
inline constexpr int kEditCut = 57635;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditFind = 57636;
inline constexpr int kEditSelectAll = 57642;
inline constexpr int kEditCopyAll = 43004;
inline constexpr int kEditDisplayRuleOptions = 32811;
inline constexpr int kEditFormulaRules = 32867;
inline constexpr int kViewItem = 40004;
inline constexpr int kSelectRule = 43021;
inline constexpr int kRulesPageDown = 32852;
inline constexpr int kRulesPageUp = 32853;
inline constexpr int kRecordFiltering = 32857;
// Settings
inline constexpr int kSettingsFont = 32781;
inline constexpr int kSettingsProperties = 32812;
inline constexpr int kSettingsReportDeviations = 32860;
// View
inline constexpr int kViewMainWindow = 104;
inline constexpr int kViewRuleReport = 106;
inline constexpr int kViewDeviationReport = 107;
inline constexpr int kViewSpellingReport = 109;
inline constexpr int kViewOutstandingReport = 111;
inline constexpr int kViewOverview = 302;
inline constexpr int kViewFilteredReport = 32858;
// Bars
inline constexpr int kToggleActionBar = 32798;
inline constexpr int kToggleNavigationBar = 32799;
inline constexpr int kToggleToolBar = 59392;
inline constexpr int kToggleReportBar = 32842;
inline constexpr int kToggleWindowsBar = 32820;
inline constexpr int kRefreshBars = 32814;
inline constexpr int kReportBar = 154;
// The Windows bar's context menu
inline constexpr int kWindowsBarSmall = 33817;
inline constexpr int kWindowsBarMedium = 33818;
inline constexpr int kWindowsBarLarge = 33819;
inline constexpr int kHideWindowsBar = 33830;
// Window
inline constexpr int kWindowRestore = 33821;
inline constexpr int kWindowMinimize = 33822;
inline constexpr int kWindowMaximize = 33823;
inline constexpr int kWindowClose = 33824;
// Help
inline constexpr int kAbout = 57664;
inline constexpr int kHelpIndex = 57666;
inline constexpr int kHelpUsing = 57668;
inline constexpr int kContextHelp = 57669;
inline constexpr int kHelp = 57670;
inline constexpr int kDefaultHelp = 57671;
// The About box's credits ticker on and off (Ctrl+I)
inline constexpr int kAboutTicker = 43005;
// Input bar
inline constexpr int kInputDataFile = 103;
inline constexpr int kInputSqlSource = 4049;
inline constexpr int kInputIssueReports = 32792;
inline constexpr int kInputOverview = 32801;
// Navigation bar
inline constexpr int kNavigationBar = 501;
inline constexpr int kNavFirst = 59648;
inline constexpr int kNavBack10 = 32793;
inline constexpr int kNavPrevious = 59651;
inline constexpr int kNavNext = 59650;
inline constexpr int kNavForward10 = 32794;
inline constexpr int kNavLast = 59649;
inline constexpr int kNavDeviations = 32795;
inline constexpr int kNavExamples = 32796;
inline constexpr int kNavAllRecords = 32797;
// Status bar panes
inline constexpr int kPaneCapsLock = 59137;
inline constexpr int kPaneNumLock = 59138;
inline constexpr int kPaneClock = 59143;
// Show-item bar
inline constexpr int kShowItemBar = 202;

// The wx id of a command (ids at or above 0x7FFF get a stable one of their own) and back.
inline int WxId(int command) {
    return QrMenuItemId(command);
}
inline int CommandOf(int wxId) {
    return QrCommandIdOfMenuItem(wxId);
}

}  // namespace qrcmd
