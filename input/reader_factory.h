// The registry through which the analysis context makes the reader of a source type without knowing the
// reader classes: each reader registers its creator once at start-up (the application, or a test).
//
// Threading: register before readers are made; creators run on the thread that opens a source.
#pragma once

#include <memory>
#include <string>

#include "common/file_error.h"

class C_ASCII_File_Settings;
class CQrDatabaseFile;
class COdbcFieldList;
class CSqlRelatedTableList;
class CTextReaderUi;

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
};

enum class QrReaderKind { Dbase, Text, Odbc, Access, OleDb };

using QrReaderCreator = std::unique_ptr<CQrDatabaseFile> (*)(const CQrReaderRequest& request);
// The text reader's definition after it opened its file (the context keeps a copy).
using QrReaderSettingsGetter = const C_ASCII_File_Settings* (*)(const CQrDatabaseFile& reader);

// Registers the creator of a kind (null removes it); answers the creator it replaces.
QrReaderCreator QrRegisterReaderCreator(QrReaderKind kind, QrReaderCreator creator,
                                        QrReaderSettingsGetter settings = nullptr);
// The reader of a kind, or null when no creator is registered for it.
std::unique_ptr<CQrDatabaseFile> QrCreateReader(QrReaderKind kind, const CQrReaderRequest& request);
// The definition of a reader made for the kind; null when the kind has none.
const C_ASCII_File_Settings* QrGetReaderSettings(QrReaderKind kind, const CQrDatabaseFile& reader);
