// The windows' seams: the help book, the zoom's profile and screen, a numeric edit's beep, context menus, and
// the dialogs, boxes and menus the windows open, each answerable by a test without showing it. An empty slot
// shows the real one. They are the process's own (Process()), beside its environment (common/environment.h),
// not a document's services: windows belong to the process, not to one document. A seam whose answer names a
// type of a higher folder is kept by that folder (document/ui/report_host.h, inputui/ui/data_sources_dlg.h,
// app/ui/data_binding.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/service_slot.h"

class HelpViewer;
class Profile;
class wxDialog;
class wxMenu;
class wxPoint;
class wxWindow;
struct ZoomScreen;

// A context menu popped up at a point of the screen.
using QrPopupMenuTracker = std::function<void(wxWindow* owner, wxMenu& menu, const wxPoint& screenPoint)>;
// A menu shown for a choice: the chosen command id, wxID_NONE when nothing was chosen.
using QrMenuChooser = std::function<int(wxMenu& menu)>;
// A modal dialog run to its end: its return code.
using QrDialogRunner = std::function<int(wxDialog& dialog)>;
// A file picked from a starting path: the path, empty when cancelled.
using QrPathPicker = std::function<std::string(wxWindow* parent, const std::string& start)>;
// An existing file picked with a title, a wx filter and a start folder: the path, empty when cancelled.
using QrFilePicker = std::function<std::string(const std::string& title, const std::string& filter,
                                               const std::string& folder)>;
// A document file name asked for opening or saving, under a title string id: false when cancelled.
using QrDocumentFilePrompt = std::function<bool(std::string& name, uint32_t titleId, bool open)>;
// A report file asked for a print target from a proposed and the current name: the path, "" when cancelled.
using QrReportFileAsker =
    std::function<std::string(int target, const std::string& proposed, const std::string& current)>;
// The target of a comparison's print, its heading and file name: false when cancelled.
using QrPrintChoice = std::function<bool(int& targetCode, std::string& heading, std::string& fileName)>;

struct QrUiServices {
    // The windows' seams of the process.
    static QrUiServices& Process();

    // common/ui
    QrServiceSlot<HelpViewer> help;              // common/ui/help_viewer.h
    QrServiceSlot<Profile> zoomProfile;          // the zoom settings (common/ui/zoom_wx.h)
    QrServiceSlot<const ZoomScreen> zoomScreen;  // the screen the zoom computes with; empty: the display
    QrServiceSlot<const std::function<void()>>
        editBeep;                                       // a numeric edit's refusal (common/ui/numeric_edit.h)
    QrServiceSlot<const QrPopupMenuTracker> popupMenu;  // common/ui/context_menu.h
    // input/ui, inputui/ui: the text definition's log file and child dialogs, the connection dialogs, the
    // data-source list's database file
    QrServiceSlot<const QrPathPicker> textLogFile;
    QrServiceSlot<const QrDialogRunner> textChildDialog;
    QrServiceSlot<const QrDialogRunner> connectionDialog;
    QrServiceSlot<const QrFilePicker> connectionFile;
    QrServiceSlot<const QrPathPicker> dataSourceFile;
    QrServiceSlot<const std::function<std::string(wxWindow* parent, const std::string& title,
                                                  const std::string& filter, const std::string& start)>>
        dataLinkFile;
    // reports/ui: the comparison's print dialog
    QrServiceSlot<const QrPrintChoice> comparePrintChoice;
    // app/ui: the memory the properties estimate with (bytes; empty: the system's), the question before
    // results are deleted, the report file dialogs, the Windows Bar's menu, the document file dialogs
    QrServiceSlot<const std::function<uint64_t()>> availableMemory;
    QrServiceSlot<const std::function<bool(wxWindow* parent)>> deleteResultsQuestion;
    QrServiceSlot<const QrReportFileAsker> reportFile;
    QrServiceSlot<const QrMenuChooser> windowsBarMenu;
    QrServiceSlot<const QrDocumentFilePrompt> documentFile;
};
