/*
 * Matches file extensions to source types and builds the dialogs' filter strings from the same
 * table, so an entry's position serves both the lookup and the filter order. It also hands a fixed
 * table of library names to the loader base class and packs strings into one block of equal-width
 * cells. These parts share no data with each other.
 */
#include "input/file_types.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "common/profile.h"
#include "input/source_type.h"

CQrFileTypeList::CQrFileTypeList()
    : m_entries{{".dbf", QrSourceDbase, "dBASE,FoxPro,Clipper Files"},
                {".txt;*.csv", QrSourceText, "Text Files"},
                {".mdb;*.accdb", QrSourceAccess, "MS Access Files"},
                {".xls;*.xlsx;*.xlsm;*.xlsb", QrSourceOleDb, "MS Excel Files"}} {}

// "XLSX" becomes ".xlsx" and finds entry 3. A leading part matches too: ".xl" also gives 3, and an
// empty extension becomes "." and gives entry 0.
int CQrFileTypeList::FindExtension(const std::string& extension) const {
    std::string text = extension;
    if (text.empty() || text[0] != '.') text.insert(text.begin(), '.');
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (std::strstr(m_entries[i].extensions, text.c_str())) return static_cast<int>(i);
    return -1;
}

int CQrFileTypeList::GetSourceType(const std::string& extension) const {
    const int i = FindExtension(extension);
    return i < 0 ? i : m_entries[static_cast<size_t>(i)].sourceType;
}

std::string CQrFileTypeList::GetFilter(int index, int ending) const {
    const Entry& e = m_entries[static_cast<size_t>(index)];
    std::string filter = std::string(e.description) + "(*" + e.extensions + ")|*" + e.extensions + "|";
    if (ending == 1) filter += "|";
    if (ending == 2) filter += "All Files(*.*)|*.*||";
    return filter;
}

std::string CQrFileTypeList::BuildFilter(int ending, const Profile& profile) const {
    return BuildFilter(ending, profile.GetProfileString("files", "ext", ""));
}

std::string CQrFileTypeList::BuildFilter(int ending, const std::string& lastPattern) const {
    std::string last = lastPattern;
    if (!last.empty() && last[0] == '*') last.erase(0, 1);
    // A pattern shorter than two characters names no type; without this test a lone "." would
    // match the first entry and move it to the front.
    const int first = last.size() < 2 ? -1 : FindExtension(last);
    std::string filter;
    if (first >= 0) filter += GetFilter(first, 0);
    for (int i = 0; i < GetCount(); ++i)
        if (i != first) filter += GetFilter(i, 0);
    if (ending == 1) filter += "|";
    if (ending == 2) filter += "All Files(*.*)|*.*||";
    return filter;
}

const CQrFileTypeList& QrFileTypes() {
    static const CQrFileTypeList list;
    return list;
}

QrLibraryEntry* CQrDLLs::Table() {
    // One table per loader object is not needed: the program makes one CQrDLLs.
    static QrLibraryEntry table[2] = {{"ODBC32", "DLL", 0, nullptr}, {"PARADOX", "DLL", 0, nullptr}};
    return table;
}

// The base class is built before m_table, so both take the table from the static function.
CQrDLLs::CQrDLLs() : CQrDLL_Loader(Table(), 2), m_table(Table()) {}

CQrDLLs::~CQrDLLs() = default;

uint32_t CQrConstantStringArray::Build(const std::vector<std::string>& strings, uint32_t width) {
    m_block.reset();
    m_bFailed = false;
    m_nCount = static_cast<uint32_t>(strings.size());
    m_nWidth = width;
    const uint64_t bytes = static_cast<uint64_t>(m_nCount) * (static_cast<uint64_t>(width) + 1);
    if (bytes > 0) m_block.reset(new (std::nothrow) char[bytes]);
    if (bytes > 0 && !m_block) {
        m_bFailed = true;
        m_nCount = 0;
        m_nWidth = 0;
        return 0;
    }
    // The new block holds undefined bytes, and the copies below add no end mark. With width 3,
    // "ab" and "abcd" fill 8 bytes: "ab" with two zeros, "abc" with one.
    if (bytes > 0) std::memset(m_block.get(), 0, bytes);
    for (uint32_t i = 0; i < m_nCount; ++i) {
        const std::string& s = strings[i];
        std::memcpy(m_block.get() + static_cast<size_t>(i) * (width + 1), s.data(),
                    std::min<size_t>(s.size(), width));
    }
    return m_nCount;
}
