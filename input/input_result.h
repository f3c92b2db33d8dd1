// The analysis context: the one object that describes an analysis: which data source is read and how,
// which options the rule search uses, how the reports are laid out, and where the loaded records live.
// Every document owns exactly one for its whole life; the input window, the readers, the rule search, the
// report windows and the printers reach the source, the fields and the three temporary record stores
// through it.
//
// CQrInputResult holds the source identity (name, type, definition: a database reader reports the name and
// definition its connection gives), the reader, the field list, the typed thresholds and deviation report
// choices (input/analysis_settings.h), the report font and the three stores, and makes the reader of a
// source type. Its members sit behind accessors; a settings group is handed over as a whole value
// (SetThresholds, SetDeviationReport). CQr2InputResult
// adds the rule-kind options, the hidden-rule tables, the output file names, the report-window settings,
// the progress dialog the document lends for one worker step and two Overview computations. The document
// always makes a CQr2InputResult.
//
// Settings persist through the document's Profile (input_settings.cpp); the document piece is written and
// read by CQr2InputResult::Serialize (input_result_archive.cpp).
//
// The context also carries what a run of its analysis reads besides its options: its regional settings, its
// worker count and where its boxes go (GetRunSettings), the profile its rule options come from (the
// document's) and the interface its text readers reach the user through. The document binds the run
// settings to the threads that work on the analysis (CQrRunScope), so several documents may run at once.
//
// Safety: a password inside the connect string is never written to the document or the profile (it stays
// in memory and is asked for again after loading); output file names read from a document are not written
// to until the user has chosen them (GetOutputFileForWriting).
//
// Threading: used by the interface thread and, during a worker step, by exactly one worker (reading the
// source, rewriting interval codes) while the interface thread waits; no lock inside.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/object.h"
#include "common/run_counter.h"
#include "common/run_settings.h"
#include "input/analysis_settings.h"
#include "input/deviated_rule_index.h"
#include "input/field_list.h"
#include "input/odbc_value.h"
#include "input/output_target.h"
#include "input/pref_selection.h"
#include "input/reading_target.h"
#include "input/record_walks.h"
#include "input/rule_options.h"
#include "input/source_type.h"
#include "model/field_services.h"

class C_ASCII_File_Settings;
class CArchive;
class CQrDatabaseFile;
class CQrNullPercentDialog;
class CQrTmpFile;
class CSqlRelatedTableList;
class CTextReaderUi;
class QrServices;
class MessagePump;
class Profile;

// String ids of the context's texts.
constexpr uint32_t IDS_QR_NO_DATA_SOURCE = 61224;  // "<No Data Source chosen>"
constexpr uint32_t IDS_QR_LESS_THAN_TWO_FIELDS =
    61263;                                          // "There are less than two fields  - Cannot reveal rules"
constexpr uint32_t IDS_QR_CANNOT_FIND_THE = 64030;  // "Cannot find the \""
constexpr uint32_t IDS_QR_FILE_MISSING = 64034;     // "\" file." (no one can look for it)
constexpr uint32_t IDS_QR_FIND_FILE_YOURSELF =
    64031;                                        // "\" file. Do you want to try to find this file yourself?"
constexpr uint32_t IDS_QR_COPYING_FILES = 61282;  // "Copying Files"

// The report font description as the document file keeps it: a 60-byte LOGFONT (five 32-bit values,
// eight bytes, a 32-byte face name in Windows-1252), followed by the point size in tenths of a point.
struct QrLogFont {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 400;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 1;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;  // UTF-8; at most 31 characters are kept

    static constexpr size_t kBytes = 60;
    void Encode(uint8_t (&bytes)[kBytes]) const;
    void Decode(const uint8_t (&bytes)[kBytes]);
};

// The dialog base height used as the default font height (no dialog units in the core).
constexpr int32_t kQrDialogBaseHeight = 16;

// Asks the user before an output file named by a loaded document is written (it may name any file of the
// user): true allows writing `path` (which the user may have changed).
class CQrOutputPathPrompt {
public:
    virtual ~CQrOutputPathPrompt() = default;
    virtual bool ConfirmOutputPath(std::string& path) = 0;
};

class CQrInputResult;

// The lines of the deviation record filter as the filter dialog sets them: per line the field position,
// the operator word (operator number in bits 0-14, bit 15 set when " and " joins the next line) and the
// value text (engine/filtered_deviations.h).
struct CQrDeviationFilterLines {
    std::vector<uint16_t> fields;
    std::vector<uint16_t> operators;
    std::vector<std::string> texts;

    void RemoveAll() {
        fields.clear();
        operators.clear();
        texts.clear();
    }
};

// The context as its reader sees it while it opens the source and reads it: the field list with its column
// creators, the holder's reading words, the stores with the record cursor, the record selection of a
// comparison run.
class CQrContextReadingTarget : public CQrReadingTarget {
public:
    explicit CQrContextReadingTarget(CQrInputResult& context);

    size_t GetFieldCount() const override;
    CQrField* GetField(size_t i) override;
    void ClearColumns() override;
    bool CreateColumn(QrColumnCreator creator, const std::string& name, int16_t sqlType) override;
    int16_t GetColumnSqlType(size_t i) const override;
    CQrReadingWords& Words() override;
    COdbcFieldList* GetColumnList() override;
    CQrFieldContext& FieldContext() override;
    uint32_t GetRecordCount() const override;
    void SetRecordCount(uint32_t count) override;
    bool NumberSelectedFields() override;
    bool CreateTempStores() override;
    void RewindTempStores() override;
    bool RemapStoredCodes() override;
    bool HasTempStores() const override;
    CQrRecordCells& MoveToRecord(uint32_t row) override;
    CQrTmpFile* GetTempStore(int store) override;
    bool AdoptTempStores(std::array<std::unique_ptr<CQrTmpFile>, 3>& stores) override;
    // While a comparison part runs on this context with its selection store: one byte per record,
    // non-zero = read.
    bool HasRecordSelection() const override;
    bool IsRecordSelected(uint32_t record) override;

private:
    CQrInputResult& m_context;
    CQrOdbcValue m_cursor;
};

class CQrInputResult : public CQrObject, public CQrFieldContext {
    QR_DECLARE_SERIAL(CQrInputResult)
public:
    enum Store { NumbersStore = 0, CodesStore = 1, IntervalCodesStore = 2 };

    // The context works with the services it is given (not owned): its readers, their questions and hooks,
    // and the run's containers come from them. Made without any (loaded from a file by its class name, or
    // without a document), it works with empty services of its own: no reader, no question, the program's
    // own containers.
    explicit CQrInputResult(QrServices& services);
    CQrInputResult();
    ~CQrInputResult() override;
    CQrInputResult(const CQrInputResult&) = delete;
    CQrInputResult& operator=(const CQrInputResult&) = delete;

private:
    explicit CQrInputResult(std::unique_ptr<QrServices> own);

public:
    // The base piece (input_result_archive.cpp).
    void Serialize(CArchive& ar) override;

    // ---- source and reader ----
    virtual bool NumberFieldsForAnalysis();
    virtual bool NumberSelectedFields();
    // The reader factory: deletes the previous reader, makes and opens the reader of the type.
    virtual bool OpenDataSource(const std::string& sourceName, int32_t sourceType);
    virtual bool CreateTempStores();
    // Takes over three stores made by a reader (numbers, codes, interval codes) in place of its own.
    void AdoptTempStores(std::array<std::unique_ptr<CQrTmpFile>, 3>& stores);
    // After a document was loaded: makes and opens the reader of the saved source again. False when it
    // cannot, and when the source changed since the document was made (HasSourceChanged: its record count
    // differs by more than 2, or a text file was written to since its definition was made). While a saved
    // data file is not where the document says, the user is asked whether to look for it and may pick it
    // through the prompt; the answers are kept until the next call (SourceSearchDeclined, SourceMoved).
    bool RebindSourceAfterLoad(CQrDataFilePrompt* prompt);
    // The last rebinding ended because the user would not, or could not, find the moved data file.
    bool SourceSearchDeclined() const { return m_bSourceSearchDeclined; }
    // The last rebinding took a data file the user found in another place (the source name changed).
    bool SourceMoved() const { return m_bSourceMoved; }
    // The last load of the base piece found a part of it damaged and said so in a box.
    bool DamageReportedOnLoad() const { return m_bDamageReported; }
    bool HasSourceChanged() const;
    void DeleteTextFileSettings();
    void DeleteTempStores();
    bool ReadSelectedFieldsIntoStores();
    bool ReadSourceWithProgress();
    void ResetFieldValues();
    // After the numeric fields' intervals were merged: rewrites the interval codes of every record on a
    // worker, with progress and cancel through the lent dialog.
    bool RewriteIntervalCodesInThread(MessagePump* pump = nullptr);
    // Clamps every value into its range (before every store and after every load).
    void Validate();

    // ---- settings (input_settings.cpp) ----
    // The minimum number of cases that follows the record count.
    void ComputeDefaultMinimumCases();
    static uint32_t StepValue(uint32_t records);
    void ResetReportFont(const Profile& profile);
    void ResetReportFont();
    void CreateReportFont(const Profile& profile);
    void SetReportFont(const QrLogFont& font, int16_t pointSize, Profile& profile);

    // ---- what the fields and conditions read (CQrFieldContext) ----
    int GetFieldCount() const override;
    CQrField* GetFieldAt(int fieldNumber) const override;
    uint32_t GetRecordCount() const override { return m_nRecordCount; }
    QrRuleKinds GetRuleKinds() const override;
    bool GetProfileConditionKind(QrConditionKind kind) const override;
    bool StepProgress() override;
    void ShowMessage(const std::string& text) override;
    uint32_t GetLeftOutRecords() const override { return m_nLeftOutRecords; }
    // The run's workers (GetRunSettings), else the process's default.
    unsigned GetProcessorCount() const override {
        return m_runSettings.workers > 0 ? m_runSettings.workers : QrDefaultWorkerCount();
    }
    const CQrField* GetCompareField(int fieldNumber) const override;

    // ---- the typed settings groups (input/analysis_settings.h) ----
    const QrThresholds& Thresholds() const override { return m_thresholds; }
    QrThresholds& Thresholds() { return m_thresholds; }
    void SetThresholds(const QrThresholds& thresholds) { m_thresholds = thresholds; }
    const QrDeviationReport& DeviationReport() const { return m_deviationReport; }
    QrDeviationReport& DeviationReport() { return m_deviationReport; }
    void SetDeviationReport(const QrDeviationReport& report) { m_deviationReport = report; }
    // The settings a run takes when it starts, as one value (the run reads only its copy).
    virtual QrAnalysisSettings GetAnalysisSettings() const;

    // ---- what a run of this analysis reads besides its options ----
    // Regional settings (a new context starts with the program's), workers, where its boxes go.
    QrRunSettings& GetRunSettings() { return m_runSettings; }
    const QrRunSettings& GetRunSettings() const { return m_runSettings; }
    const QrRegionalSettings& GetRegional() const { return m_runSettings.regional; }
    // Whether the last open read a new text file with the number characters it is written with, which the
    // number settings (m_prefs, the run's regional settings) then took.
    bool TookFileNumberCharacters() const { return m_bTookFileNumbers; }
    // The profile the context's settings and rule options are read from: the document's (not owned), else
    // the program's (QrProfile()).
    const Profile& GetProfile() const;
    void SetProfile(const Profile* profile) { m_pProfile = profile; }
    QrServices& Services() const { return m_services; }
    // The interface the text readers this context makes reach the user through (not owned): its own, else
    // the services' (QrInputServices::textReaderUi).
    CTextReaderUi* GetTextReaderUi() const;
    void SetTextReaderUi(CTextReaderUi* ui) { m_pTextReaderUi = ui; }

    // ---- accessors ----
    CQrFieldListHolder& GetHolder() { return m_holder; }
    CQrReadingTarget& GetReadingTarget() { return m_target; }
    COdbcFieldList* GetFieldList() const { return m_holder.GetList(); }
    CQrDatabaseFile* GetReader() const { return m_pReader.get(); }
    CQrTmpFile* GetStore(int store) const { return m_stores[static_cast<size_t>(store)].get(); }
    // The three store pointers in the cursor's order (numbers, codes, interval codes).
    CQrTmpFile* const* GetStores() const { return m_storePointers.data(); }
    C_ASCII_File_Settings* GetTextSettings() const { return m_pTextSettings.get(); }
    void SetTextSettings(std::unique_ptr<C_ASCII_File_Settings> settings);
    CSqlRelatedTableList* GetRelatedTables() const { return m_pRelatedTables.get(); }
    void SetRelatedTables(std::unique_ptr<CSqlRelatedTableList> tables);
    std::unique_ptr<CSqlRelatedTableList> TakeRelatedTables();
    CQrNullPercentDialog* GetProgressDialog() const { return m_pProgress; }
    void SetProgressDialog(CQrNullPercentDialog* dialog) { m_pProgress = dialog; }
    bool HasReportFontObject() const { return m_bHasFontObject; }
    // The connect string as written to the document and the profile: without password attributes.
    std::string GetConnectStringForStorage() const;

    // The part of a Compare Rules comparison this analysis runs on. The comparison sets it on this context
    // alone before the run and clears it afterwards, so a run of any other document reads all its records
    // and its own intervals, also while a comparison goes on.
    struct ComparePart {
        int32_t mode = QrCompareNotOffered;  // QrCompareFirstPart .. QrCompareOtherFile while a part runs
        CQrTmpFile* selection = nullptr;     // one byte per record, non-zero: the record is read; not owned
        // The field at the same number in the reference document's list (modes from QrCompareOtherFile on).
        std::function<const CQrField*(int fieldNumber)> referenceField;
        bool Runs() const { return mode >= QrCompareFirstPart && mode <= QrCompareOtherFile; }
    };

    // ---- the source, the record counts and the report's texts ----
    // Which source the analysis reads: its name, type and definition as one value.
    const QrSourceIdentity& GetSourceIdentity() const { return m_source; }
    const std::string& GetSourceName() const { return m_source.name; }
    void SetSourceName(const std::string& name) { m_source.name = name; }
    int32_t GetSourceType() const { return m_source.type; }
    void SetSourceType(int32_t type) { m_source.type = type; }
    // The source's definition: the connect string of a database source.
    const std::string& GetConnectString() const { return m_source.definition; }
    void SetConnectString(const std::string& connect) { m_source.definition = connect; }
    int32_t GetOutputTarget() const { return m_nOutputTarget; }
    // A new target is a chosen one (the unknown target a document held is forgotten).
    void SetOutputTarget(int32_t target) {
        if (target != m_nOutputTarget) m_bOutputTargetUnknown = false;
        m_nOutputTarget = target;
    }
    // A loaded document's target was none this program knows (outside 0 to 9): it is held to 9, which no
    // entry of the Data Format page shows, and no output target is served until the user picks one. The
    // code as the document had it (a 16-bit word read signed), once, for the note of the loading; false
    // when there is none to tell.
    bool IsOutputTargetUnknown() const { return m_bOutputTargetUnknown; }
    void SetOutputTargetUnknown(bool unknown) { m_bOutputTargetUnknown = unknown; }
    bool TakeUnknownStoredTarget(int32_t& code) {
        if (!m_bTellUnknownTarget) return false;
        m_bTellUnknownTarget = false;
        code = m_nUnknownStoredTarget;
        return true;
    }
    // The target and file a print box accepted last while the program runs (target 0: none yet). The print
    // commands put the output target back when they end, and the settings pages store their own file name;
    // the next print box opens on these.
    int32_t GetPrintTarget() const { return m_nPrintTarget; }
    const std::string& GetPrintFile() const { return m_strPrintFile; }
    void SetPrintTarget(int32_t target, const std::string& file) {
        m_nPrintTarget = target;
        m_strPrintFile = file;
    }
    void SetRecordCount(uint32_t count) { m_nRecordCount = count; }
    void SetLeftOutRecords(uint32_t count) { m_nLeftOutRecords = count; }
    int32_t GetCategoricalFieldCount() const { return m_nCategoricalFields; }
    void SetCategoricalFieldCount(int32_t count) { m_nCategoricalFields = count; }
    int32_t GetNumericFieldCount() const { return m_nNumericFields; }
    void SetNumericFieldCount(int32_t count) { m_nNumericFields = count; }
    const std::string& GetSecondText() const { return m_strSecond; }
    void SetSecondText(const std::string& text) { m_strSecond = text; }
    const std::string& GetSubheading() const { return m_strSubheading; }
    void SetSubheading(const std::string& text) { m_strSubheading = text; }
    const std::string& GetFourthText() const { return m_strFourth; }
    void SetFourthText(const std::string& text) { m_strFourth = text; }
    // The report font description and its size in tenths of a point.
    QrLogFont& LogFont() { return m_logFont; }
    const QrLogFont& LogFont() const { return m_logFont; }
    int16_t GetPointSize() const { return m_nPointSize; }
    void SetPointSize(int16_t size) { m_nPointSize = size; }
    ComparePart& GetComparePart() { return m_comparePart; }
    const ComparePart& GetComparePart() const { return m_comparePart; }

    // The document's number and date settings (the Data Format page's, SetNumberFormat).
    CQrPrefSlection& Prefs() { return m_prefs; }
    const CQrPrefSlection& Prefs() const { return m_prefs; }

protected:
    // The services of a context made without any (null when it was given services).
    std::unique_ptr<QrServices> m_pOwnServices;
    CQrPrefSlection m_prefs;
    // The reader of a (mapped) type; none when the type has none or its creator is not registered.
    std::unique_ptr<CQrDatabaseFile> MakeReader(int32_t type, int dialogMode, bool keepLoadedList);
    // The text reader's definition replaces the context's (other source types: none); number characters a
    // new file was read with become the document's number settings (TookFileNumberCharacters).
    void TakeReaderSettings(int32_t type);
    // Numbers the fields that take part (selected: as CQrField::IsUsed answers) in their stores.
    bool NumberFields(bool selected);

    QrSourceIdentity m_source;
    int32_t m_nOutputTarget = 0;
    bool m_bOutputTargetUnknown = false;
    bool m_bTellUnknownTarget = false;
    int32_t m_nUnknownStoredTarget = 0;
    int32_t m_nPrintTarget = 0;
    std::string m_strPrintFile;
    uint32_t m_nRecordCount = 0;
    uint32_t m_nLeftOutRecords = 0;
    ComparePart m_comparePart;
    QrLogFont m_logFont;
    int16_t m_nPointSize = 120;
    std::string m_strSecond;
    std::string m_strSubheading;
    std::string m_strFourth;
    int32_t m_nCategoricalFields = 0;
    int32_t m_nNumericFields = 0;
    CQrFieldListHolder m_holder;
    QrThresholds m_thresholds;
    QrDeviationReport m_deviationReport;
    bool m_bHasFontObject = false;
    bool m_bSourceSearchDeclined = false;
    bool m_bSourceMoved = false;
    bool m_bDamageReported = false;
    std::array<std::unique_ptr<CQrTmpFile>, 3> m_stores;
    std::array<CQrTmpFile*, 3> m_storePointers{nullptr, nullptr, nullptr};
    CQrContextReadingTarget m_target{*this};
    std::unique_ptr<CQrDatabaseFile> m_pReader;
    std::unique_ptr<C_ASCII_File_Settings> m_pTextSettings;
    std::unique_ptr<CSqlRelatedTableList> m_pRelatedTables;
    CQrNullPercentDialog* m_pProgress = nullptr;
    QrRunSettings m_runSettings;
    bool m_bTookFileNumbers = false;
    const Profile* m_pProfile = nullptr;
    CTextReaderUi* m_pTextReaderUi = nullptr;
    QrServices& m_services;
};

// Binds an analysis context's run settings to the calling thread for one scope (common/run_settings.h).
class CQrRunScope {
public:
    explicit CQrRunScope(const CQrInputResult& context) : m_scope(context.GetRunSettings()) {}

private:
    CQrRunSettingsScope m_scope;
};

// The places in CQr2InputResult::m_reportWords: introduction, charts, field index, first and end rule of
// the report range, sort order, rules per page.
inline constexpr size_t kWordIntroduction = 0;
inline constexpr size_t kWordCharts = 1;
inline constexpr size_t kWordFieldIndex = 3;
inline constexpr size_t kWordFirstRule = 4;
inline constexpr size_t kWordRuleEnd = 5;
inline constexpr size_t kWordSort = 6;
inline constexpr size_t kWordMaxDisplay = 7;

class CQr2InputResult : public CQrInputResult {
    QR_DECLARE_SERIAL(CQr2InputResult)
public:
    explicit CQr2InputResult(QrServices& services);
    CQr2InputResult();
    ~CQr2InputResult() override;

    // The whole piece: format word, base piece, options, output files, print rule report flag.
    void Serialize(CArchive& ar) override;

    bool NumberFieldsForAnalysis() override { return CQrInputResult::NumberFieldsForAnalysis(); }
    bool NumberSelectedFields() override { return CQrInputResult::NumberSelectedFields(); }
    virtual double GetReferenceConstant() const { return 1.1; }
    virtual int32_t GetUniformityLevel(int fieldIndex) const;
    // FALSE for a categorical field; else the mean (the field's own form) and the standard deviation.
    virtual bool GetStatisticsTexts(int fieldIndex, std::string& mean, std::string& deviation) const;

    // ---- settings (input_settings.cpp) ----
    void LoadReportSettings(const Profile& profile);
    void SaveReportSettings(Profile& profile);
    void LoadAnalysisSettings(const Profile& profile);
    void SaveAnalysisSettings(Profile& profile);
    void ApplyDateFormat(const Profile& profile);

    // ---- the document's number and date settings (its Data Format page) ----
    QrNumberFormat GetNumberFormat() const { return m_prefs.GetNumberFormat(); }
    // Takes the settings and resolves them into the regional settings (GetRegional()) every window and
    // output of the analysis writes with: a row that follows the system takes the profile's "intl" value,
    // else the one of `system` (the program's settings, never what an earlier format of the analysis left);
    // the date fields then show their dates after the resolved pattern. Interface thread, while no worker
    // of the analysis runs.
    void SetNumberFormat(const QrNumberFormat& format, const QrRegionalSettings& system = QrProgramRegional());
    // The same with the settings the analysis holds (after they were read from the profile or a document).
    void ApplyNumberFormat(const QrRegionalSettings& system = QrProgramRegional());

    // Sizes the mask to the field count, fills it with 0xFF and sets the position's element to 1.
    int32_t MakeFieldMask(std::vector<uint8_t>& mask, int32_t position) const;
    // The x and y values of a formula rule's fields record by record (the rule charts and printout): from the
    // stores, or without them (a document read from its file) from the source record by record, against the
    // classes the fields hold, which stay as they are. The walk stops when *continueFlag becomes 0. Always
    // TRUE.
    bool CollectRuleValues(const CQrRuleValueFields& fields, std::vector<double>& x, std::vector<double>& y,
                           const volatile int* continueFlag = nullptr);
    bool IsRightToLeft() const;

    // The output file to write for the current target: the file itself when the user chose it in this
    // session; when it came from a loaded document, only after the prompt allows it (empty otherwise).
    std::string GetOutputFileForWriting(CQrOutputPathPrompt* prompt);
    // The user chose the output file (the input window's file box): it may be written without asking.
    void SetOutputFile(const std::string& path);
    void SetSecondOutputFile(const std::string& path);
    bool IsOutputFileFromDocument() const { return m_bOutputFromDocument; }

    QrAnalysisSettings GetAnalysisSettings() const override;
    QrRuleKinds GetRuleKinds() const override { return m_info.m_options.Kinds(); }
    // A threshold by its row (model/thresholds.h), in the analysis's unit (a whole number is cut).
    double GetThreshold(QrThreshold id) const;
    void SetThreshold(QrThreshold id, double value);

    // Loading helpers (also used by the fallback of documents without a format word).
    void LoadBasePieceOnly(CArchive& ar);

    const std::string& GetOutputFile() const { return m_strOutputFile; }
    const std::string& GetSecondOutputFile() const { return m_strSecondOutputFile; }
    // The output file names as a loaded document gave them (written only after the user allows it).
    void SetOutputFileFromDocument(bool fromDocument) { m_bOutputFromDocument = fromDocument; }
    int32_t GetPrintRuleReport() const { return m_bPrintRuleReport; }
    void SetPrintRuleReport(int32_t print) { m_bPrintRuleReport = print; }
    // Report-window settings by their named places (kWord...).
    std::array<int32_t, 8>& ReportWords() { return m_reportWords; }
    const std::array<int32_t, 8>& ReportWords() const { return m_reportWords; }
    CQr2Info& Info() { return m_info; }
    const CQr2Info& Info() const { return m_info; }
    CQrOptionInfo& RuleOptions() { return m_info.m_options; }
    const CQrOptionInfo& RuleOptions() const { return m_info.m_options; }
    CQrHiddenRulesArray& HiddenRules() { return m_hiddenRules; }
    const CQrHiddenRulesArray& HiddenRules() const { return m_hiddenRules; }
    CQrHiddenRulesArray& HiddenValues() { return m_hiddenValues; }
    const CQrHiddenRulesArray& HiddenValues() const { return m_hiddenValues; }
    CQrDeviationFilterLines& DeviationFilter() { return m_deviationFilter; }
    const CQrDeviationFilterLines& DeviationFilter() const { return m_deviationFilter; }
    CDeviatedRuleIndex& OutstandingRules() { return m_outstandingRules; }
    const CDeviatedRuleIndex& OutstandingRules() const { return m_outstandingRules; }
    // Compare Rules (not stored): the records taken for this document's run of a comparison, the rules of
    // its if-then container and how many of them found no match in the first sub-file's rules.
    uint32_t GetCompareRecords() const { return m_nCompareRecords; }
    void SetCompareRecords(uint32_t count) { m_nCompareRecords = count; }
    int32_t GetCompareRules() const { return m_nCompareRules; }
    void SetCompareRules(int32_t count) { m_nCompareRules = count; }
    int32_t GetCompareRulesWithoutMatch() const { return m_nCompareRulesWithoutMatch; }
    void SetCompareRulesWithoutMatch(int32_t count) { m_nCompareRulesWithoutMatch = count; }

protected:
    std::string m_strOutputFile;
    std::string m_strSecondOutputFile;
    int32_t m_bPrintRuleReport = 1;
    // Report-window settings: 1, rule-chart flag 0, 0, 1, first rule 0, end of the rule range -1, sort
    // choice 0, largest number of items displayed 100, largest number of conditions in a rule 2.
    std::array<int32_t, 8> m_reportWords{1, 0, 0, 1, 0, -1, 0, 100};
    CQr2Info m_info;
    CQrHiddenRulesArray m_hiddenRules;
    CQrHiddenRulesArray m_hiddenValues;
    bool m_bOutputFromDocument = false;
    CQrDeviationFilterLines m_deviationFilter;
    // The groups of the last outstanding-rule search.
    CDeviatedRuleIndex m_outstandingRules;
    // Compare Rules (not stored): the records taken for this document's run of a comparison, the rules of
    // its if-then container and how many of them found no match in the first sub-file's rules.
    uint32_t m_nCompareRecords = 0;
    int32_t m_nCompareRules = 0;
    int32_t m_nCompareRulesWithoutMatch = 0;
};

// The text before the first line break of a source name: the first "/" directly followed by CR or LF,
// else the first CR or LF; the whole text when none occurs.
std::string LeftOfSlashOrBreak(const std::string& text);
bool IsNtVersion5OrLater();
