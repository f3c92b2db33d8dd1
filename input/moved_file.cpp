#include "input/moved_file.h"

#include <filesystem>

#include "common/message_sink.h"
#include "common/stringtable.h"
#include "input/input_result.h"

bool QrLocateMovedDataFile(std::string& path, const std::function<bool(const std::string&)>& exists,
                           const std::function<bool(std::string&)>& choose, bool& moved) {
    while (!exists(path)) {
        if (!choose) {
            // Without windows nobody could look for the file: say that it is missing.
            QrMessageBeep(MB_ICONHAND);
            QrMessageBox(QrLoadString(IDS_QR_CANNOT_FIND_THE) + path + QrLoadString(IDS_QR_FILE_MISSING),
                         MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        QrMessageBeep(MB_ICONQUESTION);
        const std::string question =
            QrLoadString(IDS_QR_CANNOT_FIND_THE) + path + QrLoadString(IDS_QR_FIND_FILE_YOURSELF);
        if (QrMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES || !choose(path)) return false;
        moved = true;
    }
    return true;
}

bool QrLocateMovedSourceFile(std::string& path, bool& moved, CQrDataFilePrompt* prompt) {
    const auto exists = [](const std::string& file) {
        std::error_code ec;
        return std::filesystem::exists(file, ec);
    };
    // Without a prompt (a program without windows) nobody could look for the file: it is reported missing.
    std::function<bool(std::string&)> choose;
    if (prompt) choose = [prompt](std::string& file) { return prompt->PromptForDataFile(file); };
    return QrLocateMovedDataFile(path, exists, choose, moved);
}
