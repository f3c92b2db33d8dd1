// Fuzz target: a run of formula-law pieces of a document, read against four fixed fields.
//
// The first byte sets the document the pieces are read from: bits 0-1 its format version (18, 19, 20,
// 20), bits 2-3 the count width (0, 32, 64, 0). Pieces are read until the input ends or one is refused;
// every law read is written back and read again, which must give the same bytes.
#include "fuzz/fuzz_law_piece.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qrfuzz::CLawFields& fields = qrfuzz::LawFields();
    const CQrLawFieldLookup lookup = [&](int column) { return fields.At(column); };
    const uint8_t setting = data[0];
    static constexpr uint32_t kVersions[] = {18, 19, 20, 20};
    static constexpr uint32_t kWidths[] = {0, 32, 64, 0};
    CArchiveDocument document;
    document.m_nVersion = kVersions[setting & 3];
    document.m_nCountWidth = kWidths[(setting >> 2) & 3];
    CMemoryArchiveStream stream(std::vector<uint8_t>(data + 1, data + size));
    CArchive ar(stream, CArchive::load, &document);
    ar.m_nObjectSchema = document.m_nCountWidth;
    try {
        while (ar.GetBytesRemaining() > 0) {
            std::unique_ptr<CQrQuantityLaw> law = QrReadFormulaLaw(ar, lookup);
            if (!law) std::abort();

            // Written back and read again, the law gives the same piece.
            CMemoryArchiveStream first;
            {
                CArchive out(first, CArchive::store);
                QrWriteFormulaLaw(out, *law);
                out.Close();
            }
            CMemoryArchiveStream again(first.GetData());
            CArchive in(again, CArchive::load);
            std::unique_ptr<CQrQuantityLaw> copy = QrReadFormulaLaw(in, lookup);
            CMemoryArchiveStream second;
            {
                CArchive out(second, CArchive::store);
                QrWriteFormulaLaw(out, *copy);
                out.Close();
            }
            if (first.GetData() != second.GetData()) std::abort();
        }
    } catch (const CException&) {
        // A damaged piece is refused with the program's own exception.
    }
    return 0;
}
