// Fuzz target: the readers of the installation medium's description files on arbitrary bytes.
//
// The bytes are read as "FilesList.dat" and as "TREEINFO.DAT", and split as a "Version.txt". Every record
// and entry must come out of the bytes (no text longer than the input, the read position moving forward),
// and the version words must be parts of the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "installer/description_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    CFileList list;
    list.SetInstallDir("/medium\\");
    list.SetTargetDir("/opt/Orvane/Quarnel");
    list.SetSystemDir("/usr/local/lib");
    list.SetWindowsDir("/usr/local/etc");
    if (list.LoadBytes(bytes)) {
        CFileInfo record;
        size_t records = 0;
        while (list.GetNextFileInfo(record)) {
            qrfuzz::Require(!record.m_fileName.empty() && record.m_fileName.size() <= size);
            qrfuzz::Require(record.m_targetFolder.size() <= size + 64 &&
                            record.m_sourceFolder.size() <= size + 64);
            qrfuzz::Require(++records <= size);
        }
    }

    CTreeInfoFile tree;
    if (tree.LoadBytes(bytes)) {
        tree.Validate();
        TreeInfoEntry entry;
        size_t entries = 0;
        while (tree.GetNextEntry(entry)) {
            qrfuzz::Require(entry.m_first.size() + entry.m_second.size() + entry.m_third.size() <= size);
            qrfuzz::Require(++entries <= size);
        }
    }

    const std::string text(bytes);
    const InstallVersionTexts words = SplitVersionText(text);
    for (const std::string* word : {&words.m_version, &words.m_servicePack, &words.m_language})
        qrfuzz::Require(*word == "  " || text.find(*word) != std::string::npos);
    MakeProductVersionText(words);
    return 0;
}
