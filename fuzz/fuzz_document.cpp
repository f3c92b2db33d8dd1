// Fuzz target: a whole document file read by the document core. A document is either refused with the
// program's own exception or opened with what it could read; results are never kept from a document
// whose results could not be read whole. A document that opened is written again, which must not fail. The
// seeds name the tables of fuzz_document_tables.h, which are written before the first input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/doc.h"
#include "common/archive.h"
#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "fuzz/fuzz_document_tables.h"
#include "input/file_readers.h"

namespace {

// The boxes of the document core, recorded; nobody can mend a file between two tries, so a box that
// offers Retry is answered with Cancel (retrying a table that is a folder would never end).
class CNoRetrySink : public RecordingMessageSink {
public:
    int ShowMessage(const std::string& text, unsigned type, unsigned helpContext) override {
        const int answer = RecordingMessageSink::ShowMessage(text, type, helpContext);
        if (answer != IDRETRY) return answer;
        return (type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDABORT : IDCANCEL;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CNoRetrySink sink;
    static const bool installed = [] {
        QrServices::Default().messages.Set(&sink);
        QrRegisterFileReaders(QrServices::Default());
        // The tables the seeds' documents name, so that their results are read.
        qrfuzz::WriteDocumentTables();
        return true;
    }();
    (void)installed;
    sink.Clear();

    static CMemoryProfile profile;
    CQrDoc doc(QrServices::Default(), &profile);
    CMemoryArchiveStream stream(std::vector<uint8_t>(data, data + size));
    try {
        CArchive ar(stream, CArchive::load, &doc);
        doc.Serialize(ar);
    } catch (const CException&) {
        return 0;  // refused with the program's exception
    }
    if (doc.IsBusy()) std::abort();

    CMemoryArchiveStream written;
    try {
        CArchive out(written, CArchive::store, &doc);
        doc.Serialize(out);
        out.Close();
    } catch (const CException&) {
        std::abort();  // what was read can always be written
    }
    return 0;
}
