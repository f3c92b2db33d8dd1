// Fuzz target: the piece of a document that holds the values that could not be read. The summary's reader
// (CQrDeviationsSummary::ReadUnreadValues) takes the values that lie whole in what the archive lends from
// its memory and leaves the others to the archive; it must read the piece exactly as the archive's own
// readers read it one value at a time (record through ReadArchiveCount, field, reason, text through
// ReadString): the same values, or the same refusal.
//
// The first byte sets the archive: bit 0 the count width of the linked document (32 or 64), bit 1 whether
// the summary's reader reads from a file (through the file stream's buffer) rather than from memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "engine/deviations_summary.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Read {
    int cause = -1;  // the archive exception's cause; -1 when the piece was read whole
    std::vector<CQrUnreadValue> values;
    std::vector<std::string> texts;
    uint64_t position = 0;
};

// The piece read one value at a time through the archive's readers.
Read ReadOneByOne(CArchive& ar) {
    Read read;
    try {
        const uint32_t count = ReadArchiveCount(ar);
        ar.CheckBytesAvailable(count, 4);
        for (uint32_t i = 0; i < count; ++i) {
            CQrUnreadValue value;
            value.recordNumber = ReadArchiveCount(ar);
            uint8_t reason = 0;
            ar >> value.field >> reason;
            if (reason >= kQrEmptiedReasonCount)
                ar.ThrowArchiveException(CArchiveException::genericException);
            value.reason = static_cast<QrEmptiedReason>(reason);
            read.texts.push_back(ar.ReadString());
            read.values.push_back(value);
        }
    } catch (const CArchiveException& e) {
        read.cause = e.m_cause;
    }
    read.position = ar.GetFile().GetPosition();
    return read;
}

Read ReadBySummary(CArchive& ar) {
    Read read;
    CQrUnreadList list;
    try {
        CQrDeviationsSummary::ReadUnreadValues(ar, CQrDeviationsSummary::ReadUnreadCount(ar), list);
    } catch (const CArchiveException& e) {
        read.cause = e.m_cause;
    }
    for (const CQrUnreadValue value : list) {
        read.values.push_back({value.recordNumber, value.field, value.reason, {}});
        read.texts.emplace_back(value.text);
    }
    read.position = ar.GetFile().GetPosition();
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t setting = data[0];
    const std::vector<uint8_t> piece(data + 1, data + size);
    CArchiveDocument document;
    const auto open = [&](CArchiveStream& stream) {
        auto ar = std::make_unique<CArchive>(stream, CArchive::load, &document);
        ar->m_nObjectSchema = (setting & 1) ? 64 : 32;
        return ar;
    };
    CMemoryArchiveStream plainStream(piece);
    const Read plain = ReadOneByOne(*open(plainStream));
    Read summary;
    if (setting & 2) {
        static qrfuzz::CScratchFile scratch(".qnl");
        CFileArchiveStream file(scratch.Write(piece.data(), piece.size()), CFileArchiveStream::openRead);
        summary = ReadBySummary(*open(file));
    } else {
        CMemoryArchiveStream stream(piece);
        summary = ReadBySummary(*open(stream));
    }
    qrfuzz::Require(plain.cause == summary.cause && plain.texts == summary.texts);
    qrfuzz::Require(plain.values.size() == summary.values.size());
    for (size_t i = 0; i < plain.values.size(); ++i)
        qrfuzz::Require(plain.values[i].recordNumber == summary.values[i].recordNumber &&
                        plain.values[i].field == summary.values[i].field &&
                        plain.values[i].reason == summary.values[i].reason);
    // A piece read whole leaves the archive where its reading ended.
    if (plain.cause < 0) qrfuzz::Require(plain.position == summary.position);
    return 0;
}
