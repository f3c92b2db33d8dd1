// The document core: one analysis. CQrDoc owns the analysis context for its whole life and the results of
// the last successful run (or of a loaded document) until the next run, a failed run or its end. It guards
// every long operation with a busy flag under a lock, runs the calculation sequence (calculation.cpp), and
// reads and writes the document file (document_file.cpp).
//
// This is the headless part. The application's document (a wxDocument) owns one CQrDoc and installs a
// CQrDocServices that finds its windows; without one (the driver, tests) the document works with the
// defaults: no windows, progress that never cancels, reports issued by the services' hook when set.
// Messages and beeps go through the process-wide message sink (common/message_sink.h).
//
// Every long operation binds the context's run settings (regional settings, workers) to the threads that do
// it (CQrRunScope), so documents may work at once, each with its own settings.
//
// Threading: every operation runs on the interface thread. Workers of the calculation sequence touch the
// analysis context and the results only while the interface thread waits for them (COrvThread). The lock
// is recursive: it is held across a pumping wait, during which the interface may ask the same document for
// something that takes the lock again; the busy flag is the real guard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "common/archive.h"
#include "engine/outstanding_rules.h"
#include "input/input_result.h"
#include "input/reading_notes.h"

class CArchive;
class CQrAlgorythm;
class CQrDoc;
class CQrNullPercentDialog;

// String ids of the document's texts.
constexpr uint32_t IDS_QR_LESS_THAN_THREE_RECORDS = 61264;  // "There are less than three records ..."
constexpr uint32_t IDS_QR_CALCULATION_FAILED = 61270;  // "Calculation failed:\nNot enough internal memory."
constexpr uint32_t IDS_QR_ACCESS_DENIED = 61226;       // "Access to file denied"
constexpr uint32_t IDS_QR_DATA_SET_MODIFIED = 61290;   // "The reports cannot be displayed since ..."
constexpr uint32_t IDS_QR_PRINTING_NOT_COMPLETED = 61275;    // "The printing was not completed."
constexpr uint32_t IDS_QR_CLOSE_DURING_CALCULATION = 64015;  // "Cannot close this window when perfoming ..."
constexpr uint32_t IDS_QR_SEE_PARTIAL_RESULTS = 64044;       // "You have canceled the calculation. ..."
constexpr uint32_t IDS_QR_FINISHING_CALCULATION = 64045;     // "Finishing of the calculation..."
constexpr uint32_t IDS_QR_UNKNOWN_OUTPUT_TARGET = 47933;     // a loaded document's target of no known kind
constexpr uint32_t IDS_QR_NO_OUTPUT_TARGET = 47934;          // a run with the rule report to print and no target
constexpr uint32_t IDS_QR_RESULTS_DAMAGED = 64190;           // the results of a document could not be read
constexpr uint32_t IDS_QR_SAVE_WHILE_BUSY = 64191;           // a save asked for while a calculation runs
constexpr uint32_t IDS_QR_SAVE_NOT_READ_BACK = 64192;        // a written document did not read back

// The two kinds of progress box the document lends to the analysis context for one worker.
enum class QrProgressKind { Reading, Calculating };

// What the document asks of its windows and of the user. Every operation has a headless default.
class CQrDocServices {
public:
    virtual ~CQrDocServices() = default;

    // A progress box for one worker: "Reading Files" or "Calculating", each under its own name as the
    // caption. The default never cancels.
    virtual std::unique_ptr<CQrNullPercentDialog> MakeProgressBox(QrProgressKind kind);
    // The input window's input enabled or disabled around a run.
    virtual void EnableInput(bool /*enable*/) {}
    // The input window stores its pages into the analysis context; 0 when there is no input window that
    // could (the default has nothing to store and answers 1).
    virtual int UpdateInputResult(CQrDoc& /*doc*/) { return 1; }
    // Issues the reports of a finished run; non-zero for success.
    virtual int IssueReports(CQrDoc& /*doc*/, int /*showFirst*/) { return 1; }
    // Shows the Overview; non-zero for success.
    virtual int IssueOverview(CQrDoc& /*doc*/) { return 0; }
    // Shows the filtered deviation report; non-zero for success.
    virtual int ShowSelectedSetRules(CQrDoc& /*doc*/) { return 1; }
    // The input window's option pages show the context's options again (the rule display options changed).
    virtual void RefreshInputView(CQrDoc& /*doc*/) {}
    // Opens the text data definition on the input window (a reader asked for it during a run).
    virtual void EditTextDataSettings(CQrDoc& /*doc*/) {}
    // Closes the frames of the rule reports, of the Overview and of the filtered deviation report.
    virtual void CloseReportFrames(CQrDoc& /*doc*/) {}
    virtual void CloseOverviewFrames(CQrDoc& /*doc*/) {}
    virtual void CloseSelectedSetFrames(CQrDoc& /*doc*/) {}
    // Asks for a data file that has moved while a document is loaded; null: the user is not asked.
    virtual CQrDataFilePrompt* GetDataFilePrompt() { return nullptr; }
    // What the reading that has just read the document's source noted (on the reading's worker, before
    // anything else reads the source): the notes the Overview shows with the classes of that reading. The
    // default collects none.
    virtual QrReadingNotes CollectReadingNotes(CQrDoc& /*doc*/) { return {}; }
};

// The steps of a run that the calculation sequence calls on the run driver. The default calls the real
// driver; a test replaces single steps to reach the sequence's ways out.
class CQrRunSteps {
public:
    virtual ~CQrRunSteps() = default;
    virtual std::unique_ptr<CQrAlgorythm> Create(CQr2InputResult& context);
    virtual void FindConstantLaws(CQrAlgorythm& run);
    virtual int Run(CQrAlgorythm& run);
    virtual int FindOutstandingRules(CQrAlgorythm& run, CQrValueDependencyTable& table);
    virtual int Finish(CQrAlgorythm& run);
    // After a cancel: the rules of the finished search steps, which Finish would list (the partial-results
    // question is asked only when there are some).
    virtual int GetFinishedRuleCount(const CQrAlgorythm& run);
};

// The file name Save As proposes for a document that has none: its title cut at the first blank, "#",
// "%", ";", "/" or "\\", followed by the extension (".qnl").
std::string QrProposedDocumentName(const std::string& title, const std::string& extension = ".qnl");

class CQrDoc : public CArchiveDocument {
public:
    // The results tag values of the document file.
    static constexpr uint16_t kTagWithResults = 57;
    static constexpr uint16_t kTagWithoutResults = 1;
    // Tags from this one on are followed by results (older layouts wrote 55 and 56).
    static constexpr uint16_t kFirstTagWithResults = 55;
    static constexpr int32_t kDefaultRuleLimit = 5'000'000;

    // Builds the analysis context with the services the document works with (not owned: the program's,
    // the driver's or a test's own; its readers, their questions and the run's containers come from them)
    // and loads its report and analysis settings from the profile (the process profile when none is given).
    explicit CQrDoc(QrServices& services, const Profile* profile = nullptr);
    virtual ~CQrDoc();
    CQrDoc(const CQrDoc&) = delete;
    CQrDoc& operator=(const CQrDoc&) = delete;

    // ---- services --------------------------------------------------------------------------------------
    void SetServices(CQrDocServices* services) { m_pServices = services ? services : &m_defaultServices; }
    CQrDocServices& Services() { return *m_pServices; }
    void SetRunSteps(CQrRunSteps* steps) { m_pSteps = steps ? steps : &m_defaultSteps; }

    // ---- state -----------------------------------------------------------------------------------------
    CQr2InputResult& GetContext() { return *m_pContext; }
    QrServices& GetServices() const { return m_pContext->Services(); }
    const CQr2InputResult& GetContext() const { return *m_pContext; }
    CQrAlgorythm* GetResults() const { return m_pResults.get(); }
    bool HasResults() const { return m_pResults != nullptr; }
    bool IsBusy() const { return m_bBusy; }
    bool IsSheetOpen() const { return m_bSheetOpen; }
    // Taking part in a Compare Rules command: the document refuses to close and takes no run or source
    // command from the user until the command ends (the command's own runs go on).
    bool IsInComparison() const { return m_bInComparison; }
    void SetInComparison(bool on) { m_bInComparison = on; }
    void SetSheetOpen(bool open) { m_bSheetOpen = open; }
    uint16_t GetResultsTag() const { return m_nResultsTag; }
    int32_t GetRuleLimit() const { return m_nLargestCount; }
    uint32_t GetVersion() const { return m_nVersion; }
    uint32_t GetCountWidth() const { return m_nCountWidth; }
    const std::string& GetPathName() const { return m_strPath; }
    void SetPathName(const std::string& path) { m_strPath = path; }
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    bool HasFields() const { return m_pContext->GetFieldCount() > 0; }
    // The value-dependency table the outstanding-rule search fills.
    CQrValueDependencyTable& GetValueDependencies() { return m_valueDependencies; }
    // The readings of the source that ended well since the document was made or opened; the notes of the
    // last one (values read as empty, the reader's notes) once collected for the Overview, kept in memory
    // only: a saved document does not carry them.
    uint64_t GetReadingCount() const { return m_nReadings; }
    QrReadingNotes& ReadingNotes() { return m_readingNotes; }
    const QrReadingNotes& ReadingNotes() const { return m_readingNotes; }

    // ---- results and settings --------------------------------------------------------------------------
    // Closes the rule reports, deletes the stores and the results, resets the field values, the report
    // settings (introduction 1, charts 0, index 1, whole range) and the hidden-rules tables, and closes the
    // Overview.
    void DeleteResults();
    // Before a change of the analysis settings: with results, `confirm` is asked (dialog 178) and only its
    // true answer goes on (deleting the results). Then sets the modified flag. 0 when refused.
    int ConfirmParameterChange(bool modified, const std::function<bool()>& confirm);
    // The report range of the formula rules: print introduction 0, from the first formula rule of the index
    // to at most MaxNDisplay rules further. 0 without results or formula rules in the index.
    int DisplayFormulaRules();
    // The close question: refused with 64015 while busy, with a beep while a sheet is open or while the
    // document takes part in a comparison.
    bool CanClose();
    // Sets busy under the lock unless it is set already; false when it was.
    bool TryBeginBusy();
    void EndBusy();
    // Before the records are browsed: false while busy or without an open source; otherwise, with the input
    // window disabled and the busy flag set meanwhile, gives the source's reader the context's record count
    // back; true.
    bool RestoreSourceRecordCount();

    // The rule counts of the results (0 without results).
    int GetRuleCount() const;
    int GetIfThenRuleCount() const;
    int GetFormulaRuleCount() const;
    int GetDeviationCount() const;
    // Whether a deviating record of the results has a level above 0.5.
    bool HasDeviationsAboveHalf() const;

    // ---- calculation sequence (calculation.cpp) --------------------------------------------------------
    int StartCalculation() { return Calculate(); }
    // The whole run from "Issue Reports": 1 when the run issued its reports. A run writes no file; its
    // results mark the document modified.
    int Calculate();
    int CalculationSequence();
    int ReadSourceInThread();
    int SearchRulesInThread();
    // "&Overview": with results, the Overview of the records they were found in, the results and their
    // windows kept; without, the source read for it. Writes no file.
    int RunOverview();
    int SelectedSetRecalculation();

    // ---- document file (document_file.cpp) -------------------------------------------------------------
    // The whole document through an archive (blocks 1 to 18).
    void Serialize(CArchive& ar);
    int ReadResults(CArchive& ar);
    int SerializeStatisticsAndLists(CArchive& ar);
    int SerializeOutstandingTag(CArchive& ar);
    int SerializeDeviatingRecords(CArchive& ar);

    // Saves to `path` through a temporary file in the same folder that replaces the old file only when
    // complete (its permissions kept). Refused (false, with a box) while busy; a failure is reported in a
    // box and leaves the old file as it was. Clears the modified flag and takes the path on success.
    bool SaveToFile(const std::string& path);
    // The same with the deviating records written (File > Save Deviations...).
    bool SaveDeviationsToFile(const std::string& path);
    // Loads a document file; false (with the reporter's box) when it is refused. A document whose data
    // file moved asks once whether to look for it: found elsewhere, the document is modified; declined,
    // it opens without its results and says nothing more.
    bool LoadFromFile(const std::string& path);
    // What the last load met, each answered once: the user would not look for the moved data file (the
    // document's first showing must not ask again), or took it from another place (a change to save).
    bool TakeSourceSearchDeclined() { return std::exchange(m_bSourceSearchDeclined, false); }
    bool TakeSourceMoved() { return std::exchange(m_bSourceMoved, false); }

    // Profile used by the options and settings.
    const Profile& GetProfile() const;

protected:
    // The common start of a run after busy is set: the input window's settings, the reading worker. 0 ends
    // the run.
    int ReadSourceForRun();
    // The interval codes of the numeric fields rewritten in the stores (with the lent progress box).
    int RewriteIntervalCodes();
    // Writes the document to `path` through a temporary file; a failure is reported in a box and answers
    // false. No busy test: the caller holds the flag while it writes.
    bool WriteDocument(const std::string& path);
    // Throws what a failed save meets; the temporary file is removed on every way out.
    void WriteFileAtomically(const std::string& path);
    // Whether the file just written opens as this document's file: read by a document of its own with
    // every check of a loading, the source left unopened and nothing shown; the results, when this document
    // has them, must come back whole.
    bool WrittenFileReadsBack(const std::string& path);
    void ReadStatistics(CArchive& ar);
    void WriteStatistics(CArchive& ar);
    void ReadAfterResults(CArchive& ar);
    // The blocks that end a document with results: the field filter of the rule report and the (Then
    // field, If field) pairs whose rules the user deleted, then what the run's single-field rules are, then
    // the numeric fields' wholeness, then (when there are any) the values the reading could not read that
    // the deviation summary and the filtered one list.
    void WriteHiddenRules(CArchive& ar);
    // Reads those blocks (a file that ends before them: the summary's hidden marks tell the deleted pairs;
    // its shown levels follow its marks); single-field rules made now other than the run's are damage.
    void ReadHiddenRules(CArchive& ar);
    // The numeric fields' wholeness after the single-field rules; a file that ends before it leaves it
    // unknown.
    void ReadWholeness(CArchive& ar);
    // The values that could not be read after the wholeness, appended to the two summaries; a file that
    // ends before them lists none.
    void ReadUnreadValues(CArchive& ar);
    // The checksum block that ends a document with results, over every byte before it.
    void WriteChecksum(CArchive& ar);
    // The results could not be read as a whole: they go, the user is told, the settings stay.
    void DropDamagedResults();

    std::unique_ptr<CQr2InputResult> m_pContext;
    std::unique_ptr<CQrAlgorythm> m_pResults;
    // The work of a calculation that failed or was cancelled, kept until the next calculation, a change of
    // the results or the document's end: freeing a large unfinished search takes seconds, which the user
    // should not wait for before being told how the calculation ended.
    std::unique_ptr<CQrAlgorythm> m_pDiscardedResults;
    std::recursive_mutex m_lock;
    bool m_bBusy = false;
    bool m_bSheetOpen = false;
    bool m_bInComparison = false;
    bool m_bSaveDeviations = false;
    bool m_bModified = false;
    bool m_bSourceSearchDeclined = false;
    bool m_bSourceMoved = false;
    // A file just written is read back: its source is not opened.
    bool m_bReadingBack = false;
    // What the end of the document being read says of its bytes (a CQrChecksumState of the document file).
    int m_nChecksumState = 0;
    uint16_t m_nResultsTag = 0;
    std::string m_strPath;
    const Profile* m_pProfile = nullptr;
    CQrValueDependencyTable m_valueDependencies;
    uint64_t m_nReadings = 0;
    QrReadingNotes m_readingNotes;

    CQrDocServices m_defaultServices;
    CQrDocServices* m_pServices = &m_defaultServices;
    CQrRunSteps m_defaultSteps;
    CQrRunSteps* m_pSteps = &m_defaultSteps;
};

// Sets the document's busy flag for the life of the object (when it was clear) and clears it on every way
// out; Acquired() tells whether the flag was taken.
class CQrBusyScope {
public:
    explicit CQrBusyScope(CQrDoc& doc) : m_doc(doc), m_bAcquired(doc.TryBeginBusy()) {}
    ~CQrBusyScope() {
        if (m_bAcquired) m_doc.EndBusy();
    }
    CQrBusyScope(const CQrBusyScope&) = delete;
    CQrBusyScope& operator=(const CQrBusyScope&) = delete;
    bool Acquired() const { return m_bAcquired; }

private:
    CQrDoc& m_doc;
    bool m_bAcquired;
};
