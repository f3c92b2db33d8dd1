// The detection passes of the text record engine: the sample of a partial parse, a pass over the records
// on the reading workers, and the sketch a complete widths pass leaves for the definition it was made for.
// The passes themselves are the widths pass (text_dialect.cpp), the ignore prefix and the field-name
// record (text_header.cpp), the kind guess and the count of column values (text_kinds.cpp) and the date
// check (text_conventions.cpp).
#include <algorithm>

#include "input/field_workers.h"
#include "input/text_detection.h"
#include "input/text_record_engine.h"

namespace {

// Records a detection pass hands to the workers at once: their offsets are read from the index in one go.
constexpr uint64_t kDetectBlockRecords = 65536;

}  // namespace

bool CTextRecordEngine::RunDetectionPass(
    uint64_t end, unsigned workers, const std::function<bool(uint64_t)>& step, const DetectionWork& work,
    const std::vector<std::unique_ptr<C_ASCII_File_Settings>>* settingsOf) {
    CQrFieldWorkers pool(workers);
    std::vector<std::unique_ptr<CTextRecordEngine>> engines;
    for (unsigned k = 0; k < pool.GetWorkerCount(); ++k) {
        C_ASCII_File_Settings& settings = settingsOf ? *(*settingsOf)[k] : m_settings;
        engines.push_back(std::make_unique<CTextRecordEngine>(settings, *this));
        // The pass bounds the records itself; the warnings name the record this engine would name.
        engines.back()->m_recordLimit = -1;
        engines.back()->m_currentRecord = m_currentRecord;
        engines.back()->HoldColumnsForPass();
    }
    std::vector<std::vector<std::string>> warnings;
    const uint64_t count = m_file.GetRecordCount64();
    end = std::min(end, count);
    // The offsets of the block the workers read and of the next, which this thread reads from the index
    // (stepping the progress over its records) while they do.
    std::vector<uint64_t> blocks[2];
    auto prepare = [&](uint64_t from, std::vector<uint64_t>& offsets) {
        const uint64_t to = std::min(end, from + kDetectBlockRecords);
        for (uint64_t r = from; r < to; ++r)
            if (!step(r)) return false;
        offsets.resize(static_cast<size_t>(to - from));
        for (size_t done = 0; done < offsets.size();) {
            const size_t take = std::min(offsets.size() - done, C_ASCII_MapTmpFile::kBatch);
            m_file.ReadOffsets(from + done, take, offsets.data() + done);
            done += take;
        }
        offsets.push_back(to < count ? m_file.Offset(to) : m_file.GetFileSize());
        return true;
    };
    if (end > 0 && !prepare(0, blocks[0])) return false;
    for (uint64_t from = 0, block = 0; from < end; from += kDetectBlockRecords, ++block) {
        const uint64_t to = std::min(end, from + kDetectBlockRecords);
        const std::vector<uint64_t>& offsets = blocks[block & 1];
        for (auto& engine : engines) engine->UseRecordOffsets(from, &offsets);
        // More runs than workers, so that a worker held up by the machine leaves its share to the others.
        const uint64_t runs = std::min<uint64_t>(to - from, 4 * engines.size());
        const uint64_t perRun = (to - from + runs - 1) / runs;
        if (warnings.size() < runs) warnings.resize(static_cast<size_t>(runs));
        pool.Start(static_cast<size_t>(runs), [&](size_t run, unsigned worker) {
            const uint64_t first = from + run * perRun;
            const uint64_t last = std::min(to, first + perRun);
            engines[worker]->ReadAheadUntil(last);
            work(*engines[worker], worker, first, last);
            engines[worker]->TakeWarnings(warnings[run]);
            return true;
        });
        // A cancel heard while the next block is prepared ends the pass once this block is read.
        const bool next = to >= end || prepare(to, blocks[(block + 1) & 1]);
        pool.Wait();
        for (size_t run = 0; run < runs; ++run)
            for (const std::string& w : warnings[run]) Warn(w);
        ReleasePagesBefore(to - 1);
        if (!next) return false;
    }
    return step(end);
}

unsigned CTextRecordEngine::DetectionWorkers(uint64_t end) const {
    const uint64_t count = m_file.GetRecordCount64();
    const uint64_t size = m_file.GetFileSize();
    // The bytes of the records read, taken as an even share of the file's.
    const uint64_t bytes =
        end >= count || count == 0 ? size : static_cast<uint64_t>(static_cast<double>(size) * end / count);
    return QrReadingWorkersForBytes(0, bytes);
}

int64_t CTextRecordEngine::GetSampleSize() const {
    const uint64_t size = m_file.GetFileSize();
    const uint64_t count = m_file.GetRecordCount64();
    if (size == 0 || count == 0 || size <= 40000) return -1;
    const uint64_t average = size / count;
    if (average == 0) return -1;
    return std::max<int64_t>(8, static_cast<int64_t>(40000 / average));
}

CSketchKey CTextRecordEngine::SketchKey() const {
    const C_ASCII_File_Settings& s = m_settings;
    CSketchKey key;
    key.skipped = s.SkippedRecords();
    key.widths = s.m_widths;
    key.delimiters = s.m_strDelimiters;
    key.flags = s.m_nFlags;
    key.encoding = s.m_nEncoding;
    key.completeParse = s.m_bCompleteParse;
    key.resumeColumn = s.m_nResumeColumn;
    key.qualifier = s.m_cQualifier;
    key.decimal = m_regional.decimal;
    key.thousands = m_regional.thousands;
    key.dateSeparator = m_regional.dateSeparator;
    key.special = s.m_strSpecial;
    key.extraWidth = s.m_nExtraWidth;
    key.lastColumn = s.m_nLastColumn;
    key.records = m_file.GetRecordCount64();
    key.size = m_file.GetFileSize();
    key.longest = m_file.GetLongestRecord();
    return key;
}

const CTextRecordEngine::CRecordSketch* CTextRecordEngine::CurrentSketch() const {
    if (!m_sketch || m_settings.m_nLastColumn >= 0 || !(m_sketch->key == SketchKey())) return nullptr;
    return m_sketch.get();
}
