#include "input/reader_factory.h"

#include "input/database_file.h"

namespace {

QrReaderSlot& SlotOf(QrServices& services, QrReaderKind kind) {
    return services.readers[static_cast<size_t>(kind)];
}

}  // namespace

QrReaderCreator QrRegisterReaderCreator(QrServices& services, QrReaderKind kind, QrReaderCreator creator,
                                        QrReaderSettingsGetter settings) {
    QrReaderSlot& slot = SlotOf(services, kind);
    slot.settings.store(settings, std::memory_order_release);
    return slot.create.exchange(creator, std::memory_order_acq_rel);
}

std::unique_ptr<CQrDatabaseFile> QrCreateReader(QrReaderKind kind, const CQrReaderRequest& request) {
    if (!request.services) return nullptr;
    const QrReaderCreator creator = SlotOf(*request.services, kind).create.load(std::memory_order_acquire);
    return creator ? creator(request) : nullptr;
}

const C_ASCII_File_Settings* QrGetReaderSettings(const QrServices& services, QrReaderKind kind,
                                                 const CQrDatabaseFile& reader) {
    const QrReaderSettingsGetter getter =
        services.readers[static_cast<size_t>(kind)].settings.load(std::memory_order_acquire);
    return getter ? getter(reader) : nullptr;
}
