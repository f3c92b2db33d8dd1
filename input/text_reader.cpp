#include "input/text_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <typeinfo>

#include "common/columnstring.h"
#include "common/dates.h"
#include "common/exception_report.h"
#include "common/intl.h"
#include "common/message_sink.h"
#include "common/numtext.h"
#include "common/stringtable.h"
#include "input/field_workers.h"
#include "input/piece_spill.h"
#include "input/run_texts.h"
#include "input/text_mapped_file.h"
#include "model/field_quantity.h"

static_assert(C_ASCII_File_Settings::kMaxColumnWidth == C_ASCII_MappedFile::kLongestRecordBytes + 3,
              "a loaded width is checked against the longest record read");

QR_IMPLEMENT_DYNAMIC(CQrASCII_File, CQrDatabaseFile)

// Marks the columns of the batch now running in the definition, and restores the definition's working
// members when the pass ends (also by an exception).
class CQrASCII_File::CBatchMarks {
public:
    CBatchMarks(C_ASCII_File_Settings& s, CQrReadingTarget& target, const std::vector<uint32_t>& resume)
        : m_s(s) {
        m_readAll = s.m_bReadAllColumns;
        m_first = s.m_nFirstColumn;
        m_last = s.m_nLastColumn;
        m_resumeColumn = s.m_nResumeColumn;
        m_resumeImported = s.m_nResumeImported;
        m_resumePosition = s.m_nResumePosition;
        for (size_t c = 0; c < s.GetFieldCount(); ++c) {
            m_analysis.push_back(s.GetField(c).m_nAnalysisIndex);
            s.GetField(c).m_nAnalysisIndex = -1;
        }
        const size_t n = target.GetFieldCount();
        for (size_t i = 0; i < n; ++i) {
            const CQrField* f = target.GetField(i);
            if (!f) continue;
            int64_t column = -1;
            if (n == s.GetFieldCount()) {
                column = static_cast<int64_t>(i);
            } else {
                for (size_t c = 0; c < s.GetFieldCount(); ++c)
                    if (s.GetField(c).m_strName == f->GetName()) {
                        column = static_cast<int64_t>(c);
                        break;
                    }
            }
            if (column < 0) continue;
            columnOf.resize(n, -1);
            columnOf[i] = column;
            const bool unused =
                (f->GetIfUse() == 0 && f->GetThenUse() == 0) || CQrReadingTarget::IsExcluded(*f);
            if (unused) continue;
            s.GetField(static_cast<size_t>(column)).m_nAnalysisIndex = static_cast<int32_t>(i);
            if (firstField < 0) {
                firstField = static_cast<int64_t>(i);
                firstColumn = column;
            }
            lastField = static_cast<int64_t>(i);
            lastColumn = column;
        }
        columnOf.resize(n, -1);
        s.m_bReadAllColumns = 0;
        s.m_nFirstColumn = firstColumn < 0 ? 0 : static_cast<uint32_t>(firstColumn);
        s.m_nLastColumn = static_cast<int32_t>(lastColumn);
        s.m_nResumeColumn = static_cast<uint32_t>(std::max(0, target.Words().resumeColumn));
        s.m_nResumeImported = target.Words().resumeImported;
        if (s.m_nResumeColumn != 0 && !resume.empty()) s.m_nResumePosition = resume[0];
    }
    ~CBatchMarks() {
        m_s.m_bReadAllColumns = m_readAll;
        m_s.m_nFirstColumn = m_first;
        m_s.m_nLastColumn = m_last;
        m_s.m_nResumeColumn = m_resumeColumn;
        m_s.m_nResumeImported = m_resumeImported;
        m_s.m_nResumePosition = m_resumePosition;
        for (size_t c = 0; c < m_analysis.size() && c < m_s.GetFieldCount(); ++c)
            m_s.GetField(c).m_nAnalysisIndex = m_analysis[c];
    }

    int64_t firstField = -1, lastField = -1, firstColumn = -1, lastColumn = -1;
    std::vector<int64_t> columnOf;  // the definition's column of each field, -1 when none

private:
    C_ASCII_File_Settings& m_s;
    uint32_t m_readAll, m_first, m_resumeColumn, m_resumePosition;
    int32_t m_last, m_resumeImported;
    std::vector<int32_t> m_analysis;
};

CQrASCII_File::CQrASCII_File(std::string sourceName, const C_ASCII_File_Settings* settings,
                             uint32_t reportMask, int dialogMode, CTextReaderUi* ui)
    : CQrDatabaseFile(std::move(sourceName), reportMask),
      m_nDialogMode(dialogMode),
      m_settings(settings ? std::make_unique<C_ASCII_File_Settings>(*settings)
                          : std::make_unique<C_ASCII_File_Settings>()),
      m_ui(ui ? ui : &m_headlessUi) {}

CQrASCII_File::~CQrASCII_File() = default;

int CQrASCII_File::OpenFile() {
    m_engine = std::make_unique<CTextRecordEngine>(*m_settings, m_ui);
    if (m_processors) m_engine->SetProcessorCount(m_processors);
    try {
        m_engine->OpenFile(m_strSourceName);
    } catch (const CFileException& e) {
        SetStateFromCause(e.m_cause);
        // A failure of another file (the index's store in the temporary folder) is told naming that file.
        const bool otherFile = !e.m_strFileName.empty() && e.m_strFileName != m_strSourceName;
        m_openError = HasOwnFileErrorText(e) || otherFile ? ErrorMessageOf(e) : std::string();
        m_engine.reset();
        return kCannotOpen;
    }
    m_settings->CountImportedFields();
    if (m_settings->IsNeverCompared()) return kNewDefinition;
    // Widths the file cannot hold were laid out for another file (or the definition is damaged): the
    // definition is checked again as for a changed file, instead of padding records to them.
    if (!m_settings->WidthsFit(m_engine->File().GetFileSize())) return kFileChanged;
    return m_settings->m_Time != m_engine->File().GetModificationTime() ? kFileChanged : kUnchanged;
}

bool CQrASCII_File::Prepare() {
    m_nOpenResult = OpenFile();
    if (m_nOpenResult != kCannotOpen) return true;
    // The file error (not found, access denied, changed while it was indexed, ...) is shown as such, not
    // left for a later "cannot read".
    if (!m_openError.empty())
        ShowMessageText(m_openError, MB_OK | MB_ICONHAND, 0);
    else
        ReportFileError(false);
    return false;
}

void CQrASCII_File::Close() {
    m_engine.reset();
    m_blocks.reset();
    m_saved.reset();
}

std::unique_ptr<C_ASCII_File_Settings> CQrASCII_File::GetSettings() const {
    return std::make_unique<C_ASCII_File_Settings>(*m_settings);
}

void CQrASCII_File::ShowDialog() {
    m_ui->SetOpenedEngine(m_engine.get());
    bool edited = false;
    try {
        edited = m_ui->EditDefinition(*m_settings, m_strSourceName);
    } catch (...) {
        m_ui->SetOpenedEngine(nullptr);
        throw;
    }
    m_ui->SetOpenedEngine(nullptr);
    if (!edited) throw C_ASCII_Reader_Exception{1};
    // The detection may have taken the number characters of the file.
    if (m_engine) m_engine->SetRegional(CTextRegional::ForDefinition(*m_settings));
    // The definition now describes the file as it is. Its encoding or qualifier may have changed, or the
    // file itself while the definition was edited: then the file is opened and indexed again, else the
    // index stands.
    const int64_t mtime = m_engine ? m_engine->File().GetModificationTime() : m_settings->m_Time;
    m_settings->m_Time = mtime;
    if (m_engine && m_engine->File().IndexFits(m_settings->m_nEncoding, m_settings->m_cQualifier))
        m_settings->CountImportedFields();
    else
        OpenFile();
    if (m_engine) m_settings->m_Time = m_engine->File().GetModificationTime();
}

bool CQrASCII_File::Open(CQrReadingTarget& target) {
    if (m_nOpenResult == kCannotOpen || !m_engine) return false;
    C_ASCII_File_Settings& s = *m_settings;
    // A document being reopened: its fields give their names and kinds to the columns of the same name.
    for (size_t i = 0; i < target.GetFieldCount(); ++i) {
        const CQrField* f = target.GetField(i);
        if (!f) continue;
        for (size_t c = 0; c < s.GetFieldCount(); ++c) {
            C_ASCII_Field& col = s.GetField(c);
            if (col.m_nKind == kAsciiNotImported || col.m_strName != f->GetName()) continue;
            col.SetName(f->GetDisplayName().empty() ? f->GetName() : f->GetDisplayName());
            const int kind = f->GetKind();
            if (kind & 2)
                col.m_nKind = kAsciiDateDMY;
            else
                col.m_nKind = (kind & 1) ? kAsciiCategorical : kAsciiNumeric;
            break;
        }
    }
    if (m_nOpenResult == kFileChanged) {
        if (m_nDialogMode == -1) return false;
        m_ui->ShowMessage(QrLoadString(64038));
        ShowDialog();
    }
    // Shown (again, after the change message) when the mode asks for it or the definition is new.
    if (m_nDialogMode == 1 || m_nOpenResult == kNewDefinition) ShowDialog();
    if (!m_engine) return false;
    target.ClearColumns();
    for (size_t c = 0; c < s.GetFieldCount(); ++c) {
        const C_ASCII_Field& col = s.GetField(c);
        bool made = true;
        switch (col.m_nKind) {
            case kAsciiCategorical:
                made = target.CreateColumn(QrCreateChar, col.m_strName, 1);
                break;
            case kAsciiNumeric:
                made = target.CreateColumn(QrCreateDouble, col.m_strName, 8);
                break;
            case kAsciiDateDMY:
            case kAsciiDateMDY:
                made = target.CreateColumn(QrCreateDate, col.m_strName, 9);
                break;
            default:
                break;  // undecided and not-imported columns give no value, so they make no column
        }
        if (!made) return false;
    }
    s.CountImportedFields();
    return true;
}

int64_t CQrASCII_File::GetRecordCount() {
    if (!m_engine) return -1;
    return m_engine->GetDataRecordCount();
}

const std::vector<std::string>* CQrASCII_File::ValuesOf(uint32_t dataRecord) {
    if (!m_engine) return nullptr;
    return m_engine->GetRecordFields(dataRecord);
}

// One block of records of a pass: the values of each record as the split left them, whether the
// selection reads it, and what its split left in the definition.
struct CQrTextBlock {
    enum : uint8_t { kNotSplit = 0, kSplit = 1, kFailed = 2 };
    uint32_t first = 0, count = 0;
    size_t values = 0;  // the values a record is split into (the imported columns)
    // The split values of each run, value by value, so that the worker that feeds one field reads its
    // texts one after the other: one text of each value the pass reads for every record split.
    std::vector<CQrRunTexts> runTexts;
    std::vector<uint32_t> widths;  // the number of values record r was split into
    std::vector<uint8_t> selected;
    std::vector<uint8_t> status;
    std::vector<uint32_t> stopPosition;
    std::vector<int32_t> stopImported;
    size_t runs = 0;      // the runs of records the workers split it in
    uint32_t perRun = 0;  // records of a run (the last may have fewer)
    // A run of the codes pass whose values stay in the piece the values pass kept of it (CQrSavedSplits):
    // the fields read them there instead of from `runTexts`.
    struct CPieceRun {
        bool kept = false;
        std::string buffer;            // the piece's bytes, when they were read from the spill's file
        std::string_view texts;        // the piece
        std::vector<uint32_t> starts;  // where the texts of each kept value begin in it, then their end
    };
    std::vector<CPieceRun> pieceRuns;
};

// The split values of a values pass, kept for the codes pass of the same batch that follows, which takes
// them instead of splitting the records again (the split is most of a pass's work). A run of a block, as
// PrepareBlock cuts it, is kept as one piece of the spill: block b's run k is piece b x runsPerBlock + k.
// A piece holds what the run left: each record's selection mark, split status, value count and stop
// positions, the run's warnings, what it added to the columns' counts of unrecognized values, and the
// texts of the values the pass's fields take (the byte length of each value's texts, then the texts as
// the run held them, see CQrRunTexts: the numbers, for a value whose field reads numbers). The codes pass
// takes a piece only where the records it selects are the ones the piece was split for; any other run (a
// piece the spill could not keep) is split again, so keeping pieces changes nothing but the time a pass
// takes.
struct CQrSavedSplits {
    // What makes the runs of the two passes the same.
    struct CKey {
        uint32_t records = 0, blockRecords = 0;
        size_t engines = 0;
        int64_t firstField = -1, lastField = -1;
        bool resuming = false;
        bool operator==(const CKey&) const = default;
    };
    CQrSavedSplits(const CKey& k, std::vector<size_t> kept, uint64_t memoryBytes, uint64_t fileBytes)
        : key(k),
          runsPerBlock(4 * k.engines),
          values(std::move(kept)),
          spill((k.records + uint64_t{k.blockRecords} - 1) / k.blockRecords * runsPerBlock, memoryBytes,
                fileBytes, k.engines) {}
    size_t Piece(uint32_t first, size_t run) const { return first / key.blockRecords * runsPerBlock + run; }

    CKey key;
    size_t runsPerBlock;
    std::vector<size_t> values;  // the values kept of each record (ascending)
    // Per value number: 1 where the pieces hold the value's numbers instead of its texts (CQrRunTexts).
    std::vector<uint8_t> numbers;
    CQrPieceSpill spill;
    bool complete = false;  // the values pass ended: every piece it could keep is kept
};

// The engines that split the records of a pass, one per worker and one for the reading thread, which
// splits runs too while it waits for a block; each has its own copy of the definition as the pass marked
// it. A block is cut into runs of records that the workers take in turn.
struct CQrTextSplitters {
    CQrTextSplitters(CTextRecordEngine& engine, const C_ASCII_File_Settings& s, unsigned workers)
        : pool(workers) {
        for (unsigned k = 0; k <= pool.GetWorkerCount(); ++k) {
            settings.push_back(std::make_unique<C_ASCII_File_Settings>(s));
            // Each engine counts its own unrecognized values; the pass adds them to the definition.
            settings.back()->ResetWarningCounts();
            engines.push_back(std::make_unique<CTextRecordEngine>(*settings.back(), engine));
            engines.back()->HoldColumnsForPass();
        }
        pieces.resize(engines.size());
        counts.resize(engines.size());
    }
    std::vector<std::unique_ptr<C_ASCII_File_Settings>> settings;
    std::vector<std::unique_ptr<CTextRecordEngine>> engines;
    std::vector<std::vector<std::string>> warnings;  // per run of a block
    std::vector<uint64_t> offsets;  // the block's records' offsets (see CTextRecordEngine::UseRecordOffsets)
    // The values pass keeps its runs' splits in `save`; the codes pass takes them from `load`.
    CQrSavedSplits* save = nullptr;
    const CQrSavedSplits* load = nullptr;
    std::vector<size_t> held;                   // the values the runs hold: the ones the pass's fields read
    std::vector<std::string> pieces;            // per engine: the bytes of the piece it writes
    std::vector<std::vector<uint32_t>> counts;  // per engine: the unrecognized counts before its run
    // Per value number: the field that reads the value's texts as numbers, which the runs read as they
    // split (null for a value held as texts), and 1 for such a value (CQrRunTexts::Begin).
    std::vector<const CQrQuantityField*> readers;
    std::vector<uint8_t> numbers;
    // The work of run r of the block prepared last (PrepareBlock), on worker w.
    std::function<bool(size_t run, unsigned worker)> split;
    CQrFieldWorkers pool;
};

namespace {

// The field a worker feeds and the value it takes of each record.
struct CTextSlot {
    CQrField* field;
    size_t value;
};

// The fields of a batch's fields [firstField, lastField] that store codes, with the value each takes.
std::vector<CTextSlot> CodingSlots(CQrReadingTarget& target, int64_t firstField, int64_t lastField) {
    std::vector<CTextSlot> slots;
    for (int64_t i = firstField; i >= 0 && i <= lastField; ++i) {
        CQrField* f = target.GetField(static_cast<size_t>(i));
        if (f && f->GetStorePosition() >= 0) slots.push_back({f, static_cast<size_t>(i)});
    }
    return slots;
}

// The field as one that reads its value texts into numbers (CQrQuantityField::ReadValueText), for which
// the runs read the texts ahead; null for any other. Only the quantity fields themselves are taken: a
// class derived from them might take its texts in a way of its own.
CQrQuantityField* NumberReader(CQrField* field) {
    if (!field) return nullptr;
    const std::type_info& type = typeid(*field);
    if (type != typeid(CQrQuantityField) && type != typeid(CQrDateQuantityField)) return nullptr;
    return static_cast<CQrQuantityField*>(field);
}

// The fields of `slots` that read their texts as numbers: the runs read those as they split, once for both
// passes, and hold the numbers instead of the texts.
void ReadNumbersAhead(const std::vector<CTextSlot>& slots, CQrTextSplitters& splitters) {
    splitters.readers.clear();
    splitters.numbers.clear();
    for (const CTextSlot& t : slots)
        if (const CQrQuantityField* quantity = NumberReader(t.field)) {
            if (splitters.readers.size() <= t.value) {
                splitters.readers.resize(t.value + 1, nullptr);
                splitters.numbers.resize(t.value + 1, 0);
            }
            splitters.readers[t.value] = quantity;
            splitters.numbers[t.value] = 1;
        }
}

// Whether value v is held as numbers by `numbers` (per value number).
bool HeldAsNumbers(const std::vector<uint8_t>& numbers, size_t v) {
    return v < numbers.size() && numbers[v];
}

// The pieces of CQrSavedSplits: words of four bytes, and texts as their length in groups of seven bits
// (lowest first, the high bit marking one more) followed by their bytes.
void PutWord(std::string& bytes, uint32_t word) {
    char b[4];
    std::memcpy(b, &word, 4);
    bytes.append(b, 4);
}

void PutText(std::string& bytes, std::string_view text) {
    QrPutTextLength(bytes, text.size());
    bytes.append(text);
}

// Reads a piece from its front; every read answers false where the piece ends too soon.
class CPieceReader {
public:
    explicit CPieceReader(std::string_view bytes) : m_rest(bytes) {}
    bool Word(uint32_t& word) {
        if (m_rest.size() < 4) return false;
        std::memcpy(&word, m_rest.data(), 4);
        m_rest.remove_prefix(4);
        return true;
    }
    bool Text(std::string_view& text) {
        size_t at = 0;
        uint64_t n = 0;
        if (!QrReadTextLength(m_rest, at, n) || m_rest.size() - at < n) return false;
        text = m_rest.substr(at, n);
        m_rest.remove_prefix(at + n);
        return true;
    }
    // The next n bytes as they stand.
    bool Bytes(size_t n, std::string_view& bytes) {
        if (m_rest.size() < n) return false;
        bytes = m_rest.substr(0, n);
        m_rest.remove_prefix(n);
        return true;
    }
    bool AtEnd() const { return m_rest.empty(); }
    // The bytes not read yet.
    std::string_view Rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

// The bytes of a record's marks in a piece: selection, status, value count, stop position and column.
constexpr size_t kPieceRecordBytes = 14;

// Writes into `bytes` the piece of block records [begin, end) as a run just split them into `texts`:
// `warnings` are the run's, `before` the unrecognized counts of the run's definition `s` when the run
// began, `values` the values kept (all of them held by `texts`). False for a piece too large to keep
// (its texts are placed by 32-bit offsets).
bool SavePiece(const CQrTextBlock& block, uint32_t begin, uint32_t end, const CQrRunTexts& texts,
               const std::vector<size_t>& values, const std::vector<std::string>& warnings,
               const std::vector<uint32_t>& before, const C_ASCII_File_Settings& s, std::string& bytes) {
    bytes.clear();
    PutWord(bytes, end - begin);
    for (uint32_t r = begin; r < end; ++r) {
        bytes.push_back(static_cast<char>(block.selected[r]));
        bytes.push_back(static_cast<char>(block.status[r]));
        PutWord(bytes, block.widths[r]);
        PutWord(bytes, block.stopPosition[r]);
        PutWord(bytes, static_cast<uint32_t>(block.stopImported[r]));
    }
    PutWord(bytes, static_cast<uint32_t>(warnings.size()));
    for (const std::string& w : warnings) PutText(bytes, w);
    uint32_t changed = 0;
    for (size_t c = 0; c < s.GetFieldCount() && c < before.size(); ++c)
        if (s.GetField(c).m_nUnrecognized != before[c]) ++changed;
    PutWord(bytes, changed);
    for (size_t c = 0; c < s.GetFieldCount() && c < before.size(); ++c)
        if (s.GetField(c).m_nUnrecognized != before[c]) {
            PutWord(bytes, static_cast<uint32_t>(c));
            PutWord(bytes, s.GetField(c).m_nUnrecognized - before[c]);
        }
    // The byte length of each value's texts, then the texts as the run holds them.
    size_t room = bytes.size();
    for (const size_t v : values)
        if (v < block.values) room += 4 + texts.Texts(v).size();
    bytes.reserve(room);
    for (const size_t v : values) {
        if (v >= block.values) break;
        if (texts.Texts(v).size() > UINT32_MAX) return false;
        PutWord(bytes, static_cast<uint32_t>(texts.Texts(v).size()));
    }
    for (const size_t v : values) {
        if (v >= block.values) break;
        bytes.append(texts.Texts(v));
    }
    return bytes.size() <= UINT32_MAX;
}

// Takes a piece SavePiece wrote for block records [begin, end) into the block, the run's warnings and its
// definition `s`, as splitting the run would have left them; the texts stay in the piece, whose place
// `run` notes for the fields. False, with nothing taken, when the piece is not one of these records as the
// block now selects them.
bool LoadPiece(std::string_view piece, CQrTextBlock& block, uint32_t begin, uint32_t end,
               const std::vector<size_t>& values, std::vector<std::string>& warnings,
               C_ASCII_File_Settings& s, CQrTextBlock::CPieceRun& run) {
    CPieceReader in(piece);
    uint32_t records = 0;
    std::string_view marks;
    if (!in.Word(records) || records != end - begin || !in.Bytes(size_t{records} * kPieceRecordBytes, marks))
        return false;
    for (uint32_t r = begin; r < end; ++r)
        if (static_cast<uint8_t>(marks[(r - begin) * kPieceRecordBytes]) != block.selected[r]) return false;
    uint32_t count = 0;
    std::vector<std::string> kept;
    if (!in.Word(count)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        std::string_view text;
        if (!in.Text(text)) return false;
        kept.emplace_back(text);
    }
    std::vector<std::pair<uint32_t, uint32_t>> added;
    if (!in.Word(count)) return false;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t column = 0, more = 0;
        if (!in.Word(column) || !in.Word(more) || column >= s.GetFieldCount()) return false;
        added.emplace_back(column, more);
    }
    // Where each value's texts begin, from their byte lengths, which make up the rest of the piece. (The
    // fields read the texts one after the other and never past their value's bytes.)
    run.starts.clear();
    uint64_t at = 0;
    for (const size_t v : values) {
        if (v >= block.values) break;
        uint32_t bytes = 0;
        if (!in.Word(bytes)) return false;
        run.starts.push_back(static_cast<uint32_t>(at));
        at += bytes;
    }
    run.starts.push_back(static_cast<uint32_t>(at));
    const std::string_view texts = in.Rest();
    if (at != texts.size()) return false;
    for (uint32_t r = begin; r < end; ++r) {
        const char* m = marks.data() + (r - begin) * kPieceRecordBytes;
        block.status[r] = static_cast<uint8_t>(m[1]);
        std::memcpy(&block.widths[r], m + 2, 4);
        std::memcpy(&block.stopPosition[r], m + 6, 4);
        std::memcpy(&block.stopImported[r], m + 10, 4);
    }
    warnings.swap(kept);
    for (const auto& [column, more] : added) s.GetField(column).m_nUnrecognized += more;
    run.texts = texts;
    run.kept = true;
    return true;
}

// The records [begin, end) of run `run` of `block`.
std::pair<uint32_t, uint32_t> RunRecords(const CQrTextBlock& block, size_t run) {
    return {static_cast<uint32_t>(std::min<uint64_t>(block.count, run * uint64_t{block.perRun})),
            static_cast<uint32_t>(std::min<uint64_t>(block.count, (run + 1) * uint64_t{block.perRun}))};
}

// Whether block record r has a text of value v among the split texts: a selected record split into more
// values than v (a record the selection leaves out is not split).
bool HasText(const CQrTextBlock& block, uint32_t r, size_t v) {
    return block.status[r] == CQrTextBlock::kSplit && v < block.widths[r];
}

// A slot's coding of the records of `block` into its cells. The values of a run taken from a kept piece
// are read there (`kept`: the kept splits, whose values the pieces hold), the others from the run's texts;
// a record without a text of the slot's value codes an empty one.
bool CodeSlotValues(const CTextSlot& t, const CQrTextBlock& block, CQrCellRecorder& cells,
                    const CQrSavedSplits* kept) {
    size_t keptIndex = SIZE_MAX;
    if (kept && t.value < block.values)
        if (const auto it = std::lower_bound(kept->values.begin(), kept->values.end(), t.value);
            it != kept->values.end() && *it == t.value)
            keptIndex = static_cast<size_t>(it - kept->values.begin());
    CQrQuantityField* quantity = NumberReader(t.field);
    for (size_t run = 0; run < block.runs; ++run) {
        const auto [begin, end] = RunRecords(block, run);
        const CQrTextBlock::CPieceRun* piece = run < block.pieceRuns.size() ? &block.pieceRuns[run] : nullptr;
        const bool fromPiece = piece && piece->kept && keptIndex + 1 < piece->starts.size();
        const std::string_view texts =
            fromPiece ? piece->texts.substr(piece->starts[keptIndex],
                                            piece->starts[keptIndex + 1] - piece->starts[keptIndex])
                      : block.runTexts[run].Texts(t.value);
        if (quantity &&
            (fromPiece ? HeldAsNumbers(kept->numbers, t.value) : block.runTexts[run].HoldsNumbers(t.value))) {
            // Numbers read as the run was split; a record without a text of the value reads as none.
            CQrNumberWalk walk(texts);
            for (uint32_t r = begin; r < end; ++r) {
                cells.SetRecord(r);
                double x = 0;
                const bool read = HasText(block, r, t.value) && walk.Next(x);
                if (!quantity->StoreReadValue(cells, read, read ? x : 0.0)) return false;
            }
            continue;
        }
        CQrTextWalk walk(texts);
        for (uint32_t r = begin; r < end; ++r) {
            cells.SetRecord(r);
            if (!t.field->StoreRecordText(cells,
                                          HasText(block, r, t.value) ? walk.Next() : std::string_view()))
                return false;
        }
    }
    return true;
}

// A slot's field takes the values of the records of `block` that it reaches.
void AddSlotValues(const CTextSlot& t, const CQrTextBlock& block) {
    if (t.value >= block.values) return;
    CQrQuantityField* quantity = NumberReader(t.field);
    for (size_t run = 0; run < block.runs; ++run) {
        const auto [begin, end] = RunRecords(block, run);
        const CQrRunTexts& texts = block.runTexts[run];
        if (quantity && texts.HoldsNumbers(t.value)) {
            CQrNumberWalk walk(texts.Texts(t.value));
            for (uint32_t r = begin; r < end; ++r)
                if (HasText(block, r, t.value)) {
                    double x = 0;
                    const bool read = walk.Next(x);
                    quantity->AddReadValue(read, x);
                }
            continue;
        }
        CQrTextWalk walk(texts.Texts(t.value));
        for (uint32_t r = begin; r < end; ++r)
            if (HasText(block, r, t.value)) t.field->AddValueText(walk.Next());
    }
}

}  // namespace

bool CQrASCII_File::PrepareBlock(CQrReadingTarget& target, uint32_t first, uint32_t count, bool resuming,
                                 CQrTextBlock& block, CQrTextSplitters& splitters) {
    block.first = first;
    block.count = count;
    block.values = m_settings->m_nImported;
    block.widths.assign(count, 0);
    block.selected.resize(count);
    block.status.assign(count, CQrTextBlock::kNotSplit);
    block.stopPosition.resize(count);
    block.stopImported.resize(count);
    for (uint32_t r = 0; r < count; ++r) block.selected[r] = target.IsRecordSelected(first + r) ? 1 : 0;
    // The workers read the records at offsets taken from the index here: only this thread reads the index.
    if (count > 0) {
        const C_ASCII_MappedFile& file = m_engine->File();
        const uint64_t from = m_engine->DataToPhysical(first);
        const uint64_t to =
            std::min(m_engine->DataToPhysical(first + count - 1) + 1, file.GetRecordCount64());
        std::vector<uint64_t>& offsets = splitters.offsets;
        offsets.resize(to > from ? static_cast<size_t>(to - from) : 0);
        for (size_t done = 0; done < offsets.size();) {
            const size_t take = std::min(offsets.size() - done, C_ASCII_MapTmpFile::kBatch);
            file.ReadOffsets(from + done, take, offsets.data() + done);
            done += take;
        }
        offsets.push_back(to < file.GetRecordCount64() ? file.Offset(to) : file.GetFileSize());
        for (auto& engine : splitters.engines) engine->UseRecordOffsets(from, &offsets);
    }
    // More runs than engines, so that a worker held up by the machine leaves its share to the others; a
    // run's warnings are kept apart so that they are logged in record order.
    const size_t runs = std::min<size_t>(count == 0 ? 1 : count, 4 * splitters.engines.size());
    const uint32_t perRun = static_cast<uint32_t>((count + runs - 1) / runs);
    block.runs = runs;
    block.perRun = perRun;
    if (block.pieceRuns.size() < runs) block.pieceRuns.resize(runs);
    if (block.runTexts.size() < runs) block.runTexts.resize(runs);
    splitters.warnings.resize(std::max(splitters.warnings.size(), runs));
    // The work of a run (started by the caller) holds the block, the splitters and this reader, and copies
    // the rest.
    splitters.split = [this, &block, &splitters, first, count, perRun, resuming](size_t run,
                                                                                 unsigned worker) {
        CTextRecordEngine& engine = *splitters.engines[worker];
        C_ASCII_File_Settings& s = *splitters.settings[worker];
        const uint32_t begin = static_cast<uint32_t>(std::min<uint64_t>(count, run * uint64_t{perRun}));
        const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(count, (run + 1) * uint64_t{perRun}));
        CQrTextBlock::CPieceRun& pieceRun = block.pieceRuns[run];
        pieceRun.kept = false;
        if (const CQrSavedSplits* load = splitters.load) {
            std::string_view piece;
            if (load->spill.Get(load->Piece(first, run), pieceRun.buffer, piece) &&
                LoadPiece(piece, block, begin, end, load->values, splitters.warnings[run], s, pieceRun))
                return true;
        }
        std::vector<uint32_t>& before = splitters.counts[worker];
        if (splitters.save) {
            before.resize(s.GetFieldCount());
            for (size_t c = 0; c < before.size(); ++c) before[c] = s.GetField(c).m_nUnrecognized;
        }
        if (end > begin) engine.ReadAheadUntil(engine.DataToPhysical(first + end - 1) + 1);
        bool ok = true;
        CQrRunTexts& texts = block.runTexts[run];
        texts.Begin(splitters.held, block.values, &splitters.numbers);
        for (uint32_t r = begin; r < end && ok; ++r) {
            if (!block.selected[r]) continue;
            const uint32_t j = first + r;
            if (resuming && j < m_resume.size()) s.m_nResumePosition = m_resume[j];
            if (!engine.GetRecordFields(j)) {
                block.status[r] = CQrTextBlock::kFailed;
                ok = false;
                continue;
            }
            texts.AddRecord(engine.SplitResult(), [&splitters](size_t v, std::string_view text, double& x) {
                return splitters.readers[v]->ReadValueText(text, x);
            });
            block.widths[r] = static_cast<uint32_t>(engine.GetSplitWidth());
            block.status[r] = CQrTextBlock::kSplit;
            block.stopPosition[r] = s.m_nStopPosition;
            block.stopImported[r] = s.m_nStopImported;
        }
        engine.TakeWarnings(splitters.warnings[run]);
        if (CQrSavedSplits* save = splitters.save; save && ok) {
            std::string& piece = splitters.pieces[worker];
            if (SavePiece(block, begin, end, texts, save->values, splitters.warnings[run], before, s, piece))
                save->spill.Put(save->Piece(first, run), piece, worker);
        }
        return true;
    };
    return true;
}

bool CQrASCII_File::SplitBlock(CQrReadingTarget& target, uint32_t first, uint32_t count, bool resuming,
                               CQrTextBlock& block, CQrTextSplitters& splitters,
                               const std::function<void(uint32_t)>& afterRecord) {
    if (!PrepareBlock(target, first, count, resuming, block, splitters)) return false;
    splitters.pool.Start(block.runs, splitters.split);
    splitters.pool.HelpAndWait();
    return TakeBlock(block, splitters, afterRecord);
}

bool CQrASCII_File::TakeBlock(CQrTextBlock& block, CQrTextSplitters& splitters,
                              const std::function<void(uint32_t)>& afterRecord) {
    const uint32_t first = block.first, count = block.count;
    // What the splits left is taken over in record order, as one engine splitting them in turn would.
    C_ASCII_File_Settings& s = *m_settings;
    for (size_t run = 0; run < block.runs; ++run)
        for (const std::string& w : splitters.warnings[run]) m_engine->AddWarning(w);
    for (auto& engineSettings : splitters.settings) {
        C_ASCII_File_Settings& counted = *engineSettings;
        for (size_t c = 0; c < s.GetFieldCount() && c < counted.GetFieldCount(); ++c) {
            s.GetField(c).m_nUnrecognized += counted.GetField(c).m_nUnrecognized;
            counted.GetField(c).m_nUnrecognized = 0;
        }
    }
    for (uint32_t r = 0; r < count; ++r) {
        if (block.status[r] == CQrTextBlock::kFailed) {
            m_nState = 1;
            return false;
        }
        if (block.status[r] == CQrTextBlock::kSplit) {
            s.m_nStopPosition = block.stopPosition[r];
            s.m_nStopImported = block.stopImported[r];
        }
        if (afterRecord) afterRecord(first + r);
    }
    if (count > 0) m_engine->ReleasePagesBefore(m_engine->DataToPhysical(first + count - 1));
    return true;
}

bool CQrASCII_File::CollectFieldValues(CQrReadingTarget& target) {
    if (!m_engine) return false;
    C_ASCII_File_Settings& s = *m_settings;
    s.CountImportedFields();
    CBatchMarks marks(s, target, m_resume);
    const uint32_t n = m_engine->GetDataRecordCount();
    const bool resuming = s.m_nResumeColumn != 0;
    std::vector<CTextSlot> slots;
    for (int64_t i = marks.firstField; i >= 0 && i <= marks.lastField; ++i) {
        CQrField* f = target.GetField(static_cast<size_t>(i));
        if (f && CQrReadingTarget::TakesPart(*f) && !CQrReadingTarget::IsExcluded(*f))
            slots.push_back({f, static_cast<size_t>(i)});
    }
    if (!m_blocks) m_blocks = std::make_unique<CQrTextBlock[]>(2);
    CQrTextBlock* blocks = m_blocks.get();
    const unsigned workerCount = QrReadingWorkersForBytes(m_workers, m_engine->File().GetFileSize());
    // The splits are kept for the codes pass (made before the splitters, which write them, and gone
    // after them).
    m_saved.reset();
    std::vector<size_t> keptValues;
    for (const CTextSlot& t : slots) keptValues.push_back(t.value);
    const CQrSavedSplits::CKey key{
        n, m_blockRecords, size_t{workerCount} + 1, marks.firstField, marks.lastField, resuming};
    // The file of kept pieces takes no more than twice the text and a little per record, and the eight
    // bytes of each number held in place of its text (a text of one digit and a delimiter took two).
    uint64_t numberBytes = 0;
    for (const CTextSlot& t : slots)
        if (NumberReader(t.field)) numberBytes += 8;
    const uint64_t spillBytes =
        m_keepsToFile ? 2 * m_engine->File().GetFileSize() + (64 + numberBytes) * uint64_t{n} + (1u << 20)
                      : 0;
    auto saved = std::make_unique<CQrSavedSplits>(key, std::move(keptValues), m_keptMemoryBytes, spillBytes);
    CQrSlotTimes times(slots.size());
    CQrTextSplitters splitters(*m_engine, s, workerCount);
    splitters.save = saved.get();
    splitters.held = saved->values;
    ReadNumbersAhead(slots, splitters);
    saved->numbers = splitters.numbers;
    if (n > 0 && !StepProgress(0)) return false;
    // Each round, the fields take the values of the block split in the round before while the runs split
    // the next block into the other one, all on the splitters' workers: the fields first (a field's work
    // on a block is the longest task), longest first, then the runs.
    const CQrTextBlock* taking = nullptr;
    for (uint64_t first = 0, k = 0;; first += m_blockRecords, k ^= 1) {
        CQrTextBlock* splitting = first < n ? &blocks[k] : nullptr;
        if (!taking && !splitting) break;
        if (splitting && !PrepareBlock(target, static_cast<uint32_t>(first),
                                       static_cast<uint32_t>(std::min<uint64_t>(m_blockRecords, n - first)),
                                       resuming, *splitting, splitters))
            return false;
        const size_t fieldTasks = taking ? slots.size() : 0;
        const size_t runTasks = splitting ? splitting->runs : 0;
        splitters.pool.Start(
            fieldTasks + runTasks,
            [&slots, &splitters, &times, taking, fieldTasks](size_t task, unsigned worker) {
                if (task >= fieldTasks) return splitters.split(task - fieldTasks, worker);
                return times.Timed(task, [&] {
                    AddSlotValues(slots[task], *taking);
                    return true;
                });
            },
            fieldTasks ? &times.Order() : nullptr);
        const bool worked = splitters.pool.HelpAndWait();
        if (splitting && !TakeBlock(*splitting, splitters, nullptr)) return false;
        if (!worked) return false;
        // The records of a block are counted once every field has taken them.
        if (taking) {
            const uint32_t end = taking->first + taking->count;
            if (!StepProgress(static_cast<int>(std::min(end, n - 1) * 0.5 * 100 / n))) return false;
        }
        taking = splitting;
    }
    // Values read from a file written to meanwhile are no table's: the pass fails as a cut file does.
    m_engine->File().CheckUnchanged();
    m_nRecordCount = n;
    saved->complete = true;
    m_saved = std::move(saved);
    return true;
}

bool CQrASCII_File::StoreRecordCodes(CQrReadingTarget& target) {
    if (!m_engine) return false;
    C_ASCII_File_Settings& s = *m_settings;
    s.CountImportedFields();
    m_engine->EnableLogging(true);
    CBatchMarks marks(s, target, m_resume);
    // The warning counts describe this reading of the batch's columns.
    for (size_t c = 0; c < s.GetFieldCount(); ++c)
        if (s.GetField(c).m_nAnalysisIndex >= 0) s.ClearWarningCount(c);
    bool more = false;
    for (size_t i = static_cast<size_t>(marks.lastField + 1); i < target.GetFieldCount(); ++i)
        if (target.GetField(i) && CQrReadingTarget::TakesPart(*target.GetField(i))) more = true;
    const uint32_t n = m_engine->GetDataRecordCount();
    const bool resuming = s.m_nResumeColumn != 0;
    if (more && !resuming) m_resume.assign(n, 0);
    const std::vector<CTextSlot> slots = CodingSlots(target, marks.firstField, marks.lastField);
    if (!m_blocks) m_blocks = std::make_unique<CQrTextBlock[]>(2);
    CQrTextBlock* blocks = m_blocks.get();
    // The blocks go when the pass ends, after the workers (declared later) have stopped using them.
    struct FreeBlocks {
        std::unique_ptr<CQrTextBlock[]>& blocks;
        ~FreeBlocks() { blocks.reset(); }
    } freeBlocks{m_blocks};
    // The cells the slots write for the block of the same index.
    CQrBlockCells cells[2];
    const unsigned workerCount = QrReadingWorkersForBytes(m_workers, m_engine->File().GetFileSize());
    // The values pass of this batch kept its splits: they are taken instead of splitting again where they
    // hold every value this pass codes, as numbers where this pass's field reads numbers and as texts
    // otherwise. They go when the pass ends.
    const std::unique_ptr<CQrSavedSplits> saved = std::move(m_saved);
    const CQrSavedSplits::CKey key{
        n, m_blockRecords, size_t{workerCount} + 1, marks.firstField, marks.lastField, resuming};
    const bool takesSaved =
        saved && saved->complete && saved->key == key &&
        std::all_of(slots.begin(), slots.end(), [&saved](const CTextSlot& t) {
            return std::binary_search(saved->values.begin(), saved->values.end(), t.value) &&
                   HeldAsNumbers(saved->numbers, t.value) == (NumberReader(t.field) != nullptr);
        });
    // The fields begin their blocks longest first, then the runs split the next block (the work of the
    // splitters' pool, which goes first).
    CQrSlotTimes times(slots.size());
    CQrTextSplitters splitters(*m_engine, s, workerCount);
    if (takesSaved) splitters.load = saved.get();
    for (const CTextSlot& t : slots) splitters.held.push_back(t.value);
    ReadNumbersAhead(slots, splitters);
    auto afterRecord = [&](uint32_t j) {
        if (more && j < m_resume.size()) m_resume[j] = s.m_nStopPosition;
    };
    bool ok = n == 0 || StepProgress(50);
    if (!ok) return false;
    // The first block is split alone; then each round the fields code the block split in the round before
    // while the runs split the next one, and this thread writes the cells of the block coded before and
    // makes the next block's rows.
    if (n > 0) {
        if (!SplitBlock(target, 0, std::min(m_blockRecords, n), resuming, blocks[0], splitters, afterRecord))
            return false;
        cells[0].Prepare(target, 0, blocks[0].count, slots.size(), m_bStoresUnwritten);
    }
    bool cancelled = false;
    int written = -1;  // the block coded last, whose cells are still to be written
    // The kept pieces of the block coded last, still to be given back: [released, released + releasing).
    size_t released = 0, releasing = 0;
    // Writes the cells of coded block k into the stores and counts its records.
    const auto writeCoded = [&](int k) {
        const CQrTextBlock& done = blocks[k];
        if (!cells[k].Commit(target))
            ok = false;
        else if (!StepProgress(static_cast<int>(
                     (static_cast<double>(n) + std::min(done.first + done.count, n - 1)) * 0.5 * 100 / n)))
            cancelled = true;
    };
    // The values the kept pieces hold, which the fields read in them.
    const CQrSavedSplits* kept = takesSaved ? saved.get() : nullptr;
    for (uint32_t k = 0; n > 0; k ^= 1) {
        const CQrTextBlock& coding = blocks[k];
        const uint32_t next = coding.first + coding.count;
        CQrTextBlock* splitting = next < n ? &blocks[k ^ 1] : nullptr;
        if (splitting &&
            !PrepareBlock(target, next, std::min(m_blockRecords, n - next), resuming, *splitting, splitters))
            return false;
        const size_t fieldTasks = slots.size();
        const size_t runTasks = splitting ? splitting->runs : 0;
        CQrBlockCells& codingCells = cells[k];
        splitters.pool.Start(
            fieldTasks + runTasks,
            [&slots, &splitters, &times, &coding, &codingCells, fieldTasks, kept](size_t task,
                                                                                  unsigned worker) {
                if (task >= fieldTasks) return splitters.split(task - fieldTasks, worker);
                return times.Timed(
                    task, [&] { return CodeSlotValues(slots[task], coding, codingCells.Slot(task), kept); });
            },
            &times.Order());
        // The kept pieces of the block coded last are read no more: their room goes back now, while the
        // workers code this block, rather than at the end of the pass, which the stores fill meanwhile.
        if (releasing > 0) {
            saved->spill.Release(released, releasing);
            releasing = 0;
        }
        if (written >= 0) {
            writeCoded(written);
            written = -1;
        }
        // The next block's rows take the cells array of the block just written.
        if (ok && !cancelled && splitting)
            cells[k ^ 1].Prepare(target, next, splitting->count, slots.size(), m_bStoresUnwritten);
        if (!splitters.pool.HelpAndWait()) ok = false;
        if (takesSaved) {
            released = saved->Piece(coding.first, 0);
            releasing = coding.runs;
        }
        if (splitting && !TakeBlock(*splitting, splitters, afterRecord)) return false;
        if (!ok || cancelled) break;
        written = static_cast<int>(k);
        if (!splitting) break;
    }
    if (ok && !cancelled && written >= 0) writeCoded(written);
    if (cancelled) return false;
    return EndStoringPass(target, marks, more, ok);
}

bool CQrASCII_File::EndStoringPass(CQrReadingTarget& target, const CBatchMarks& marks, bool more, bool ok) {
    C_ASCII_File_Settings& s = *m_settings;
    if (more && marks.lastField >= 0) {
        target.Words().resumeColumn = static_cast<int32_t>(marks.lastColumn + 1);
        target.Words().resumeImported = s.m_nStopImported;
    } else {
        m_resume.clear();
    }
    for (size_t i = 0; i < target.GetFieldCount(); ++i) {
        const CQrField* f = target.GetField(i);
        if (f && f->GetStorePosition() < 0 && i < marks.columnOf.size() && marks.columnOf[i] >= 0)
            s.ClearWarningCount(static_cast<size_t>(marks.columnOf[i]));
    }
    if (!ok) {
        m_engine->EnableLogging(false);
        return false;
    }
    m_engine->File().CheckUnchanged();
    if (s.ShowWarnings(*m_ui) == 1) {
        target.Words().changeSettings = 1;
        m_engine->EnableLogging(false);
        return false;
    }
    m_engine->FinishLog();
    return true;
}

bool CQrASCII_File::GoToRecord(int64_t n) {
    if (n <= 0 || !m_engine || n > static_cast<int64_t>(m_engine->GetDataRecordCount())) return false;
    m_nextRecord = static_cast<uint32_t>(n);
    return ValuesOf(static_cast<uint32_t>(n - 1)) != nullptr;
}

void CQrASCII_File::GetRecordTexts(std::vector<std::string>& entries, CQrReadingTarget&, uint32_t n) {
    if (!m_engine) return;
    if (n == 1) {
        m_settings->CountImportedFields();
        m_nextRecord = 0;
    }
    const std::vector<std::string>* values = ValuesOf(m_nextRecord++);
    if (!values) return;
    entries.resize(std::max(entries.size(), values->size()));
    for (size_t i = 0; i < values->size(); ++i) entries[i] = (*values)[i];
}

void CQrASCII_File::GetRecordFieldTexts(std::vector<std::string>& entries, CQrReadingTarget& target,
                                        uint32_t n, bool format) {
    if (n == 0 || !m_engine) return;
    const std::vector<std::string>* values = ValuesOf(n - 1);
    if (!values) return;
    entries.resize(std::max(entries.size(), values->size()));
    for (size_t i = 0; i < values->size(); ++i) {
        const std::string& value = (*values)[i];
        std::string text = value;
        const CQrField* f = target.GetField(i);
        if (f && !value.empty()) {
            const int kind = f->GetKind();
            if (f->IsDate() || f->GetOrigin() == QrOriginDateAsCategory) {
                if (format) {
                    // Digits of a day its month does not have (a value the reading could not read) stay
                    // digits: they are no date to show as one.
                    DayMonthYear dmy;
                    dmy.Parse(value);
                    if (dmy.IsCalendarDate()) f->FormatDateParts(dmy.day, dmy.month, dmy.year, text);
                } else if ((kind & 1) == 0) {
                    double x = 0;
                    if (const_cast<CQrField*>(f)->ParseValue(value, x))
                        text = std::to_string(static_cast<long long>(x));
                }
            } else if (format && (kind & 1) == 0 && value.find('.') != std::string::npos) {
                // Only a text that reads as a number takes the display form; any other text (a date the
                // column's detection did not take for one, say) is shown as the file has it, never as the
                // 0 the analysis counted for it.
                double x = 0;
                if (QrParseDoubleTrimmed(value, x)) {
                    CColumnString s;
                    s.AppendGroupedNumber(x, QrRegional().thousand, QrRegional().decimal,
                                          QrRegional().digits);
                    text = s.GetText();
                }
            }
        }
        entries[i] = text;
    }
}

void CQrASCII_File::GetUnreadFieldTexts(std::vector<std::pair<size_t, std::string>>& unread,
                                        CQrReadingTarget&, uint32_t n) {
    unread.clear();
    if (n == 0 || !m_engine) return;
    C_ASCII_File_Settings& s = *m_settings;
    // The split counts each value of a date or number column that is none among its column's unrecognized
    // values, as the reading counted it: the columns whose counts grow over the record are its unread ones.
    struct Checked {
        size_t column, value;
        uint32_t before;
        uint8_t kind;
    };
    std::vector<Checked> checked;
    for (const auto& [column, value] : s.GetCheckedColumns()) {
        const C_ASCII_Field& f = s.GetField(column);
        checked.push_back({column, value, f.m_nUnrecognized, f.m_nKind});
    }
    if (checked.empty()) return;
    // The columns keep their counts and kinds as the reading left them, whatever happens to the splits.
    struct Restore {
        C_ASCII_File_Settings& s;
        const std::vector<Checked>& checked;
        ~Restore() {
            for (const Checked& c : checked) {
                C_ASCII_Field& f = s.GetField(c.column);
                f.m_nUnrecognized = c.before;
                f.m_nKind = c.kind;
            }
        }
    } restore{s, checked};
    if (!ValuesOf(n - 1)) return;
    std::vector<const Checked*> found;
    for (const Checked& c : checked) {
        C_ASCII_Field& f = s.GetField(c.column);
        if (f.m_nUnrecognized == c.before) continue;
        found.push_back(&c);
        f.m_nKind = kAsciiCategorical;
    }
    if (found.empty()) return;
    // The same record split with those columns as text: their values as the file holds them.
    const std::vector<std::string>* texts = ValuesOf(n - 1);
    if (!texts) return;
    for (const Checked* c : found)
        if (c->value < texts->size()) unread.emplace_back(c->value, (*texts)[c->value]);
}

void CQrASCII_File::GetSelectedFieldTexts(std::vector<std::string>& out, CQrReadingTarget& target,
                                          const std::vector<int>& positions, uint32_t n) {
    if (n == 0 || positions.empty() || !m_engine) return;
    const std::vector<std::string>* values = ValuesOf(n - 1);
    if (!values) return;
    size_t next = 0;
    for (size_t i = 0; i < values->size() && i < target.GetFieldCount() && next < positions.size(); ++i) {
        const CQrField* f = target.GetField(i);
        if (!f || (f->GetKind() & 1) == 0 || f->GetStorePosition() != positions[next]) continue;
        out.push_back((*values)[i]);
        ++next;
    }
}
