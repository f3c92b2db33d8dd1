/*
 * Finds texts by number with a binary search over a sorted table and offers three answers to a
 * miss: null, an empty string, or a question put to the installed handler. The caption class
 * builds on the empty-string form and remembers the index it holds, so it fetches a text again
 * when another index is wanted.
 */
#include "common/stringtable.h"

#include <algorithm>
#include <cstdlib>

#include "common/message_sink.h"
#include "common/environment.h"

const char* QrFindString(uint32_t id) {
    const QrStringEntry* end = g_QrStringTable + g_QrStringTableSize;
    // The search stops at the first id not below the key: with ids 10 and 20, asking for 15 stops
    // at 20, and the id test below turns that into null.
    const QrStringEntry* it = std::lower_bound(
        g_QrStringTable, end, id, [](const QrStringEntry& e, uint32_t key) { return e.id < key; });
    return (it != end && it->id == id) ? it->text : nullptr;
}

std::string QrLoadString(uint32_t id) {
    const char* text = QrFindString(id);
    return text ? std::string(text) : std::string();
}

QrStringFailureHandler QrStringFailureBoxes() {
    return [](uint32_t, const std::string& message) {
        QrMessageBeep(MB_ICONHAND);
        switch (QrMessageBox(message, MB_ABORTRETRYIGNORE | MB_ICONSTOP)) {
            case IDABORT:
                return QrStringFailureAnswer::Abort;
            case IDRETRY:
                return QrStringFailureAnswer::Retry;
            default:
                return QrStringFailureAnswer::Ignore;
        }
    };
}

std::string QrLoadStringOrAsk(uint32_t id) {
    const char* text = QrFindString(id);
    if (text) return text;
    const QrStringFailureHandler* handler = QrServiceFunction(QrEnvironment::Process().stringFailure);
    if (!handler) return std::string();
    const std::string message = "Cannot load Resource string #" + std::to_string(id) + " ";
    for (;;) {
        const QrStringFailureAnswer answer = (*handler)(id, message);
        if (answer == QrStringFailureAnswer::Abort) std::abort();
        text = QrFindString(id);
        if (text) return text;
        if (answer == QrStringFailureAnswer::Ignore) return std::string();
    }
}

CQrResourceString::CQrResourceString(int32_t baseId, int32_t index) : m_baseId(baseId) {
    if (index >= 0) Load(index);
}

const std::string& CQrResourceString::GetText() {
    // After SetIndex(3) a read here goes back to entry 0 and replaces the held text.
    if (m_index != 0) Load(0);
    return m_text;
}

void CQrResourceString::SetIndex(int32_t index) {
    if (index >= 0 && index != m_index) Load(index);
}

void CQrResourceString::Load(int32_t index) {
    m_text = QrLoadString(static_cast<uint32_t>(m_baseId + index));
    // Recorded even when the id is unknown, so the same index is not looked up again.
    m_index = index;
}
