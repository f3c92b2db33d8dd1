#include "input/reader_factory.h"

#include "input/database_file.h"

namespace {

// The slot of a kind; null for a value outside the enumeration (one read from a file, say).
QrReaderSlot* SlotOf(const QrServices& services, QrReaderKind kind) {
    auto& readers = QrInputServices::Of(services).readers;
    const auto index = static_cast<size_t>(kind);
    return index < readers.size() ? &readers[index] : nullptr;
}

}  // namespace

QrReaderCreator QrRegisterReaderCreator(QrServices& services, QrReaderKind kind, QrReaderCreator creator,
                                        QrReaderSettingsGetter settings) {
    QrReaderSlot* slot = SlotOf(services, kind);
    if (!slot) return nullptr;
    slot->settings.store(settings, std::memory_order_release);
    return slot->create.exchange(creator, std::memory_order_acq_rel);
}

std::unique_ptr<CQrDatabaseFile> QrCreateReader(QrReaderKind kind, const CQrReaderRequest& request) {
    if (!request.services) return nullptr;
    const QrReaderSlot* slot = SlotOf(*request.services, kind);
    const QrReaderCreator creator = slot ? slot->create.load(std::memory_order_acquire) : nullptr;
    return creator ? creator(request) : nullptr;
}

const C_ASCII_File_Settings* QrGetReaderSettings(const QrServices& services, QrReaderKind kind,
                                                 const CQrDatabaseFile& reader) {
    const QrReaderSlot* slot = SlotOf(services, kind);
    const QrReaderSettingsGetter getter = slot ? slot->settings.load(std::memory_order_acquire) : nullptr;
    return getter ? getter(reader) : nullptr;
}
