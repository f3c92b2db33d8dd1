// Fuzz target: the results piece of a document (the if-then and formula records, the deviation summary
// and the spelling findings), read against a small fixed table.
//
// The first byte sets the document: bits 0-1 its format version (18, 19, 20, 20), bits 2-3 the count
// width (0, 32, 64, 0). A piece that loads is written again, read into a new driver and written once
// more, which must give the same bytes.
#include "fuzz/fuzz_results.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"

namespace {

std::vector<uint8_t> Save(CQrAlgorythm& run) {
    CMemoryArchiveStream stream;
    CArchive ar(stream, CArchive::store);
    run.SerializeResults(ar);
    ar.Close();
    return stream.GetData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    CQr2InputResult* context = qrfuzz::ResultsContext();
    if (!context) std::abort();
    static constexpr uint32_t kVersions[] = {18, 19, 20, 20};
    static constexpr uint32_t kWidths[] = {0, 32, 64, 0};
    CArchiveDocument document;
    document.m_nVersion = kVersions[data[0] & 3];
    document.m_nCountWidth = kWidths[(data[0] >> 2) & 3];
    std::unique_ptr<CQrAlgorythm> run = qrfuzz::LoadingDriver(*context);
    try {
        CMemoryArchiveStream stream(std::vector<uint8_t>(data + 1, data + size));
        CArchive ar(stream, CArchive::load, &document);
        run->SerializeResults(ar);
    } catch (const CException&) {
        return 0;  // a damaged piece is refused with the program's own exception
    }
    const std::vector<uint8_t> first = Save(*run);
    std::unique_ptr<CQrAlgorythm> again = qrfuzz::LoadingDriver(*context);
    CMemoryArchiveStream stream(first);
    CArchive ar(stream, CArchive::load);
    again->SerializeResults(ar);
    if (Save(*again) != first) std::abort();
    return 0;
}
