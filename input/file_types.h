// Three small pieces of the input side: the data-file types that can be opened by file name (which
// extensions belong to which source type, and the filters of the open-data dialogs), the optional database
// libraries loaded at start-up, and a table of equal-width strings in one block (the value parts' prefixes).
//
// Threading: the file-type list is made at program start and only read afterwards; the others belong to
// their owner's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/sysservices.h"

class Profile;

class CQrFileTypeList {
public:
    struct Entry {
        const char* extensions;  // ".dbf", ".txt;*.csv", ...
        int32_t sourceType;
        const char* description;
    };

    CQrFileTypeList();
    virtual ~CQrFileTypeList() = default;

    // "." put in front when missing, lower-cased, then the first entry whose extension list contains the
    // text (a plain substring search); -1 when none.
    int FindExtension(const std::string& extension) const;
    // The source type of the entry found, or the negative result of FindExtension.
    int GetSourceType(const std::string& extension) const;
    // description + "(*" + extensions + ")|*" + extensions + "|"; ending 1 adds "|", ending 2
    // "All Files(*.*)|*.*||".
    std::string GetFilter(int index, int ending) const;
    // The open-data dialog's filter: the entry of the last data-file pattern (profile "files"/"ext") first,
    // then the others in order, then the ending.
    std::string BuildFilter(int ending, const Profile& profile) const;
    // The same with the last data-file pattern given ("*.txt", or empty).
    std::string BuildFilter(int ending, const std::string& lastPattern) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const Entry& GetEntry(int i) const { return m_entries[static_cast<size_t>(i)]; }

private:
    std::vector<Entry> m_entries;
};

// The program-wide file-type list.
const CQrFileTypeList& QrFileTypes();

// The optional database libraries: "ODBC32" and "PARADOX", neither required. The program links the ODBC
// driver manager itself, so ODBC counts as loaded; "PARADOX" has no library here and none uses it.
class CQrDLLs : public CQrDLL_Loader {
public:
    CQrDLLs();
    ~CQrDLLs() override;
    bool IsOdbcLoaded() const { return true; }
    bool IsParadoxLoaded() const { return m_table[1].handle != nullptr; }

private:
    static QrLibraryEntry* Table();
    QrLibraryEntry* m_table;
};

// Equal-width strings in one zero-filled block of count x (width + 1) bytes; string i at i x (width + 1),
// cut to the width, so every string ends with at least one zero byte.
class CQrConstantStringArray {
public:
    virtual ~CQrConstantStringArray() = default;
    // Answers the count; 0 (with the failed flag) when the block cannot be made.
    uint32_t Build(const std::vector<std::string>& strings, uint32_t width);
    const char* GetAt(uint32_t i) const { return m_block.get() + static_cast<size_t>(i) * (m_nWidth + 1); }
    const char* GetBlock() const { return m_block.get(); }
    uint32_t GetCount() const { return m_nCount; }
    uint32_t GetWidth() const { return m_nWidth; }
    bool Failed() const { return m_bFailed; }

private:
    uint32_t m_nCount = 0;
    uint32_t m_nWidth = 0;
    std::unique_ptr<char[]> m_block;
    bool m_bFailed = false;
};
