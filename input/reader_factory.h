// How the analysis context makes the reader of a source type without knowing the reader classes: each
// reader registers its creator in a services object's input part (input/input_services.h) at start-up (the
// application's, the driver's, or a test's own), and a context makes its readers from the services it was
// given.
//
// Threading: register before readers are made; creators run on the thread that opens a source.
#pragma once

#include <memory>
#include <string>

#include "common/file_error.h"
#include "input/input_services.h"

class C_ASCII_File_Settings;
class CQrDatabaseFile;
class COdbcFieldList;
class CSqlRelatedTableList;
class CTextReaderUi;
class QrServices;

// What the context hands a reader creator. The database kinds use the connect string and the related-table
// list (not owned); the text kind the context's definition (may be null) and the dialog mode (1 always, 0
// for a new definition or a changed file, -1 never).
struct CQrReaderRequest {
    std::string sourceName;
    uint32_t reportMask = CODBCError::kAllWithoutBeep;
    std::string connectString;
    CSqlRelatedTableList* relatedTables = nullptr;
    const C_ASCII_File_Settings* textSettings = nullptr;
    int dialogMode = 0;
    // The context's field list, which a provider reader fills with its columns when it is made.
    COdbcFieldList* fieldList = nullptr;
    // The interface through which a text reader reaches the user (the context's; null: the headless one).
    CTextReaderUi* textReaderUi = nullptr;
    // The context's services: the reader's creator, and the questions and hooks the reader reaches.
    QrServices* services = nullptr;
};

// Registers the creator of a kind in `services` (null removes it); answers the creator it replaces (null for
// a value that is no kind, which registers nothing).
QrReaderCreator QrRegisterReaderCreator(QrServices& services, QrReaderKind kind, QrReaderCreator creator,
                                        QrReaderSettingsGetter settings = nullptr);
// The reader of a kind made by the creator in the request's services, or null when there is none.
std::unique_ptr<CQrDatabaseFile> QrCreateReader(QrReaderKind kind, const CQrReaderRequest& request);
// The definition of a reader made for the kind; null when the kind has none.
const C_ASCII_File_Settings* QrGetReaderSettings(const QrServices& services, QrReaderKind kind,
                                                 const CQrDatabaseFile& reader);
