// The reader of text data sources (source types 4, 7 and 8): a delimited or fixed-width text file read
// through its definition. Opening may show the "Text Data File" dialog (through the reader callbacks) so
// that the user defines or confirms the columns; the two reading passes then feed the analysis fields and
// the stores, batch by batch, each later batch continuing its splits where the earlier one stopped.
//
// The workers of the passes (and of the column detection) read their runs of records through a read-ahead
// of pieces of up to 256 KB that ends with the run (C_ASCII_MappedFile::CReadAhead), so each byte of a run
// is read from the file once. A run gathers the values its fields read value by value (input/run_texts.h),
// which the fields walk as views; a value whose field reads numbers (numeric and date fields) is read into
// numbers by the worker that splits the run, once for both passes. The values pass keeps each run's buffers
// as one piece (input/piece_spill.h) and the codes pass of the same batch takes them instead of splitting
// the records again; a run it cannot take is split again.
//
// One thread at a time (the reading worker; the dialog callback is marshalled by its implementation).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/ascii_settings.h"
#include "input/database_file.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"

// One block of records of a reading pass, and the engines that split it (text_reader.cpp).
struct CQrTextBlock;
struct CQrTextSplitters;
struct CQrSavedSplits;

// Thrown (by value, m_nCode 1) when the user cancels the definition dialog during an open.
struct C_ASCII_Reader_Exception {
    int m_nCode = 1;
};

class CQrASCII_File : public CQrDatabaseFile {
    QR_DECLARE_DYNAMIC(CQrASCII_File)
public:
    // Open results.
    enum { kCannotOpen = 0, kNewDefinition = 1, kFileChanged = 2, kUnchanged = 3 };
    // Dialog modes: 1 always show the dialog, -1 never (a changed file then fails the open), 0 only for a
    // new definition or a changed file.
    CQrASCII_File(std::string sourceName, const C_ASCII_File_Settings* settings, uint32_t reportMask,
                  int dialogMode, CTextReaderUi* ui);
    ~CQrASCII_File() override;

    // Maps and indexes the file and compares its time with the definition's, with the open result kept
    // (GetOpenResult). A file that cannot be opened shows the file error (state word from its cause) and
    // answers false.
    bool Prepare() override;
    void Close() override;
    // Shows the dialog as the mode and the open result ask (a cancel throws C_ASCII_Reader_Exception) and
    // makes one column per imported column of the definition. False when nothing was prepared or a changed
    // file may not be shown.
    bool Open(CQrReadingTarget& target) override;
    int64_t GetRecordCount() override;
    bool CollectFieldValues(CQrReadingTarget& target) override;
    bool StoreRecordCodes(CQrReadingTarget& target) override;
    bool GoToRecord(int64_t n) override;
    // The values of the first record (n == 1) or of the next one.
    void GetRecordTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n) override;
    void GetRecordFieldTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n,
                             bool format) override;
    bool FormatsOnlyNumbersAndDates() const override { return true; }
    // The values of the date and number columns that record n's split could not read, as the split of the
    // same record with those columns taken as text gives them (the texts the reading notes list).
    void GetUnreadFieldTexts(std::vector<std::pair<size_t, std::string>>& unread, CQrReadingTarget& target,
                             uint32_t n) override;
    void GetSelectedFieldTexts(std::vector<std::string>& out, CQrReadingTarget& target,
                               const std::vector<int>& positions, uint32_t n) override;
    // A text file has no deleted records.
    bool IsDeletedRecord() const { return false; }

    // A copy of the reader's definition (the context keeps it after an open).
    std::unique_ptr<C_ASCII_File_Settings> GetSettings() const;
    C_ASCII_File_Settings& Settings() { return *m_settings; }
    const C_ASCII_File_Settings& Settings() const { return *m_settings; }
    CTextRecordEngine* Engine() { return m_engine.get(); }
    int GetOpenResult() const { return m_nOpenResult; }
    bool ChangedSinceDefined() const override { return m_nOpenResult == kFileChanged; }
    const std::vector<uint32_t>& ResumePositions() const { return m_resume; }
    void SetProcessorCount(unsigned n) { m_processors = n; }
    // Workers of the reading passes (0: QrReadingWorkerCount, fewer on a small table).
    void SetWorkerCount(unsigned n) { m_workers = n; }
    // Records of a block of the passes (the workers' share between two waits).
    void SetBlockRecords(uint32_t n) { m_blockRecords = n == 0 ? 1 : n; }
    // How much of the values pass's splits is kept for the codes pass: up to `memoryBytes` in memory, the
    // rest in a temporary file when `toFile` (by default 8 MB and the file). What is not kept is split again.
    void SetSplitKeeping(uint64_t memoryBytes, bool toFile) {
        m_keptMemoryBytes = memoryBytes;
        m_keepsToFile = toFile;
    }

private:
    class CBatchMarks;
    // The end of a storing pass that was not cancelled (`ok`: its blocks were all written): where a later
    // batch resumes (`more`: fields after this batch), the warning counts of the columns no field stores,
    // the check that the file is unchanged and the warnings shown. False when the pass fails.
    bool EndStoringPass(CQrReadingTarget& target, const CBatchMarks& marks, bool more, bool ok);
    int OpenFile();
    void ShowDialog();
    const std::vector<std::string>* ValuesOf(uint32_t dataRecord);
    // A block of a pass in three steps, so that this thread and the workers can do other work meanwhile:
    // PrepareBlock readies data records [first, first + count) for splitting into `block` and makes the
    // work of its runs (splitters.split, runs 0 to block.runs - 1), which the caller runs on the splitters'
    // workers; once they have ended, TakeBlock takes over their warnings, counts and stop positions in
    // record order (afterRecord, when given, runs for each record then). From PrepareBlock to TakeBlock,
    // `block`, `splitters` and the reader's state that the split reads (the definition, the stop
    // positions of a batch) must not change. TakeBlock answers false when a selected record could not be
    // read; the state word is then 1. SplitBlock does the three in turn.
    bool PrepareBlock(CQrReadingTarget& target, uint32_t first, uint32_t count, bool resuming,
                      CQrTextBlock& block, CQrTextSplitters& splitters);
    bool TakeBlock(CQrTextBlock& block, CQrTextSplitters& splitters,
                   const std::function<void(uint32_t)>& afterRecord);
    bool SplitBlock(CQrReadingTarget& target, uint32_t first, uint32_t count, bool resuming,
                    CQrTextBlock& block, CQrTextSplitters& splitters,
                    const std::function<void(uint32_t)>& afterRecord);

    int m_nDialogMode;
    int m_nOpenResult = 0;
    // The text of an open that failed because the file changed meanwhile, or because another file (a store
    // in the temporary folder) failed.
    std::string m_openError;
    std::unique_ptr<C_ASCII_File_Settings> m_settings;
    std::unique_ptr<CTextRecordEngine> m_engine;
    std::vector<uint32_t> m_resume;
    // The two blocks of the reading passes, kept from the values pass for the codes pass that follows (the
    // blocks' texts are many small allocations; made again, each costs its pages afresh). The codes pass
    // frees them.
    std::unique_ptr<CQrTextBlock[]> m_blocks;
    // The split values the values pass kept for the codes pass of the same batch (taken by it).
    std::unique_ptr<CQrSavedSplits> m_saved;
    CTextReaderUi* m_ui;
    CHeadlessTextReaderUi m_headlessUi;  // answers when no interface was given
    uint32_t m_nextRecord = 0;
    unsigned m_processors = 0;
    unsigned m_workers = 0;
    uint32_t m_blockRecords = kReadingBlockRecords;
    uint64_t m_keptMemoryBytes = 8u << 20;
    bool m_keepsToFile = true;
};
