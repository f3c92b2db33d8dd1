/*
 * Makes the dBase and text readers available through the services' reader registry: each creator
 * passes on the parts of the request its reader needs, and text also registers a way to get its
 * settings back.
 */
#include "input/file_readers.h"

#include <memory>

#include "input/dbase_reader.h"
#include "input/reader_factory.h"
#include "input/text_reader.h"

namespace {

std::unique_ptr<CQrDatabaseFile> MakeDbaseReader(const CQrReaderRequest& request) {
    return std::make_unique<CQrDB_File>(request.sourceName, request.reportMask);
}

std::unique_ptr<CQrDatabaseFile> MakeTextReader(const CQrReaderRequest& request) {
    return std::make_unique<CQrASCII_File>(request.sourceName, request.textSettings, request.reportMask,
                                           request.dialogMode, request.textReaderUi);
}

// Answers null for a reader of another class; the settings stay the reader's own.
const C_ASCII_File_Settings* TextReaderSettings(const CQrDatabaseFile& reader) {
    const auto* text = dynamic_cast<const CQrASCII_File*>(&reader);
    return text ? &text->Settings() : nullptr;
}

}  // namespace

void QrRegisterFileReaders(QrServices& services) {
    QrRegisterReaderCreator(services, QrReaderKind::Dbase, &MakeDbaseReader);
    QrRegisterReaderCreator(services, QrReaderKind::Text, &MakeTextReader, &TextReaderSettings);
}
