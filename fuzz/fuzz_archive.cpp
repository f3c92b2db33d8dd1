// Fuzz target: the document archive reading damaged documents.
//
// The first byte chooses the setting: bits 0-1 the count width of the linked document (0, 32, 64), bit 2
// whether a document is linked at all, bit 3 the largest count it accepts (5,000,000 or 500,000), bit 4
// the reading: one object of any registered class (fields, text-file definitions, the context's document
// piece with its field list and field values, saved fields, related tables, arrays), or a run of the
// archive's own readers (strings, framework counts, document counts and integers, class references), each
// chosen by a byte taken from the archive itself. Bit 5 sets the object schema to the count width before
// the read, as a document's own piece does.
#include <cstdint>
#include <memory>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "fuzz/fuzz_support.h"

namespace {

void ReadPrimitives(CArchive& ar) {
    while (ar.GetBytesRemaining() > 0) {
        uint8_t op;
        ar >> op;
        switch (op % 8) {
            case 0:
                (void)ar.ReadString();
                break;
            case 1:
                (void)ar.ReadCount();
                break;
            case 2:
                (void)ReadArchiveCount(ar);
                break;
            case 3:
                (void)ReadArchiveShortOrLong(ar);
                break;
            case 4:
                (void)ReadArchiveLongOrEscaped(ar);
                break;
            case 5: {
                uint32_t schema = 0, obTag = 0;
                (void)ar.ReadClass(nullptr, &schema, &obTag);
                break;
            }
            case 6: {
                const uint64_t count = ar.ReadCount();
                ar.CheckCount(count, 1 + op / 8);
                std::vector<uint8_t> bytes(count);
                ar.ReadExact(bytes.data(), bytes.size());
                break;
            }
            default: {
                double d;
                ar >> d;
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t setting = data[0];
    qrfuzz::CQuietMessageSink quiet;
    ScopedMessageSink scopedSink(quiet);
    CMemoryArchiveStream stream(std::vector<uint8_t>(data + 1, data + size));
    CArchiveDocument document;
    static constexpr uint32_t kWidths[4] = {0, 32, 64, 0};
    document.m_nCountWidth = kWidths[setting & 3];
    document.m_nLargestCount = (setting & 8) ? 500'000 : 5'000'000;
    document.m_bLoading = true;
    CArchive ar(stream, CArchive::load, (setting & 4) ? &document : nullptr);
    if (setting & 0x20) ar.m_nObjectSchema = document.m_nCountWidth;
    try {
        if (setting & 0x10) {
            ReadPrimitives(ar);
        } else {
            // One object: a second top-level read could hand back an object that the first one owns.
            std::unique_ptr<CObject> object(ar.ReadObject(nullptr));
        }
    } catch (const CException&) {
        // A damaged document is refused with the program's own exception.
    }
    return 0;
}
