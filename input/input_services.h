// The reading services of input/: the reader of each source kind, the text reader's questions and the maker
// of the Access kind of field list. They travel with the services object a document is given
// (common/services.h) and its analysis context reads them there; the readers register themselves at
// start-up (input/file_readers.h and the database readers).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

#include "common/service_slot.h"

class CQrDatabaseFile;
class C_ASCII_File_Settings;
class COdbcFieldList;
class CTextReaderUi;
class QrServices;
struct CQrReaderRequest;

// The kinds of source a context reads, one reader each (input/reader_factory.h).
enum class QrReaderKind { Dbase, Text, Odbc, Access, OleDb, Count };

// Makes the reader of one source kind (input/reader_factory.h).
using QrReaderCreator = std::unique_ptr<CQrDatabaseFile> (*)(const CQrReaderRequest& request);
// The text reader's definition after it opened its file (the context keeps a copy).
using QrReaderSettingsGetter = const C_ASCII_File_Settings* (*)(const CQrDatabaseFile& reader);
// Makes the Access kind of field list.
using QrAccessFieldListFactory = std::unique_ptr<COdbcFieldList> (*)();

// The reader of one source kind: its maker and, for the text kind, the getter of its definition.
struct QrReaderSlot {
    std::atomic<QrReaderCreator> create{nullptr};
    std::atomic<QrReaderSettingsGetter> settings{nullptr};
};

struct QrInputServices {
    // The input services that travel with `services`.
    static QrInputServices& Of(const QrServices& services);

    // The reader of each source kind, by QrReaderKind.
    std::array<QrReaderSlot, static_cast<size_t>(QrReaderKind::Count)> readers;
    QrServiceSlot<CTextReaderUi> textReaderUi;  // the text reader's questions (input/text_reader_ui.h)
    std::atomic<QrAccessFieldListFactory> accessFieldLists{nullptr};  // input/field_list.h
};
// A new reader kind gets its slot with the enumeration's Count.
static_assert(std::tuple_size_v<decltype(QrInputServices::readers)> ==
                  static_cast<size_t>(QrReaderKind::Count),
              "one reader slot per reader kind");
