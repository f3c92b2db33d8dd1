// Compare Rules: rates how alike the rules of two open files are, against how alike the rules of two
// halves of one file are.
//
// The current document is file A, the one other qualifying open document with the same fields is file B.
// A is saved, saved again as its part file ("_sub.qnl") and its own file is opened again as A1. A1 runs
// on a random half of A's records (K = min(N / 2, M) records), A on the other half, B on a random part of
// K of its records; each run has the day/month/year and starts-with conditions switched off. The if-then
// rules of A and of B are then matched against A1's, and B shows the similarity-rate report of (A1, B, A)
// (reports/compare_report.h).
//
// The pure parts (part size, the three selection passes over an injectable random source, the part file's
// path, the enabling rule) stand alone for tests; the command reaches the documents and the windows
// through CQrCompareHost, so it runs without windows too.
//
// The rates and the table count the same rules: the if-then rules in force with one If and one Then
// condition. Each document the command runs is kept in a snapshot file and read back once the report's
// data is gathered, so afterwards every document shows its own results (A1 those of the file, A those of
// the part file as it was written, B its own), and the report is shown from the gathered data.
//
// Interface thread only; a part's mode, record selection and reference fields are handed to the context of
// the document that runs the part, before its run, and taken back after it; no other document reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/progress.h"
#include "reports/compare_report.h"

class CQrDoc;
class CQrPrintInfo;

// A uniform source of random numbers; only whether a number is odd counts.
using QrCompareRandom = std::function<uint32_t()>;
// The program's source: a fixed-seed generator, so every process draws the same sequence.
QrCompareRandom QrDefaultCompareRandom();

// A source that answers the given numbers in order (then again from the start), counting its draws.
class QrScriptedRandom {
public:
    explicit QrScriptedRandom(std::vector<uint32_t> numbers) : m_numbers(std::move(numbers)) {}
    uint32_t Next();
    size_t Drawn() const { return m_nDrawn; }
    QrCompareRandom Source() {
        return [this] { return Next(); };
    }

private:
    std::vector<uint32_t> m_numbers;
    size_t m_nDrawn = 0;
};

// ---- the parts --------------------------------------------------------------------------------------------

// The part size: half of A's records (rounded down), at most B's record count.
uint32_t QrComparePartSize(uint32_t recordsA, uint32_t recordsB);
// A's first part: one pass, a number drawn for each record; the record is taken (byte 1) when the number is
// odd and fewer than k are taken, else 0. Answers the number taken.
uint32_t QrSelectFirstPart(std::vector<uint8_t>& bytes, uint32_t k, const QrCompareRandom& random);
// A's second part over the same bytes, without drawing: a taken record is left out, a record left out is
// taken while fewer than k are taken in this pass. Answers the number taken.
uint32_t QrSelectSecondPart(std::vector<uint8_t>& bytes, uint32_t k);
// B's part: all bytes 0, then passes until k are taken (at most all records); in each pass a number is drawn
// for every record not yet taken, which is taken when the number is odd; the pass stops at k.
uint32_t QrSelectSamplePart(std::vector<uint8_t>& bytes, uint32_t k, const QrCompareRandom& random);

// ---- paths and enabling -----------------------------------------------------------------------------------

// The part file of a document file: a final ".qnl" (any case) becomes "_sub.qnl", another path gets
// "_sub.qnl" appended.
std::string QrCompareSubPath(const std::string& path);
// Whether a path names a part file: its lower-cased text contains "_sub.qnl".
bool QrIsCompareSubPath(const std::string& path);

// An open document as the enabling rule sees it.
struct QrCompareCandidate {
    bool busy = false;
    bool current = false;  // the document of the window that asks
    std::string path;
    std::vector<std::string> fieldNames;
};
// The command is enabled when exactly two documents qualify (not busy, with fields, not a part file), the
// current one is not busy and not a part file, and the last qualifying other document (`other`, the file B)
// has the same field names in the same order (exact comparison).
struct QrCompareChoice {
    bool enabled = false;
    int other = -1;  // index of the remembered document; -1 when none
};
QrCompareChoice QrChooseCompareRules(const std::vector<QrCompareCandidate>& documents);

// ---- the command ------------------------------------------------------------------------------------------

// What the command asks of the application.
class CQrCompareHost {
public:
    virtual ~CQrCompareHost() = default;
    // Every open document of every template, in order.
    virtual std::vector<CQrDoc*> OpenDocuments() = 0;
    // The input window's settings into the document's context.
    virtual void StoreInputSettings(CQrDoc& doc);
    // Saves the document under its path; an untitled one asks for a name. False when the prompt was
    // cancelled or the save failed.
    virtual bool SaveDocument(CQrDoc& doc) = 0;
    // Saves the document under another path, which it then takes.
    virtual bool SaveDocumentAs(CQrDoc& doc, const std::string& path);
    // Closes an open document with its windows.
    virtual void CloseDocument(CQrDoc& doc) = 0;
    // Opens a document file as a new document; null when it fails.
    virtual CQrDoc* OpenDocument(const std::string& path) = 0;
    // The sample's document shows the report's data of (first, sample, second) in its Compare Rules window.
    virtual int ShowCompareReport(CQrDoc& sample, CQrDoc& first, CQrDoc& second,
                                  const QrSimilarityReportData& data) = 0;
    // Reads the document back from the snapshot file the command wrote before running it (the command
    // puts back its path and modified state afterwards).
    virtual void RestoreDocument(CQrDoc& doc, const std::string& file);
    // After a document was read back: its windows show its own results again. Nothing by default.
    virtual void DocumentRestored(CQrDoc& /*doc*/) {}
    // The progress box lent while the rules are matched; none by default.
    virtual std::unique_ptr<CQrNullPercentDialog> MakeMatchingProgress() { return nullptr; }
};

// The command on document A. Answers 1 when the report was shown, 0 when the command stopped (not enabled,
// A's save prompt cancelled, A1 not opened, a document that cannot be kept, a run or the report failed).
// The compare mode is 1 afterwards and no context holds a part's state on every path, also when an
// exception passes on; the condition options and the results of the three documents are as before.
int QrRunCompareRules(CQrCompareHost& host, CQrDoc& a, const QrCompareRandom& random);

// ---- the report of three documents ------------------------------------------------------------------------

// The report's data from the first sub-file's, the sample's and the second sub-file's documents. For every
// field of the sample's list the first and the sample document index their rules with that field as the
// field filter; afterwards both have their own field filter back and their rule indexes rebuilt, on every
// path. It counts the if-then rules with one If and one Then condition; a sample's rule without a match has
// valid 1.
QrSimilarityReportData QrGatherSimilarityData(CQrDoc& first, CQrDoc& sample, CQrDoc& second);
// The report of the data through the target: true when written; then the information beep.
bool PrintSimilarityReport(CQrPrintInfo& target, const std::string& heading,
                           const QrSimilarityReportData& data);
// The report of the three documents through the target: true when written; then the information beep.
bool PrintSimilarityReport(CQrPrintInfo& target, const std::string& heading, CQrDoc& first, CQrDoc& sample,
                           CQrDoc& second);
