// The "Open Data of Type" choice of the input window's Main page without a window: its six kinds of data
// source in list order with their item data, the kind preselected from the profile ("Data of type" /
// "Default", 2 when absent), the kind that fits a context's source type, and what opening the chosen kind
// does. A selection made through this class writes its item data as the profile default only when an item
// was selected before and the new item's data differs from it.
//
// Interface thread only (it writes the profile).
#pragma once

#include <cstdint>
#include <string>

class Profile;

// Item data of the six kinds.
enum QrDataKind : int {
    QrDataKindText = 0,
    QrDataKindDbase = 1,
    QrDataKindAccess = 2,
    QrDataKindOdbc = 3,
    QrDataKindOleDb = 4,
    QrDataKindExcel = 5,
};

// What opening a kind does.
enum class QrDataKindAction {
    OpenFile,     // the file prompt with a pattern (text, dBase, Access)
    ChooseOdbc,   // the document's ODBC source choice
    ChooseOleDb,  // the document's OLE DB source choice
    ChooseExcel,  // the document's Excel workbook choice
};

struct QrDataKindOpen {
    QrDataKindAction action = QrDataKindAction::OpenFile;
    std::string pattern;  // "*.txt", "*.dbf", "*.mdb" for OpenFile
};

class CQrDataTypeChoice {
public:
    static constexpr int kCount = 6;
    static constexpr const char* kSection = "Data of type";
    static constexpr const char* kKey = "Default";

    explicit CQrDataTypeChoice(Profile& profile) : m_profile(profile) {}

    // The string id of the item at a list position, and its item data.
    static uint32_t ItemTextId(int position);
    static int ItemData(int position);
    // The list position of an item data, -1 when none.
    static int PositionOfData(int data);

    // Selects the profile's default kind (a value not below 6 becomes dBase); answers the position.
    int SelectProfileDefault();
    // Selects the kind that fits a source type (1 dBase, 4 text, 5 ODBC, 6 Access, 12 OLE DB; any other
    // type the profile default); answers the position.
    int SelectForInputKind(int32_t sourceType);
    // Selects a position (the user's choice); answers it, -1 for a position outside the list.
    int SelectPosition(int position);

    // The selected position (-1 before any selection) and its item data.
    int CurrentIndex() const { return m_currentIndex; }
    int CurrentData() const { return m_currentIndex < 0 ? -1 : ItemData(m_currentIndex); }

    // What opening the selected kind does. An item data above 5 selects dBase first (writing the profile by
    // the rule above).
    QrDataKindOpen ChosenOpen();

private:
    // Selects the item of this data; writes the profile first by the write-back rule.
    int SelectData(int data);

    Profile& m_profile;
    int m_currentIndex = -1;
};
