#include "input/reader_factory.h"

#include <array>
#include <mutex>

#include "input/database_file.h"

namespace {

struct Entry {
    QrReaderCreator creator = nullptr;
    QrReaderSettingsGetter settings = nullptr;
};

struct Registry {
    std::mutex mutex;
    std::array<Entry, 5> entries{};
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

Entry Lookup(QrReaderKind kind) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.entries[static_cast<size_t>(kind)];
}

}  // namespace

QrReaderCreator QrRegisterReaderCreator(QrReaderKind kind, QrReaderCreator creator,
                                        QrReaderSettingsGetter settings) {
    auto& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const QrReaderCreator previous = r.entries[static_cast<size_t>(kind)].creator;
    r.entries[static_cast<size_t>(kind)] = Entry{creator, settings};
    return previous;
}

std::unique_ptr<CQrDatabaseFile> QrCreateReader(QrReaderKind kind, const CQrReaderRequest& request) {
    const Entry e = Lookup(kind);
    return e.creator ? e.creator(request) : nullptr;
}

const C_ASCII_File_Settings* QrGetReaderSettings(QrReaderKind kind, const CQrDatabaseFile& reader) {
    const Entry e = Lookup(kind);
    return e.settings ? e.settings(reader) : nullptr;
}
