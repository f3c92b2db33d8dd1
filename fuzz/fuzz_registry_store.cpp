// Fuzz target: the installer's registry store reading arbitrary bytes as its ".reg" file.
//
// A text the reader takes must write back to a text that reads to the same keys and values, and that text
// must write back to itself (the store's own form is stable).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "installer/registry_store.h"

namespace {

bool SameKeys(const std::vector<RegistryStore::Key>& a, const std::vector<RegistryStore::Key>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].path != b[k].path || a[k].values.size() != b[k].values.size()) return false;
        for (size_t v = 0; v < a[k].values.size(); ++v) {
            const RegistryStore::Value &x = a[k].values[v], &y = b[k].values[v];
            if (x.name != y.name || x.isDword != y.isDword || x.text != y.text || x.number != y.number)
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const RegistryStore store("/nonexistent/HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE");
    std::vector<RegistryStore::Key> keys;
    if (!store.Parse(std::string(reinterpret_cast<const char*>(data), size), keys)) return 0;
    const std::string text = store.Format(keys);
    std::vector<RegistryStore::Key> again;
    qrfuzz::Require(store.Parse(text, again));
    qrfuzz::Require(SameKeys(keys, again));
    qrfuzz::Require(store.Format(again) == text);
    return 0;
}
