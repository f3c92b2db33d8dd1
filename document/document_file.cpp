// The document file (".qnl"): the analysis context's piece (format word, definition, options, output
// files), then the results tag and, after a run, the results, the report settings, the per-field
// statistics, the deviation record filter, the outstanding-rules tag, when asked for, the deviating
// records with their field texts, the statistics again, the rules the user deleted, what the run's
// single-field rules are and, last, which numeric fields hold whole numbers only. All little-endian through
// the archive layer.
//
// The deleted rules are kept as the (Then field, If field) pairs of the hidden-rules table whose state is
// "deleted", with the rule report's field filter, in a block after everything older versions read, so they
// still open these files. A file that ends before that block was written by an older version: its deleted
// pairs are taken, as far as they tell, from the hidden marks of the deviation summary's rule numbers.
//
// A document with results ends with a checksum block (after every block older versions read, so they still
// open it): int32 62, the uint32 count of the bytes before the block and their CRC-32. A document whose bytes
// do not give its checksum opens with its definition and without results, and the user is told it is
// damaged. A document without the block (written before it was kept) has its results checked further
// against the table: each probability a share of whole records, a range's average inside it, every value
// of a categorical field's dictionary met in the table, and each suspect's and misspelling's record holding
// a value there.
//
// A save writes a temporary file beside the target, syncs it, reads it back as a document of its own would
// (every check of a loading, the source left unopened) and only then renames it over the target, so a save
// that fails half-way, or writes what the program could not open again, leaves the previous file as it was.
// Every count read is checked before anything is reserved; results that cannot be read whole are dropped (the
// definition and settings stay) and the user is told, so a damaged document never shows part of its results
// as if they were all. A document without results that ends early is refused: what it lost (report settings,
// the record filter) cannot be told from what it holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/doc.h"
#include "common/archive.h"
#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/columnstring.h"
#include "common/crc32.h"
#include "common/message_sink.h"
#include "common/progress.h"
#include "common/stringtable.h"
#include "engine/algorythm.h"
#include "engine/loaded_results_checks.h"
#include "engine/mono_law.h"
#include "engine/quality_law.h"
#include "input/input_result.h"
#include "input/database_file.h"
#include "input/field_list.h"
#include "laws/formula_container.h"
#include "laws/law_container.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "model/value_dictionary.h"

namespace {

constexpr int32_t kReportSettingsMarker = 401;
constexpr int32_t kFilterMarker = 57;
constexpr int32_t kOutstandingMarker = 58;
constexpr int32_t kDeviatingRecordsVersion = 1;
constexpr int32_t kHiddenRulesMarker = 59;
constexpr int32_t kSingleFieldRulesMarker = 60;
constexpr int32_t kWholenessMarker = 61;
constexpr int32_t kChecksumMarker = 62;
constexpr int32_t kUnreadValuesMarker = 63;
constexpr uint64_t kChecksumBlockBytes = 12;
constexpr int32_t kFallbackRuleLimit = 500'000;
constexpr uint32_t kFileLineText = 64009;  // "\r\nFile "


// Sets a flag for the life of the object.
class CQrFlagScope {
public:
    explicit CQrFlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CQrFlagScope() { m_flag = false; }
    CQrFlagScope(const CQrFlagScope&) = delete;
    CQrFlagScope& operator=(const CQrFlagScope&) = delete;

private:
    bool& m_flag;
};

// The numeric fields (kinds 0 and 2) whose statistics blocks 14 and 18 carry, in field-list order; null
// for such a field that keeps no statistics (its two pieces are then written as zeros and read into a
// scratch object).
std::vector<CQrQuantityField*> StatisticsFields(CQr2InputResult& context) {
    std::vector<CQrQuantityField*> fields;
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        CQrField* field = context.GetFieldAt(i);
        if (!field) continue;
        const int kind = field->GetKind();
        if (kind == QrKindNumeric || kind == QrKindDateNumber)
            fields.push_back(dynamic_cast<CQrQuantityField*>(field));
    }
    return fields;
}

// Reads past `count` bytes a little at a time.
void SkipBytes(CArchive& ar, uint64_t count) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(count, 1u << 16)));
    while (count > 0) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
        ar.ReadExact(buffer.data(), n);
        count -= n;
    }
}

// A Then field and an If field of the hidden-rules table.
using CQrFieldPair = std::pair<uint16_t, uint16_t>;

// The pairs through which the hidden-rules table hides rule `number`: its Then field with each of its If
// fields. None for formula rules and single-field rules, which the table does not list.
std::vector<CQrFieldPair> HidingPairs(const CQrAlgorythm& results, uint32_t number) {
    std::vector<CQrFieldPair> pairs;
    if (number >= results.GetFormulaRuleBase()) return pairs;
    const auto* rule = dynamic_cast<const CQrQualityLaw*>(results.GetLaw(number));
    if (!rule || rule->GetType() != CQrQualityLaw::kType || !rule->GetIfCondition()) return pairs;
    const int then = rule->GetThenFieldNumber();
    if (then < 0) return pairs;
    std::vector<uint16_t> ifFields;
    rule->GetIfCondition()->AppendFieldIndex(ifFields);
    for (uint16_t field : ifFields) pairs.emplace_back(static_cast<uint16_t>(then), field);
    return pairs;
}

// The deleted pairs that the hidden marks of a deviation summary tell. A pair of a rule the summary shows
// was not deleted. A hidden rule that no pair found so far hides gives each of its other pairs, the rules
// with fewer If fields first, so a rule of one If field names its pair before a conjunction guesses. A
// deleted pair none of whose rules has a deviation leaves no mark and is not found.
std::set<CQrFieldPair> PairsOfHiddenMarks(CQrAlgorythm& results) {
    const CQrDeviationsSummary& summary = results.GetDeviationsSummary();
    std::set<CQrFieldPair> shown, deleted;
    std::set<uint32_t> hiddenRules;
    for (int i = 0, end = summary.GetPlainUnreadTail(); i < end; ++i) {
        if (summary.IsPlainUnreadEntry(i)) continue;  // no rules
        for (const CQrRuleRef& rule : summary[i].rules) {
            if (rule.hidden)
                hiddenRules.insert(rule.number);
            else
                for (const CQrFieldPair& pair : HidingPairs(results, rule.number)) shown.insert(pair);
        }
    }
    std::vector<std::vector<CQrFieldPair>> rules;
    for (uint32_t number : hiddenRules)
        if (std::vector<CQrFieldPair> pairs = HidingPairs(results, number); !pairs.empty())
            rules.push_back(std::move(pairs));
    std::stable_sort(rules.begin(), rules.end(),
                     [](const auto& a, const auto& b) { return a.size() < b.size(); });
    for (const std::vector<CQrFieldPair>& pairs : rules) {
        if (std::any_of(pairs.begin(), pairs.end(), [&](const CQrFieldPair& p) { return deleted.count(p); }))
            continue;
        for (const CQrFieldPair& pair : pairs)
            if (!shown.count(pair)) deleted.insert(pair);
    }
    return deleted;
}

// What the single-field rules of the results are: for each in order its Then condition (as a rule's record
// writes it: a part count of 1, the field position and the condition number), the count of its further
// values and those values. The rules are made anew from the fields and the settings when a document is
// read, and the file keeps only their statistics: a document keeps this too, so that rules made from
// settings other than those of the run (changed in the file) are known and the results not shown with them.
std::vector<uint8_t> SingleFieldRulesIdentity(const CQrAlgorythm& results) {
    CMemoryArchiveStream memory;
    {
        CArchive ar(memory, CArchive::store, nullptr);
        const CQrContainer* rules = results.GetIfThenContainer();
        std::vector<const CQrQualityMonoLaw*> monos;
        for (int i = 0; rules && i < rules->GetSize(); ++i)
            if (const auto* mono = dynamic_cast<const CQrQualityMonoLaw*>(rules->GetLaw(i)))
                monos.push_back(mono);
        WriteArchiveCount(ar, static_cast<uint32_t>(monos.size()));
        for (const CQrQualityMonoLaw* mono : monos) {
            mono->GetThenCondition()->Save(ar);
            ar << static_cast<uint16_t>(mono->GetFurtherValues().size());
            for (uint32_t value : mono->GetFurtherValues()) ar << static_cast<uint16_t>(value);
        }
        ar.Close();
    }
    return memory.GetData();
}

// What the end of a document says of its bytes.
enum CQrChecksumState { kNoChecksum = 0, kChecksumHolds, kChecksumFails };

// Hands the archive's bytes from `begin` to `end` to `take` a piece at a time, read again through its file's
// own descriptor (a storing archive is flushed first: the bytes as written) or taken from memory; false when
// they cannot all be had. The archive's own position is not moved.
template <class Take>
bool ForEachStoredPiece(CArchive& ar, uint64_t begin, uint64_t end, Take&& take) {
    if (const auto* memory = dynamic_cast<const CMemoryArchiveStream*>(&ar.GetFile())) {
        if (end < begin || memory->GetData().size() < end) return false;
        take(memory->GetData().data() + begin, static_cast<size_t>(end - begin));
        return true;
    }
    if (end < begin) return false;
    if (ar.IsStoring()) ar.Flush();
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(end - begin, 1u << 16)));
    for (uint64_t at = begin; at < end;) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(end - at, buffer.size()));
        if (!ar.GetFile().ReadAt(at, buffer.data(), n)) return false;
        take(buffer.data(), n);
        at += n;
    }
    return true;
}

bool ChecksumOfStored(CArchive& ar, uint64_t length, uint32_t& crc) {
    crc = 0;
    return ForEachStoredPiece(ar, 0, length,
                              [&](const uint8_t* bytes, size_t n) { crc = QrCrc32(crc, bytes, n); });
}

uint32_t LittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Reads the checksum block at the end of a document being loaded, before anything else is read: a file
// whose last bytes are no such block (the marker and the count of the bytes before it) has none.
CQrChecksumState ReadChecksumState(CArchive& ar) {
    const uint64_t size = ar.GetFile().GetLength();
    if (size < kChecksumBlockBytes) return kNoChecksum;
    std::vector<uint8_t> block;
    if (!ForEachStoredPiece(ar, size - kChecksumBlockBytes, size, [&](const uint8_t* bytes, size_t n) {
            block.insert(block.end(), bytes, bytes + n);
        }))
        return kNoChecksum;
    if (static_cast<int32_t>(LittleEndian32(block.data())) != kChecksumMarker ||
        LittleEndian32(block.data() + 4) != size - kChecksumBlockBytes)
        return kNoChecksum;
    uint32_t crc = 0;
    if (!ChecksumOfStored(ar, size - kChecksumBlockBytes, crc)) return kChecksumFails;
    return crc == LittleEndian32(block.data() + 8) ? kChecksumHolds : kChecksumFails;
}

// The framework's word array: a framework count, then the words.
void WriteWordArray(CArchive& ar, const std::vector<uint16_t>& words) {
    ar.WriteCount(words.size());
    for (uint16_t w : words) ar << w;
}

std::vector<uint16_t> ReadWordArray(CArchive& ar) {
    const uint64_t count = ar.ReadCount();
    ar.CheckBytesAvailable(count, 2);
    std::vector<uint16_t> words(static_cast<size_t>(count));
    for (uint16_t& w : words) ar >> w;
    return words;
}

// The umask of the process without changing it (a new file gets 0666 less it).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// A failed save's cause; a folder named as the target and a read-only file system have their own texts
// (common/exception_report.h).
[[noreturn]] void ThrowSaveError(const std::string& path, int error) {
    const int cause = error == EACCES || error == EPERM || error == EROFS ? CFileException::accessDenied
                      : error == ENOSPC                                   ? CFileException::diskFull
                      : error == ENOENT                                   ? CFileException::badPath
                      : error == EISDIR                                   ? CFileException::invalidFile
                                                                          : CFileException::genericException;
    ThrowNamedFileException(path, cause, error);
}

// The document's prompt for a moved data file, lent to the pieces that look for their own file while the
// document is read (the tables of an Access file among them); it notes whether the user chose a file.
class CNotingDataFilePrompt : public CQrDataFilePrompt {
public:
    explicit CNotingDataFilePrompt(CQrDataFilePrompt* prompt) : m_prompt(prompt) {}
    bool PromptForDataFile(std::string& path) override {
        if (!m_prompt || !m_prompt->PromptForDataFile(path)) return false;
        chosen = true;
        return true;
    }
    bool chosen = false;

private:
    CQrDataFilePrompt* m_prompt;
};

}  // namespace

// ---- the whole document ------------------------------------------------------------------------------

namespace {

// Each record of a spelling finding holds a text other than the frequent value it resembles (a record
// holding that value itself is none of its misspellings). The few records are read from the table.
bool SpellingRecordsHoldOtherValues(CQr2InputResult& context, CQrAlgorythm& results) {
    CQrDatabaseFile* reader = context.GetReader();
    if (!reader) return true;
    const CSimilarQualValuesSummary& spelling = results.GetSpellingFindings();
    std::vector<std::string> texts;
    for (int i = 0; i < spelling.GetSize(); ++i) {
        const CSimilarQualValue& finding = spelling.GetEntry(i);
        const auto* field = dynamic_cast<const CQrQualityField*>(context.GetFieldAt(finding.field));
        if (!field) continue;
        const std::string frequent = field->GetValueText(finding.valueCode);
        for (uint32_t record : finding.records) {
            texts.clear();
            reader->GetRecordFieldTexts(texts, context.GetReadingTarget(), record, false);
            if (finding.field < texts.size() && texts[finding.field] == frequent) return false;
        }
    }
    return true;
}

// The values the results name are the table's, read again: every value of the dictionary of a categorical
// field of texts (the texts as read, blanks trimmed) is held by as many records as the field counted, within
// the records the table gained or lost since and those the reading left out; each suspect's and
// misspelling's record holds a value in its field (unless the field analyses empty values), for a field of
// texts the one the suspect names.
bool ResultsHoldTheTablesValues(CQr2InputResult& context, CQrAlgorythm& results) {
    CQrDatabaseFile* reader = context.GetReader();
    if (!reader) return true;
    struct Dictionary {
        int field = 0;
        const CQrQualityHashedField* values = nullptr;
        std::unordered_map<std::string, int> codes;
        std::vector<uint32_t> met;
    };
    std::vector<Dictionary> dictionaries;
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        const auto* field = dynamic_cast<const CQrQualityHashedField*>(context.GetFieldAt(i));
        if (!field || field->GetOrigin() != QrOriginText || field->GetValueCount() < 2) continue;
        Dictionary d;
        d.field = i;
        d.values = field;
        for (int code = 1; code < field->GetValueCount(); ++code)
            d.codes.emplace(field->GetValueText(code), code);
        d.met.assign(static_cast<size_t>(field->GetValueCount()), 0);
        dictionaries.push_back(std::move(d));
    }
    const auto codeOf = [](const Dictionary& d, const std::string& text) {
        const auto at = d.codes.find(std::string(QrTrimmedBlanks(text)));
        return at == d.codes.end() ? -1 : at->second;
    };
    const int64_t tableRecords = reader->GetRecordCount();
    std::vector<std::string> texts;
    for (int64_t n = 1; !dictionaries.empty() && n <= tableRecords; ++n) {
        texts.clear();
        reader->GetRecordFieldTexts(texts, context.GetReadingTarget(), static_cast<uint32_t>(n), false);
        for (Dictionary& d : dictionaries)
            if (static_cast<size_t>(d.field) < texts.size())
                if (const int code = codeOf(d, texts[static_cast<size_t>(d.field)]); code > 0)
                    ++d.met[static_cast<size_t>(code)];
    }
    const uint64_t documentRecords = context.GetRecordCount();
    const uint64_t slack = (documentRecords > static_cast<uint64_t>(std::max<int64_t>(tableRecords, 0))
                                ? documentRecords - static_cast<uint64_t>(std::max<int64_t>(tableRecords, 0))
                                : static_cast<uint64_t>(tableRecords) - documentRecords) +
                           context.GetLeftOutRecords();
    for (const Dictionary& d : dictionaries)
        for (int code = 1; code < d.values->GetValueCount(); ++code) {
            const uint64_t counted = d.values->GetValueRecordCount(code),
                           met = d.met[static_cast<size_t>(code)];
            if (met == 0 || met + slack < counted || met > counted + slack) return false;
        }

    // The value of a record's field as read, blanks trimmed.
    const auto valueOf = [&](uint32_t record, int field) {
        texts.clear();
        reader->GetRecordFieldTexts(texts, context.GetReadingTarget(), record, false);
        return field >= 0 && static_cast<size_t>(field) < texts.size()
                   ? std::string(QrTrimmedBlanks(texts[static_cast<size_t>(field)]))
                   : std::string();
    };
    const CQrDeviationsSummary& summary = results.GetDeviationsSummary();
    for (int i = 0; i < summary.GetSize(); ++i) {
        const CQrEntryFacts entry = summary.FactsOf(i);
        const std::string value = valueOf(entry.recordNumber, entry.field);
        const CQrField* field = context.GetFieldAt(entry.field);
        if (value.empty() && !(field && field->GetEmptyAsValue())) return false;
        const auto d = std::find_if(dictionaries.begin(), dictionaries.end(),
                                    [&](const Dictionary& x) { return x.field == entry.field; });
        if (d != dictionaries.end() && entry.value > 0 && entry.value < d->values->GetValueCount() &&
            codeOf(*d, value) != entry.value)
            return false;
    }
    const CSimilarQualValuesSummary& spelling = results.GetSpellingFindings();
    for (int i = 0; i < spelling.GetSize(); ++i)
        for (uint32_t record : spelling.GetEntry(i).records)
            if (valueOf(record, spelling.GetEntry(i).field).empty()) return false;
    return true;
}

}  // namespace

void CQrDoc::Serialize(CArchive& ar) {
    const CQrRunScope run(*m_pContext);
    m_nResultsTag = 0;
    if (ar.IsStoring()) {
        Services().UpdateInputResult(*this);
        m_pContext->Serialize(ar);                    // blocks 1 to 10
        ReadResults(ar);                              // blocks 11 to 13
        if (m_pResults) WriteStatistics(ar);          // block 14
        SerializeStatisticsAndLists(ar);              // block 15
        if (m_pResults) SerializeOutstandingTag(ar);  // block 16
        SerializeDeviatingRecords(ar);                // block 17
        if (m_pResults) WriteStatistics(ar);          // block 18
        if (m_pResults) WriteHiddenRules(ar);         // the deleted rules
        if (m_pResults) WriteChecksum(ar);            // last: over every byte before it
        return;
    }

    CQrFlagScope loading(m_bLoading);
    m_bSourceSearchDeclined = false;
    m_bSourceMoved = false;
    m_pResults.reset();
    m_pDiscardedResults.reset();
    m_valueDependencies.RemoveAll();
    m_pContext->OutstandingRules().RemoveAll();
    m_nChecksumState = ReadChecksumState(ar);
    // A file without a format word leaves the largest count alone: the context then read its base piece
    // from the first byte, and nothing after it is read.
    m_nLargestCount = -1;
    const auto takeOldLayout = [this] {
        if (m_nLargestCount != -1) return false;
        m_nLargestCount = kFallbackRuleLimit;
        m_nCountWidth = 0;
        return true;
    };
    CNotingDataFilePrompt prompt(Services().GetDataFilePrompt());
    struct Lent {
        CArchive& ar;
        CQrDataFilePrompt* previous;
        ~Lent() { ar.m_pMovedFilePrompt = previous; }
    } lent{ar, std::exchange(ar.m_pMovedFilePrompt,
                             // Without a prompt (no windows) nobody could look for a moved file: none is
                             // lent, so the file is reported missing instead of asked about.
                             Services().GetDataFilePrompt() ? &prompt : nullptr)};
    try {
        m_pContext->Serialize(ar);
    } catch (const CArchiveException&) {
        takeOldLayout();  // what the first word said holds also for a file refused after it
        throw;
    }
    // A database file found elsewhere is a change to save, as a moved text file is.
    m_bSourceMoved = prompt.chosen;
    // Bytes that do not give their checksum: the definition is kept, nothing after it is read.
    if (m_nChecksumState == kChecksumFails) {
        takeOldLayout();
        DropDamagedResults();
        return;
    }
    if (takeOldLayout()) return;
    ar.m_nObjectSchema = m_nCountWidth;
    if (!ReadResults(ar)) return;
    ReadAfterResults(ar);
}

void CQrDoc::WriteChecksum(CArchive& ar) {
    const uint64_t length = ar.GetFile().GetPosition();
    uint32_t crc = 0;
    // A document whose bytes cannot be read again is not written without its block: the save fails.
    if (length > UINT32_MAX) ThrowNamedFileException(ar.m_strFileName, CFileException::diskFull, EFBIG);
    if (!ChecksumOfStored(ar, length, crc))
        ThrowNamedFileException(ar.m_strFileName, CFileException::genericException, EIO);
    ar << kChecksumMarker << static_cast<uint32_t>(length) << crc;
}

void CQrDoc::ReadAfterResults(CArchive& ar) {
    const bool withResults = m_pResults != nullptr;
    try {
        if (!SerializeStatisticsAndLists(ar)) return;
        if (!SerializeOutstandingTag(ar)) return;
        if (!SerializeDeviatingRecords(ar)) return;
        if (withResults && m_nResultsTag <= 56) {
            ReadStatistics(ar);
            m_pResults->GetDeviationsSummary().Prepare(m_pResults.get());
        }
        if (withResults) ReadHiddenRules(ar);
        // Nothing follows the last block but the checksum block: other bytes there are damage.
        if (withResults &&
            ar.GetBytesRemaining() != (m_nChecksumState == kChecksumHolds ? kChecksumBlockBytes : 0))
            ar.ThrowArchiveException(CArchiveException::genericException);
        if (withResults && !SpellingRecordsHoldOtherValues(*m_pContext, *m_pResults))
            ar.ThrowArchiveException(CArchiveException::genericException);
        // Results no checksum vouches for are held to the table read again.
        if (withResults && m_nChecksumState == kNoChecksum &&
            (!QrRulesAreWholeShares(*m_pResults, *m_pContext) ||
             !ResultsHoldTheTablesValues(*m_pContext, *m_pResults)))
            ar.ThrowArchiveException(CArchiveException::genericException);
    } catch (const CArchiveException&) {
        // The blocks after the results belong to them: results without their statistics, filter summary
        // or deviating records are not shown as if whole.
        if (!withResults) throw;
        DropDamagedResults();
    }
}

void CQrDoc::DropDamagedResults() {
    m_pResults.reset();
    m_pDiscardedResults.reset();
    m_pContext->DeleteTempStores();
    m_pContext->OutstandingRules().RemoveAll();
    m_valueDependencies.RemoveAll();
    // A target of no known kind in a damaged document is part of the damage this box tells (a run still
    // says that no target is chosen).
    int32_t unknownTarget = 0;
    m_pContext->TakeUnknownStoredTarget(unknownTarget);
    QrMessageBeep(MB_ICONHAND);
    ShowMessageById(IDS_QR_RESULTS_DAMAGED, MB_OK | MB_ICONEXCLAMATION, 0);
}

// ---- blocks 11 to 13 ---------------------------------------------------------------------------------

int CQrDoc::ReadResults(CArchive& ar) {
    CQr2InputResult& context = *m_pContext;
    auto& words = context.ReportWords();
    if (ar.IsStoring()) {
        if (m_pResults) {
            m_nResultsTag = kTagWithResults;
            ar << m_nResultsTag;
            WriteArchiveCount(ar, context.GetRecordCount());
            if (!context.GetHolder().SerializeFieldData(ar, context))
                throw CMemoryException();  // a definition that cannot be written fails the save
            m_pResults->SerializeResults(ar);
        } else {
            m_nResultsTag = kTagWithoutResults;
            ar << m_nResultsTag;
        }
        ar << kReportSettingsMarker << words[kWordIntroduction] << words[kWordFieldIndex];
        WriteArchiveCount(ar, static_cast<uint32_t>(words[kWordFirstRule]));
        WriteArchiveCount(ar, static_cast<uint32_t>(words[kWordRuleEnd]));
        ar << words[kWordSort] << words[kWordMaxDisplay] << context.Thresholds().maxConditions;
        return 1;
    }

    ar >> m_nResultsTag;
    if (m_nResultsTag >= kFirstTagWithResults) {
        context.SetRecordCount(ReadArchiveCount(ar));
        const uint64_t boxesBefore = QrBoxesShownByThisThread();
        if (m_bReadingBack) {
            // A file just written is read without its source: its fields are made from its definitions.
            COdbcFieldList* list = context.GetFieldList();
            if (!list || !list->BuildFromSavedFields()) return 0;
        } else if (!context.RebindSourceAfterLoad(Services().GetDataFilePrompt())) {
            // A user who would not look for the moved file has answered already.
            m_bSourceSearchDeclined = context.SourceSearchDeclined();
            if (m_bSourceSearchDeclined) return 0;
            // The reader has said why it could not open the source (a folder, a missing database file), or
            // the document's own bytes were found damaged while it was read (a file of other bytes than a
            // document): "Access to file denied" after it would name a cause that is not the one.
            if (!context.HasSourceChanged() &&
                (QrBoxesShownByThisThread() != boxesBefore || context.DamageReportedOnLoad()))
                return 0;
            QrMessageBeep(MB_ICONHAND);
            // A file names the table it means (a database source is not named: its connect string may
            // hold a password).
            std::string text =
                QrLoadString(context.HasSourceChanged() ? IDS_QR_DATA_SET_MODIFIED : IDS_QR_ACCESS_DENIED);
            if (context.GetSourceType() == QrSourceText || context.GetSourceType() == QrSourceDbase)
                text += QrLoadString(kFileLineText) + LeftOfSlashOrBreak(context.GetSourceName());
            ShowMessageText(text, MB_OK | MB_ICONEXCLAMATION, 0);
            return 0;
        }
        m_bSourceMoved = m_bSourceMoved || context.SourceMoved();
        try {
            std::unique_ptr<CQrNullPercentDialog> box = Services().MakeProgressBox(QrProgressKind::Reading);
            box->Open();
            context.SetProgressDialog(box.get());
            struct Unlend {
                CQr2InputResult& c;
                ~Unlend() { c.SetProgressDialog(nullptr); }
            } unlend{context};
            if (!context.GetHolder().SerializeFieldData(ar, context)) return 0;
            for (int i = 0; i < context.GetFieldCount(); ++i)
                if (const CQrField* field = context.GetFieldAt(i);
                    field && !field->ClassesFit(context.GetRecordCount()))
                    ar.ThrowArchiveException(CArchiveException::genericException);
            context.NumberSelectedFields();
            auto run = std::make_unique<CQrAlgorythm>(&context, context.GetAnalysisSettings());
            if (CQrContainer* rules = run->GetIfThenContainer()) rules->capacity = m_nLargestCount;
            if (auto* formulas = dynamic_cast<CQrQuantityLawContainer*>(run->GetFormulaContainer()))
                formulas->SetLoadedState();
            if (run->PruneRules()) run->EndSearch();
            run->SetResultsTag(m_nResultsTag);
            run->SerializeResults(ar);
            m_pResults = std::move(run);
        } catch (const CArchiveException&) {
            // The position is somewhere inside the results: nothing after them can be read.
            m_pResults.reset();
            m_pDiscardedResults.reset();
            DropDamagedResults();
            return 0;
        }
    }

    try {
        int32_t marker = 0;
        ar >> marker;
        if (marker == kReportSettingsMarker) {
            int32_t introduction = 0, fieldIndex = 0, sort = 0, maxDisplay = 0, maxConditions = 0;
            ar >> introduction >> fieldIndex;
            const auto first = static_cast<int32_t>(ReadArchiveCount(ar));
            const auto end = static_cast<int32_t>(ReadArchiveCount(ar));
            ar >> sort >> maxDisplay >> maxConditions;
            words[kWordIntroduction] = introduction;
            words[kWordFieldIndex] = fieldIndex;
            words[kWordFirstRule] = first;
            words[kWordRuleEnd] = end;
            words[kWordSort] = sort;
            words[kWordMaxDisplay] = maxDisplay;
            context.Thresholds().maxConditions = maxConditions;
        }
    } catch (const CArchiveException&) {
        if (!m_pResults) throw;
        DropDamagedResults();
        return 0;
    }
    return 1;
}

// ---- blocks 14, 15 and 18 ----------------------------------------------------------------------------

void CQrDoc::WriteStatistics(CArchive& ar) {
    CQrStatistics zero;
    for (CQrQuantityField* field : StatisticsFields(*m_pContext)) {
        if (field) {
            field->StatisticsOfValues().Serialize(ar);
            field->StatisticsOfRecords().Serialize(ar);
        } else {
            zero.Serialize(ar);
            zero.Serialize(ar);
        }
    }
}

void CQrDoc::ReadStatistics(CArchive& ar) {
    const std::vector<CQrQuantityField*> fields = StatisticsFields(*m_pContext);
    ar.CheckBytesAvailable(fields.size(), 32);
    CQrStatistics scratch;
    for (CQrQuantityField* field : fields) {
        if (field) {
            field->StatisticsOfValues().Serialize(ar);
            field->StatisticsOfRecords().Serialize(ar);
            if (!QrStatisticsFit(*field, m_pContext->GetRecordCount()))
                ar.ThrowArchiveException(CArchiveException::genericException);
        } else {
            scratch.Serialize(ar);
            scratch.Serialize(ar);
        }
    }
}

int CQrDoc::SerializeStatisticsAndLists(CArchive& ar) {
    CQrDeviationFilterLines& filter = m_pContext->DeviationFilter();
    if (ar.IsStoring()) {
        ar << kFilterMarker;
        WriteWordArray(ar, filter.fields);
        WriteWordArray(ar, filter.operators);
        ar.WriteCount(filter.texts.size());
        for (const std::string& text : filter.texts) ar.WriteString(text);
        if (m_pResults) m_pResults->GetFilteredSummary().Serialize(ar);
        return 1;
    }

    if (m_pResults && m_nResultsTag > 56) ReadStatistics(ar);
    if (m_nResultsTag != 0 && m_nResultsTag != 55 && m_nResultsTag != 56) {
        int32_t marker = 0;
        ar >> marker;
        if (marker != kFilterMarker) return 0;
        CQrDeviationFilterLines lines;
        lines.fields = ReadWordArray(ar);
        lines.operators = ReadWordArray(ar);
        const uint64_t texts = ar.ReadCount();
        ar.CheckBytesAvailable(texts, 1);
        lines.texts.reserve(static_cast<size_t>(texts));
        for (uint64_t i = 0; i < texts; ++i) lines.texts.push_back(ar.ReadString());
        if (lines.fields.size() != lines.operators.size() || lines.fields.size() != lines.texts.size())
            ar.ThrowArchiveException(CArchiveException::genericException);
        filter = std::move(lines);
        if (m_pResults) {
            m_pResults->GetFilteredSummary().Serialize(ar, m_nResultsTag);
            if (!QrSummaryFitsTable(m_pResults->GetFilteredSummary(), *m_pContext) ||
                !QrSummaryNamesItsRules(m_pResults->GetFilteredSummary(), *m_pResults))
                ar.ThrowArchiveException(CArchiveException::genericException);
        }
    }
    if (m_pResults) m_pResults->GetDeviationsSummary().Prepare(m_pResults.get());
    return 1;
}

// ---- block 16 ----------------------------------------------------------------------------------------

int CQrDoc::SerializeOutstandingTag(CArchive& ar) {
    if (ar.IsStoring()) {
        const bool held =
            m_pContext->RuleOptions().m_bOutstanding && m_pContext->OutstandingRules().GetSize() > 0;
        ar << (held ? kOutstandingMarker : int32_t{0});
        return 1;
    }
    if (m_nResultsTag == 0 || m_nResultsTag == 1 || m_nResultsTag == 55 || m_nResultsTag == 56) return 1;
    int32_t tag = 0;
    ar >> tag;
    if (tag == kOutstandingMarker && m_pResults)
        m_pSteps->FindOutstandingRules(*m_pResults, m_valueDependencies);
    return 1;
}

// ---- the deleted rules ---------------------------------------------------------------------------------

void CQrDoc::WriteHiddenRules(CArchive& ar) {
    const CQrHiddenRulesArray& table = m_pContext->HiddenRules();
    std::vector<CQrFieldPair> deleted;
    for (int i = 0; i < table.GetSize(); ++i)
        for (const CQrHiddenIfField& entry : table.GetAt(i).ifFields)
            if (entry.state == 0) deleted.emplace_back(table.GetAt(i).thenField, entry.ifField);
    ar << kHiddenRulesMarker << int32_t{table.m_bFieldFilter != 0 ? 1 : 0} << table.m_nFilterField;
    WriteArchiveCount(ar, static_cast<uint32_t>(deleted.size()));
    for (const auto& [then, ifField] : deleted) ar << then << ifField;
    // The single-field rules of the run follow, in a block of their own (older versions stop before it).
    const std::vector<uint8_t> identity = SingleFieldRulesIdentity(*m_pResults);
    ar << kSingleFieldRulesMarker;
    WriteArchiveCount(ar, static_cast<uint32_t>(identity.size()));
    ar.Write(identity.data(), identity.size());
    // Whether each numeric field's values are all whole (its export column an integer one), one byte per
    // field of the statistics blocks; older versions stop before it.
    const std::vector<CQrQuantityField*> fields = StatisticsFields(*m_pContext);
    ar << kWholenessMarker;
    WriteArchiveCount(ar, static_cast<uint32_t>(fields.size()));
    for (const CQrQuantityField* field : fields)
        ar << static_cast<uint8_t>(field ? field->GetWholeness() : CQrQuantityField::Wholeness::Unknown);
    // The values that could not be read, which the summaries list without their texts: only when there
    // are any, so that a document without them stays one that older versions read whole.
    if (m_pResults->GetDeviationsSummary().GetUnreadValues().empty() &&
        m_pResults->GetFilteredSummary().GetUnreadValues().empty())
        return;
    ar << kUnreadValuesMarker;
    m_pResults->GetDeviationsSummary().SerializeUnread(ar);
    m_pResults->GetFilteredSummary().SerializeUnread(ar);
}

void CQrDoc::ReadHiddenRules(CArchive& ar) {
    // Results tag 57 read the statistics before the record filter: their repetition is passed over.
    if (m_nResultsTag > 56) {
        CQrStatistics scratch;
        for (size_t i = StatisticsFields(*m_pContext).size(); i > 0; --i) {
            scratch.Serialize(ar);
            scratch.Serialize(ar);
        }
    }
    // A file that ends before the wholeness block leaves every numeric field's wholeness unknown.
    for (CQrQuantityField* field : StatisticsFields(*m_pContext))
        if (field) field->SetWholeness(CQrQuantityField::Wholeness::Unknown);
    CQrHiddenRulesArray& table = m_pContext->HiddenRules();
    std::set<CQrFieldPair> deleted;
    bool stored = false;
    if (ar.GetBytesRemaining() > 0) {
        int32_t marker = 0;
        ar >> marker;
        if (marker == kHiddenRulesMarker) {
            int32_t filter = 0, filterField = -1;
            ar >> filter >> filterField;
            // The rule report's field filter is off (0) or on (1), on a field of the table; off, it keeps
            // the field it had or none (-1). Any other filter would hide every rule the deviations name.
            const bool fieldKnown = filterField >= 0 && filterField < m_pContext->GetFieldCount() &&
                                    m_pContext->GetFieldAt(filterField) != nullptr;
            if ((filter != 0 && filter != 1) || (filter == 1 && !fieldKnown) ||
                (filter == 0 && filterField != -1 && !fieldKnown))
                ar.ThrowArchiveException(CArchiveException::genericException);
            const uint32_t count = ReadArchiveCount(ar);
            ar.CheckBytesAvailable(count, 4);
            for (uint32_t i = 0; i < count; ++i) {
                uint16_t then = 0, ifField = 0;
                ar >> then >> ifField;
                deleted.emplace(then, ifField);
            }
            table.m_bFieldFilter = filter != 0 ? 1 : 0;
            table.m_nFilterField = filterField;
            stored = true;
        }
    }
    // The single-field rules the run made (a file that ends before them was written before they were
    // kept): those made now from the document's settings must be the same.
    if (stored && ar.GetBytesRemaining() > 0) {
        int32_t marker = 0;
        ar >> marker;
        if (marker != kSingleFieldRulesMarker) ar.ThrowArchiveException(CArchiveException::genericException);
        const uint32_t length = ReadArchiveCount(ar);
        ar.CheckBytesAvailable(length, 1);
        std::vector<uint8_t> identity(length);
        ar.ReadExact(identity.data(), identity.size());
        if (identity != SingleFieldRulesIdentity(*m_pResults))
            ar.ThrowArchiveException(CArchiveException::genericException);
        ReadWholeness(ar);
        ReadUnreadValues(ar);
    }
    if (!stored) deleted = PairsOfHiddenMarks(*m_pResults);
    std::set<CQrFieldPair> applied;
    for (int i = 0; i < table.GetSize(); ++i) {
        const CQrHiddenThenField& then = table.GetAt(i);
        for (size_t k = 0; k < then.ifFields.size(); ++k)
            if (deleted.count({then.thenField, then.ifFields[k].ifField})) {
                table.SetState(i, static_cast<int>(k), 0);
                applied.emplace(then.thenField, then.ifFields[k].ifField);
            }
    }
    // A deleted pair of fields is that of one of the results' rules.
    if (stored && applied.size() != deleted.size())
        ar.ThrowArchiveException(CArchiveException::genericException);
    // The summary was graded with the rules kept when it was saved, and its marks say which those were.
    CQrDeviationsSummary& summary = m_pResults->GetDeviationsSummary();
    for (int i = 0, end = summary.GetPlainUnreadTail(); i < end; ++i)
        if (!summary.IsPlainUnreadEntry(i) &&
            std::any_of(summary[i].rules.begin(), summary[i].rules.end(),
                        [](const CQrRuleRef& rule) { return rule.hidden; })) {
            m_pResults->RegradeByHiddenMarks();
            break;
        }
}

void CQrDoc::ReadWholeness(CArchive& ar) {
    const std::vector<CQrQuantityField*> fields = StatisticsFields(*m_pContext);
    if (ar.GetBytesRemaining() == 0) return;
    int32_t marker = 0;
    ar >> marker;
    if (marker != kWholenessMarker || ReadArchiveCount(ar) != fields.size())
        ar.ThrowArchiveException(CArchiveException::genericException);
    ar.CheckBytesAvailable(fields.size(), 1);
    for (CQrQuantityField* field : fields) {
        uint8_t byte = 0;
        ar >> byte;
        if (byte > static_cast<uint8_t>(CQrQuantityField::Wholeness::Fractional))
            ar.ThrowArchiveException(CArchiveException::genericException);
        if (field) field->SetWholeness(static_cast<CQrQuantityField::Wholeness>(byte));
    }
}

void CQrDoc::ReadUnreadValues(CArchive& ar) {
    if (ar.GetBytesRemaining() <= (m_nChecksumState == kChecksumHolds ? kChecksumBlockBytes : 0)) return;
    int32_t marker = 0;
    ar >> marker;
    if (marker != kUnreadValuesMarker) ar.ThrowArchiveException(CArchiveException::genericException);
    const uint32_t records = m_pContext->GetRecordCount();
    const int fields = m_pContext->GetFieldCount();
    // A run lists the values of the fields that read numbers or dates, each value once.
    const auto listsUnread = [](const CQrField& field) {
        const int kind = field.GetKind();
        return field.GetStorePosition() >= 0 &&
               (field.IsDate() || kind == QrKindNumeric || kind == QrKindDateNumber);
    };
    for (CQrDeviationsSummary* summary :
         {&m_pResults->GetDeviationsSummary(), &m_pResults->GetFilteredSummary()}) {
        // Each value is of a record and such a field of the table, and no other is of both. The fields are
        // judged once each, before the values; the places are compared in order (a run writes them by
        // record, and places strictly ascending repeat none), and gathered and sorted only when they come
        // otherwise.
        std::vector<uint8_t> listing(static_cast<size_t>(std::max(fields, 0)), 0);
        for (size_t f = 0; f < listing.size(); ++f) {
            const CQrField* field = m_pContext->GetFieldAt(static_cast<int>(f));
            listing[f] = field && listsUnread(*field) ? 1 : 0;
        }
        std::vector<uint64_t> places;  // every place read back (its values are not kept)
        uint64_t last = 0;
        bool ascending = true;
        // Value i of a list read.
        const auto placeOf = [](const CQrUnreadList& values, size_t i) {
            return uint64_t{values.RecordNumberAt(i)} << 16 | values.FieldAt(i);
        };
        // Checks the values of a list, all of them looked at before a fault is thrown.
        const auto check = [&](const CQrUnreadList& values) {
            bool fault = false;
            for (size_t i = 0; i < values.size(); ++i) {
                const uint32_t recordNumber = values.RecordNumberAt(i);
                const uint16_t fieldAt = values.FieldAt(i);
                // (A record 0 wraps round to the largest number.)
                fault |= recordNumber - 1 >= records || fieldAt >= listing.size() || listing[fieldAt] == 0;
                const uint64_t place = uint64_t{recordNumber} << 16 | fieldAt;
                ascending = ascending && last < place;
                last = place;
            }
            if (fault) ar.ThrowArchiveException(CArchiveException::genericException);
        };
        if (m_bReadingBack) {
            // A file just written is read back to be checked, not shown: its values are checked as they
            // are read, a few thousand at a time, and not listed.
            const uint32_t count = CQrDeviationsSummary::ReadUnreadCount(ar);
            places.reserve(count);
            CQrUnreadList run;
            constexpr uint32_t kRun = 4096;
            for (uint32_t done = 0; done < count; done += kRun) {
                run.Clear();
                CQrDeviationsSummary::ReadUnreadValues(ar, std::min(kRun, count - done), run);
                check(run);
                for (size_t i = 0; i < run.size(); ++i) places.push_back(placeOf(run, i));
            }
        } else {
            // The deviation summary's index is built once, by its Prepare below.
            const bool prepared = summary == &m_pResults->GetDeviationsSummary();
            summary->SerializeUnread(ar, !prepared);
            const CQrUnreadList& values = summary->GetUnreadValues();
            check(values);
            if (!ascending) {
                places.reserve(values.size());
                for (size_t i = 0; i < values.size(); ++i) places.push_back(placeOf(values, i));
            }
        }
        if (!ascending) {
            std::sort(places.begin(), places.end());
            if (std::adjacent_find(places.begin(), places.end()) != places.end())
                ar.ThrowArchiveException(CArchiveException::genericException);
        }
    }
    if (!m_bReadingBack) m_pResults->GetDeviationsSummary().Prepare(m_pResults.get());
}

// ---- block 17 ----------------------------------------------------------------------------------------

namespace {

// Checks the deviating records' block of a loaded document as far as its index, and answers the byte
// length of the records after the index. The records, ascending within the table, and the statistics
// after them must be there: a file cut inside them is damaged like one cut earlier.
uint64_t CheckDeviatingRecordsIndex(CArchive& ar, CQr2InputResult& context, int32_t resultsTag) {
    const uint64_t statistics = 32 * static_cast<uint64_t>(StatisticsFields(context).size());
    auto checkStatisticsAfter = [&](uint64_t skipped) {
        if (resultsTag > 56 && ar.GetBytesRemaining() - skipped < statistics)
            ar.ThrowArchiveException(CArchiveException::endOfFile);
    };
    const uint32_t n = ReadArchiveCount(ar);
    if (n == 0) {
        checkStatisticsAfter(0);
        return 0;
    }
    const uint32_t tableRecords = context.GetRecordCount();
    if (n > tableRecords) ar.ThrowArchiveException(CArchiveException::genericException);
    int32_t version = 0;
    ar >> version;
    if (version == kDeviatingRecordsVersion) {
        int32_t fields = 0;
        ar >> fields;
        if (ReadArchiveCount(ar) != tableRecords)
            ar.ThrowArchiveException(CArchiveException::genericException);
    }
    // The index: record numbers ascending within the table, offsets ascending within the records' part.
    ar.CheckBytesAvailable(n, 8);
    std::vector<std::pair<uint32_t, int32_t>> index(n);
    for (auto& [record, offset] : index) {
        uint8_t entry[8];
        ar.ReadExact(entry, 8);
        record = static_cast<uint32_t>(entry[0] | entry[1] << 8 | entry[2] << 16) |
                 static_cast<uint32_t>(entry[3]) << 24;
        offset = static_cast<int32_t>(static_cast<uint32_t>(entry[4] | entry[5] << 8 | entry[6] << 16) |
                                      static_cast<uint32_t>(entry[7]) << 24);
    }
    int32_t end = 0;
    ar >> end;
    const uint64_t position = ar.GetFile().GetPosition();
    if (end < 0 || static_cast<uint64_t>(end) < position)
        ar.ThrowArchiveException(CArchiveException::genericException);
    for (size_t i = 0; i < index.size(); ++i) {
        const auto [record, offset] = index[i];
        const bool ordered = i == 0 || (record > index[i - 1].first && offset > index[i - 1].second);
        if (record == 0 || record > tableRecords || !ordered || offset < 0 ||
            static_cast<uint64_t>(offset) < position || offset >= end)
            ar.ThrowArchiveException(CArchiveException::genericException);
    }
    const uint64_t records = static_cast<uint64_t>(end) - position;
    if (records > ar.GetBytesRemaining()) ar.ThrowArchiveException(CArchiveException::endOfFile);
    if (resultsTag > 56) checkStatisticsAfter(records);
    return records;
}

// The records the document keeps the texts of: those of a spelling finding or of a deviation of level
// above one half, ascending, each once.
std::vector<uint32_t> DeviatingRecordNumbers(CQrAlgorythm& results) {
    std::vector<uint32_t> records;
    const CSimilarQualValuesSummary& spelling = results.GetSpellingFindings();
    for (int i = 0; i < spelling.GetSize(); ++i)
        records.insert(records.end(), spelling.GetEntry(i).records.begin(),
                       spelling.GetEntry(i).records.end());
    const CQrDeviationsSummary& summary = results.GetDeviationsSummary();
    for (int i = 0; i < summary.GetSize(); ++i)
        if (const CQrEntryFacts entry = summary.FactsOf(i); entry.level > 0.5)
            records.push_back(entry.recordNumber);
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
}

}  // namespace

int CQrDoc::SerializeDeviatingRecords(CArchive& ar) {
    if (!ar.IsStoring()) {
        if (!m_pResults) {
            int32_t head = 0;
            ar >> head;
            return head == 0 ? 1 : 0;
        }
        const uint64_t records = CheckDeviatingRecordsIndex(ar, *m_pContext, m_nResultsTag);
        // The records stay unread: they are passed over to the blocks after them.
        SkipBytes(ar, records);
        return 1;
    }

    CQrDatabaseFile* reader = m_pContext->GetReader();
    COdbcFieldList* list = m_pContext->GetFieldList();
    if (!m_pResults || !m_bSaveDeviations || !reader || !list) {
        ar << int32_t{0};
        return 1;
    }
    const std::vector<uint32_t> records = DeviatingRecordNumbers(*m_pResults);
    if (records.empty()) {
        ar << int32_t{0};
        return 1;
    }

    // The records go to memory first, so the index ahead of them is written with its final offsets.
    const auto columns = static_cast<size_t>(list->GetSize());
    const uint64_t start = ar.GetFile().GetPosition();
    const uint64_t recordsStart = start + 20 + 8 * static_cast<uint64_t>(records.size());
    CMemoryArchiveStream memory;
    CArchive texts(memory, CArchive::store, this);
    std::vector<uint64_t> offsets;
    offsets.reserve(records.size());
    std::vector<std::string> entries;
    for (uint32_t record : records) {
        WriteArchiveCount(texts, record);
        offsets.push_back(recordsStart + memory.GetPosition());
        entries.clear();
        reader->GetRecordFieldTexts(entries, m_pContext->GetReadingTarget(), record, false);
        entries.resize(columns);
        for (const std::string& text : entries) texts.WriteString(text);
    }
    const uint64_t end = recordsStart + memory.GetLength();
    if (end > static_cast<uint64_t>(INT32_MAX))
        ThrowNamedFileException(ar.m_strFileName, CFileException::diskFull, EFBIG);

    WriteArchiveCount(ar, static_cast<uint32_t>(records.size()));
    ar << kDeviatingRecordsVersion << static_cast<int32_t>(columns);
    WriteArchiveCount(ar, m_pContext->GetRecordCount());
    for (size_t i = 0; i < records.size(); ++i) {
        WriteArchiveCount(ar, records[i]);
        ar << static_cast<int32_t>(offsets[i]);
    }
    ar << static_cast<int32_t>(end);
    ar.Write(memory.GetData().data(), memory.GetData().size());
    return 1;
}

// ---- files -------------------------------------------------------------------------------------------

void CQrDoc::WriteFileAtomically(const std::string& path) {
    namespace fs = std::filesystem;
    // A symbolic link is saved through: the file it names is replaced, the link stays (a chain of links is
    // followed as far as it goes, also to a file that is not there yet).
    fs::path target(path);
    std::error_code ec;
    for (int links = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++links) {
        if (links == 40) ThrowSaveError(path, ELOOP);
        const fs::path named = fs::read_symlink(target, ec);
        if (ec) ThrowSaveError(path, ec.value());
        target = named.is_absolute() ? named : target.parent_path() / named;
    }
    // A folder cannot be replaced by a document.
    if (fs::is_directory(fs::status(target, ec))) ThrowSaveError(path, EISDIR);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) ThrowSaveError(path, errno);
    ::close(fd);
    const std::string temporary = pattern;

    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    try {
        {
            CFileArchiveStream stream(temporary, CFileArchiveStream::openWrite);
            CArchive ar(stream, CArchive::store, this);
            ar.m_strFileName = path;
            Serialize(ar);
            ar.Close();
            stream.Close();
        }
        // The file takes the document's name only when it reads back: a good earlier file is never
        // replaced by one the program cannot open.
        if (!WrittenFileReadsBack(temporary)) {
            QrMessageBeep(MB_ICONHAND);
            ShowMessageById(IDS_QR_SAVE_NOT_READ_BACK, MB_OK | MB_ICONEXCLAMATION, 0);
            throw CUserException();
        }
        if (::chmod(temporary.c_str(), mode) != 0) ThrowSaveError(path, errno);
        if (::rename(temporary.c_str(), target.c_str()) != 0) ThrowSaveError(path, errno);
    } catch (CFileException& e) {
        ::unlink(temporary.c_str());
        // The temporary file is the program's own business: the user is told which document failed.
        if (e.m_strFileName == temporary) e.m_strFileName = path;
        if (auto* named = dynamic_cast<COrvNamedFileException*>(&e); named && named->m_strName == temporary)
            named->m_strName = path;
        throw;
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // The rename itself is made durable with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool CQrDoc::WrittenFileReadsBack(const std::string& path) {
    CQrDoc written(GetServices(), m_pProfile);
    written.m_bReadingBack = true;
    // What the reading would tell is not the user's: the save says it failed.
    RecordingMessageSink quiet;
    QrRunSettings& run = written.m_pContext->GetRunSettings();
    run = m_pContext->GetRunSettings();
    run.messages = &quiet;
    // Results are written with the block that vouches for their bytes.
    return written.LoadFromFile(path) && (written.m_pResults != nullptr) == (m_pResults != nullptr) &&
           (!m_pResults || written.m_nChecksumState == kChecksumHolds);
}

bool CQrDoc::WriteDocument(const std::string& path) {
    struct Runner : COrvExceptionCauter {
        CQrDoc& doc;
        const std::string& path;
        Runner(CQrDoc& d, const std::string& p) : doc(d), path(p) {}
        int Execute() override {
            doc.WriteFileAtomically(path);
            return 1;
        }
    } runner(*this, path);
    if (!runner.Run()) return false;
    m_strPath = path;
    m_bModified = m_bSourceMoved;
    return true;
}

bool CQrDoc::SaveToFile(const std::string& path) {
    const CQrRunScope run(*m_pContext);
    if (m_bBusy) {
        QrMessageBeep(MB_ICONHAND);
        ShowMessageById(IDS_QR_SAVE_WHILE_BUSY, MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    CQrBusyScope busy(*this);
    return WriteDocument(path);
}

bool CQrDoc::SaveDeviationsToFile(const std::string& path) {
    const CQrRunScope run(*m_pContext);
    if (!m_pResults || m_bSaveDeviations) return false;
    CQrFlagScope flag(m_bSaveDeviations);
    return SaveToFile(path);
}

bool CQrDoc::LoadFromFile(const std::string& path) {
    const CQrRunScope run(*m_pContext);
    struct Runner : COrvExceptionCauter {
        CQrDoc& doc;
        const std::string& path;
        Runner(CQrDoc& d, const std::string& p) : doc(d), path(p) {}
        int Execute() override {
            CFileArchiveStream stream(path, CFileArchiveStream::openRead);
            CArchive ar(stream, CArchive::load, &doc);
            ar.m_strFileName = path;
            doc.Serialize(ar);
            return 1;
        }
    } runner(*this, path);
    if (!runner.Run()) {
        m_pResults.reset();
        m_pDiscardedResults.reset();
        return false;
    }
    m_strPath = path;
    m_bModified = false;
    // A target of no known kind serves nothing on a run: told once, as the document opens.
    if (int32_t code = 0; m_pContext->TakeUnknownStoredTarget(code)) {
        std::string text = QrLoadString(IDS_QR_UNKNOWN_OUTPUT_TARGET);
        ReplaceAll(text, "%1", std::to_string(code));
        ShowMessageText(text, MB_OK | MB_ICONEXCLAMATION, 0);
    }
    return true;
}
