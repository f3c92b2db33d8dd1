// Fuzz target: the version-note reader on arbitrary bytes taken as an ELF image.
//
// The reader must stay inside the bytes whatever offsets and sizes the headers claim, and a version it
// finds must be a text that lies in them.
#include <cstdint>
#include <string>

#include "common/version_note.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string version = FindVersionNote(data, size);
    if (!version.empty()) {
        const std::string bytes(reinterpret_cast<const char*>(data), size);
        qrfuzz::Require(bytes.find(version) != std::string::npos);
    }
    return 0;
}
