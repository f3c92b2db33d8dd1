// The "Open Data of Type" choice.
#include "input/data_type_choice.h"

#include "common/profile.h"
#include "input/file_types.h"
#include "input/source_type.h"

namespace {

// The index of a row is its list position, while data is the value kept in the profile, and the
// two part ways after the third row: position 3 holds Excel with data 5, position 4 holds ODBC
// with data 3.
struct Item {
    uint32_t textId;
    int data;
};
// "Text", "dBase", "MS Access", "MS Excel", "ODBC", "OLE DB"
constexpr Item kItems[CQrDataTypeChoice::kCount] = {
    {64063, QrDataKindText},  {64064, QrDataKindDbase}, {64065, QrDataKindAccess},
    {64075, QrDataKindExcel}, {64068, QrDataKindOdbc},  {64074, QrDataKindOleDb},
};

// "*" and the first extension of the file-type entry of a source type.
std::string PatternOf(int32_t sourceType, const char* fallback) {
    const CQrFileTypeList& types = QrFileTypes();
    for (int i = 0; i < types.GetCount(); ++i) {
        const CQrFileTypeList::Entry& entry = types.GetEntry(i);
        if (entry.sourceType != sourceType) continue;
        std::string extension = entry.extensions;
        // The extensions are separated by semicolons. Without one, find gives npos and substr
        // keeps the whole text.
        extension = extension.substr(0, extension.find(';'));
        return "*" + extension;
    }
    return fallback;
}

}  // namespace

uint32_t CQrDataTypeChoice::ItemTextId(int position) {
    return position >= 0 && position < kCount ? kItems[position].textId : 0;
}

int CQrDataTypeChoice::ItemData(int position) {
    return position >= 0 && position < kCount ? kItems[position].data : -1;
}

int CQrDataTypeChoice::PositionOfData(int data) {
    for (int i = 0; i < kCount; ++i) {
        if (kItems[i].data == data) return i;
    }
    return -1;
}

int CQrDataTypeChoice::SelectData(int data) {
    // The comparison needs the old selection, so it runs before m_currentIndex moves. The first
    // selection of an object therefore leaves the profile alone.
    if (m_currentIndex >= 0 && ItemData(m_currentIndex) != data)
        m_profile.WriteProfileInt(kSection, kKey, data);
    const int position = PositionOfData(data);
    if (position >= 0) m_currentIndex = position;
    return m_currentIndex;
}

int CQrDataTypeChoice::SelectProfileDefault() {
    int value = m_profile.GetProfileInt(kSection, kKey, QrDataKindAccess);
    // The item data run from 0 to 5 without a gap, so kCount also bounds them; a stored 6 or -1
    // becomes dBase.
    if (value >= kCount || value < 0) value = QrDataKindDbase;
    return SelectData(value);
}

int CQrDataTypeChoice::SelectForInputKind(int32_t sourceType) {
    switch (sourceType) {
        case QrSourceDbase:
            return SelectData(QrDataKindDbase);
        case QrSourceText:
            return SelectData(QrDataKindText);
        case QrSourceOdbc:
            return SelectData(QrDataKindOdbc);
        case QrSourceAccess:
            return SelectData(QrDataKindAccess);
        case QrSourceOleDb:
            return SelectData(QrDataKindOleDb);
        default:
            return SelectProfileDefault();
    }
}

int CQrDataTypeChoice::SelectPosition(int position) {
    if (position < 0 || position >= kCount) return -1;
    // Goes through the item data so that the write-back rule applies: position 3 gives data 5,
    // which SelectData finds at position 3 again.
    return SelectData(ItemData(position));
}

QrDataKindOpen CQrDataTypeChoice::ChosenOpen() {
    int data = CurrentData();
    // Before any selection CurrentData gives -1, so dBase gets selected here too, without a
    // profile write.
    if (data > QrDataKindExcel || data < 0) {
        SelectData(QrDataKindDbase);
        data = QrDataKindDbase;
    }
    switch (data) {
        case QrDataKindText:
            return {QrDataKindAction::OpenFile, PatternOf(QrSourceText, "*.txt")};
        case QrDataKindDbase:
            return {QrDataKindAction::OpenFile, PatternOf(QrSourceDbase, "*.dbf")};
        case QrDataKindAccess:
            return {QrDataKindAction::OpenFile, PatternOf(QrSourceAccess, "*.mdb")};
        case QrDataKindOdbc:
            return {QrDataKindAction::ChooseOdbc, {}};
        case QrDataKindOleDb:
            return {QrDataKindAction::ChooseOleDb, {}};
        // Only Excel arrives here, since the check above leaves 0 to 5 and the other five have
        // their own case.
        default:
            return {QrDataKindAction::ChooseExcel, {}};
    }
}
