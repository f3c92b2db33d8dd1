// The program's services: every way the code reaches past the analysis to the user, the desktop and the
// system. Message boxes, the progress window, the wait cursor, the help book, the profile, files,
// temporary folders, processes and the private heaps' allocations in common/; the readers of each source
// kind, the text reader's questions, the database logins and prompts, the run's containers, printing and
// the export choices above it.
//
// A services object is handed down, the way a storage library's environment object is: a document is
// given one when it is made (document/doc.h) and its analysis context hands it to the readers it makes
// (input/reader_factory.h) and to the run (engine/algorythm.h), so two documents may work with different
// services. The composition roots make them: the application fills the process's own, Default(), with the
// window program's services at start-up and gives it to its documents; the driver has one of its own;
// tests give a context or document an object of their own. Code that has no document at hand (the
// common/ services every layer reaches: boxes, progress, files, heaps; the source windows before a
// document has a source) reads Default(). A slot left empty means the headless or system default of the
// module that reads it (standard error for boxes, the system's files and folders, no wait cursor,
// cancelled choices, no reader...); tests put a fake in one slot for one scope with QrServiceScope.
//
// The slots name the services of the folders above common/ by forward declaration only: their interfaces
// and the functions that read them stay in their own folders.
//
// Threading: a slot may be read from any thread. Fill a slot before the workers that read it start and
// leave it unchanged while they run; the services put in a slot must outlive their time in it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class MessageSink;
class MessagePump;
class ProgressWindowHost;
class Profile;
class TempFolderProvider;
class FileIoHooks;
class ProcessSpawner;
class HelpViewer;
class QrCanvas;
struct QrRect;
class CZhRulePillarsInfo;
struct QrRuleChartValues;
class CTextReaderUi;
class COdbcFieldList;
class CQrDaoPasswordCheck;
class CQrDaoLogin;
class COdbcChooserUi;
class CQrDataLinkPrompt;
class CQrContainer;
class CQr2InputResult;
class CQrRunContext;
class CQrPrintUi;
class QrPageReplay;
struct ZoomScreen;
class wxWindow;
class wxDialog;
class wxMenu;
class wxPoint;
struct QrDataFilePromptSetup;
class CQrDataSourceEditDlg;
class CQrReportHost;
class CQrDatabaseFile;
class C_ASCII_File_Settings;
struct CQrReaderRequest;

// One service of the services object: a pointer that is read from any thread (not owned).
template <class T>
class QrServiceSlot {
public:
    QrServiceSlot() = default;
    QrServiceSlot(const QrServiceSlot&) = delete;
    QrServiceSlot& operator=(const QrServiceSlot&) = delete;

    T* Get() const noexcept { return m_service.load(std::memory_order_acquire); }
    void Set(T* service) noexcept {
        m_service.store(service, std::memory_order_release);
        m_changes.fetch_add(1, std::memory_order_acq_rel);
    }
    // Puts `service` in the slot and answers the one it replaces.
    T* Exchange(T* service) noexcept {
        T* previous = m_service.exchange(service, std::memory_order_acq_rel);
        m_changes.fetch_add(1, std::memory_order_acq_rel);
        return previous;
    }
    // How often a service was put in the slot: what was made from an earlier service can tell it is stale
    // even when a new service has the old one's address.
    unsigned Changes() const noexcept { return m_changes.load(std::memory_order_acquire); }

private:
    std::atomic<T*> m_service{nullptr};
    std::atomic<unsigned> m_changes{0};
};

// Puts a service in a slot for one scope and puts the previous one back.
template <class T>
class QrServiceScope {
public:
    QrServiceScope(QrServiceSlot<T>& slot, T* service) : m_slot(slot), m_previous(slot.Exchange(service)) {}
    ~QrServiceScope() { m_slot.Set(m_previous); }
    QrServiceScope(const QrServiceScope&) = delete;
    QrServiceScope& operator=(const QrServiceScope&) = delete;

private:
    QrServiceSlot<T>& m_slot;
    T* m_previous;
};

// Keeps a service given by value (a function, makers, colours) and puts it in a slot for one scope.
template <class T>
class QrServiceValueScope {
public:
    QrServiceValueScope(QrServiceSlot<const T>& slot, T value)
        : m_value(std::move(value)), m_scope(slot, &m_value) {}
    QrServiceValueScope(const QrServiceValueScope&) = delete;
    QrServiceValueScope& operator=(const QrServiceValueScope&) = delete;

private:
    const T m_value;
    QrServiceScope<const T> m_scope;
};

// The function a slot holds; null when the slot is empty or its function is.
template <class F>
const F* QrServiceFunction(const QrServiceSlot<const F>& slot) {
    const F* function = slot.Get();
    return function && *function ? function : nullptr;
}

// The wait cursor of the desktop (a busy cursor); core code shows it through CQrWaitCursor.
class QrWaitCursorUi {
public:
    virtual ~QrWaitCursorUi() = default;
    virtual void Begin() = 0;    // shows the wait cursor
    virtual void End() = 0;      // ends it
    virtual void Restore() = 0;  // shows it again after a dialog ended it
};

// What the user answered when a string of the string table could not be loaded (common/stringtable.h).
enum class QrStringFailureAnswer { Abort, Retry, Ignore };
// Asks the user what to do about a string that cannot be loaded (common/stringtable.h).
using QrStringFailureHandler = std::function<QrStringFailureAnswer(uint32_t id, const std::string& message)>;

// Decides whether one allocation of a private heap may go ahead (false: it fails as the system's would).
using QrAllocationCheck = bool (*)(size_t bytes);
// Draws a rule's chart into its slot (device units of the canvas), with the records' values of a formula
// rule.
using QrRuleChartPainter = std::function<void(QrCanvas& canvas, const QrRect& slot, const CZhRulePillarsInfo&,
                                              const QrRuleChartValues&)>;
// The data-source choice of an ODBC export: answers a connect string, empty when the user cancelled.
using QrOdbcSourceChooser = std::function<std::string()>;
// Makes the replay every new printer target draws its pages with.
using QrPrinterReplayFactory = std::function<std::unique_ptr<QrPageReplay>()>;
// Makes the Access kind of field list.
using QrAccessFieldListFactory = std::unique_ptr<COdbcFieldList> (*)();
// Makes the reader of one source kind (input/reader_factory.h).
using QrReaderCreator = std::unique_ptr<CQrDatabaseFile> (*)(const CQrReaderRequest& request);
// The text reader's definition after it opened its file (the context keeps a copy).
using QrReaderSettingsGetter = const C_ASCII_File_Settings* (*)(const CQrDatabaseFile& reader);

// The reader of one source kind: its maker and, for the text kind, the getter of its definition.
struct QrReaderSlot {
    std::atomic<QrReaderCreator> create{nullptr};
    std::atomic<QrReaderSettingsGetter> settings{nullptr};
};
// One reader slot per source kind; input/reader_factory.h asserts that its kinds fill exactly these.
inline constexpr size_t kQrReaderSlotCount = 5;

// The desktop colours that give the grey of a rich-text pane header (0x00RRGGBB, as QrRgb of
// common/richtext_model.h).
struct QrRtfDesktopColours {
    uint32_t greyText = 0x808080;
    uint32_t window = 0xFFFFFF;
    uint32_t windowText = 0x000000;
};

// The dialogs, boxes and menus the windows open, each answerable by a test without showing it. An empty
// slot shows the real one.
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
// A data file asked for a document's source: false when cancelled.
using QrDataFileDialog = std::function<bool(const QrDataFilePromptSetup& setup, std::string& path)>;

// The makers of a run's containers; a maker left empty gives an empty container. A maker gets the analysis
// context and the run's view of it (input/run_context.h), whose settings are the ones the run took when it
// started: the containers read their settings from there.
struct CQrRunContainerFactories {
    std::function<std::unique_ptr<CQrContainer>(CQr2InputResult& context, CQrRunContext& run)> makeIfThen;
    std::function<std::unique_ptr<CQrContainer>(CQr2InputResult& context, CQrRunContext& run,
                                                int numericCount)>
        makeFormula;
};

class QrServices {
public:
    QrServices() = default;
    QrServices(const QrServices&) = delete;
    QrServices& operator=(const QrServices&) = delete;

    // The process's services.
    static QrServices& Default();

    // common/
    QrServiceSlot<MessageSink> messages;            // boxes and beeps (common/message_sink.h)
    QrServiceSlot<MessagePump> pump;                // the interface thread's queue (common/message_pump.h)
    QrServiceSlot<ProgressWindowHost> progress;     // progress windows (common/progress.h)
    QrServiceSlot<QrWaitCursorUi> waitCursor;       // common/wait_cursor.h
    QrServiceSlot<Profile> profile;                 // the settings store (common/profile.h)
    QrServiceSlot<TempFolderProvider> tempFolders;  // common/memmapbuffer.h
    QrServiceSlot<FileIoHooks> fileIo;              // reads and writes of CWin32File (common/win32file.h)
    QrServiceSlot<ProcessSpawner> processes;        // started programs (common/sysservices.h)
    QrServiceSlot<const QrStringFailureHandler> stringFailure;  // common/stringtable.h
    std::atomic<QrAllocationCheck> allocationCheck{nullptr};  // common/privateheap.h
    // The most mapped buffers that keep their file open at once (0: the system's limit allows);
    // common/memmapbuffer.h
    std::atomic<size_t> mappedFileLimit{0};
    // common/ui
    QrServiceSlot<HelpViewer> help;              // common/ui/help_viewer.h
    QrServiceSlot<Profile> zoomProfile;          // the zoom settings (common/ui/zoom_wx.h)
    QrServiceSlot<const ZoomScreen> zoomScreen;  // the screen the zoom computes with; empty: the display
    QrServiceSlot<const std::function<void()>>
        editBeep;                                       // a numeric edit's refusal (common/ui/numeric_edit.h)
    QrServiceSlot<const QrPopupMenuTracker> popupMenu;  // common/ui/context_menu.h
    // input/
    std::array<QrReaderSlot, kQrReaderSlotCount> readers;  // the reader of each source kind, by QrReaderKind
    QrServiceSlot<CTextReaderUi> textReaderUi;  // the text reader's questions (input/text_reader_ui.h)
    std::atomic<QrAccessFieldListFactory> accessFieldLists{nullptr};  // input/field_list.h
    // database/
    QrServiceSlot<CQrDaoPasswordCheck> daoPasswordCheck;  // database/access/dao_database.h
    QrServiceSlot<CQrDaoLogin> daoLogin;                  // database/access/dao_database.h
    // The program that serves Access files (empty: the one installed with the program);
    // database/access/dao_reader.h
    QrServiceSlot<const std::string> accessServer;
    QrServiceSlot<COdbcChooserUi> odbcLogin;              // database/odbc/odbc_chooser.h
    QrServiceSlot<CQrDataLinkPrompt> dataLink;            // database/oledb/data_link.h
    // Told by every OLE DB reader thread before its first pass, with the index of its group (tests throw
    // from it to see a failure travel to the caller); database/oledb/oledb_reader.h
    QrServiceSlot<const std::function<void(int group)>> oledbReaderStart;
    // engine/
    QrServiceSlot<const CQrRunContainerFactories> runContainers;  // engine/algorythm.h
    // output/
    QrServiceSlot<CQrPrintUi> printUi;                          // output/printui.h
    QrServiceSlot<const QrRuleChartPainter> ruleChartPainter;   // output/print_printer.h
    QrServiceSlot<const QrOdbcSourceChooser> odbcExportSource;  // output/odbc_export.h
    QrServiceSlot<const QrPrinterReplayFactory> printerReplay;  // output/ui/printer_pages.h
    QrServiceSlot<const QrRtfDesktopColours> rtfColours;        // output/print_richview.h
    // input/ui, inputui/ui: the text definition's log file and child dialogs, the connection dialogs, the
    // data-source list's edit dialog and database file
    QrServiceSlot<const QrPathPicker> textLogFile;
    QrServiceSlot<const QrDialogRunner> textChildDialog;
    QrServiceSlot<const QrDialogRunner> connectionDialog;
    QrServiceSlot<const QrFilePicker> connectionFile;
    QrServiceSlot<const std::function<int(CQrDataSourceEditDlg&)>> dataSourceEdit;
    QrServiceSlot<const QrPathPicker> dataSourceFile;
    QrServiceSlot<const std::function<std::string(wxWindow* parent, const std::string& title,
                                                  const std::string& filter, const std::string& start)>>
        dataLinkFile;
    // document/ui: the program that shows the report windows (document/ui/report_host.h)
    QrServiceSlot<CQrReportHost> reportHost;
    // reports/ui: the comparison's print dialog
    QrServiceSlot<const QrPrintChoice> comparePrintChoice;
    // app/ui: the memory the properties estimate with (bytes; empty: the system's), the question before
    // results are deleted, the report file dialogs, the Windows Bar's menu, the document and data file
    // dialogs
    QrServiceSlot<const std::function<uint64_t()>> availableMemory;
    QrServiceSlot<const std::function<bool(wxWindow* parent)>> deleteResultsQuestion;
    QrServiceSlot<const QrReportFileAsker> reportFile;
    QrServiceSlot<const QrMenuChooser> windowsBarMenu;
    QrServiceSlot<const QrDocumentFilePrompt> documentFile;
    QrServiceSlot<const QrDataFileDialog> dataFile;
};
