/*
 * Keeps one settings pointer per thread, which scopes set and put back, and answers lookups from
 * it or from process-wide defaults.
 */
#include "common/run_settings.h"

#include <cstdlib>
#include <thread>

namespace {

thread_local const QrRunSettings* t_bound = nullptr;

}  // namespace

const QrRunSettings* QrBoundRunSettings() {
    return t_bound;
}

const QrRegionalSettings& QrRegional() {
    return t_bound ? t_bound->regional : QrProgramRegional();
}

unsigned QrDefaultWorkerCount() {
    static const unsigned count = [] {
        if (const char* text = std::getenv("QR_WORKERS")) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(text, &end, 10);
            // The whole text must be a number in range: "8" gives 8, while "8x", "0" and "2000"
            // fall back to the processor count.
            if (end != text && *end == '\0' && n >= 1 && n <= 1024) return static_cast<unsigned>(n);
        }
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1u : n;
    }();
    return count;
}

unsigned QrWorkerCount() {
    return t_bound && t_bound->workers > 0 ? t_bound->workers : QrDefaultWorkerCount();
}

// Nested scopes must end in reverse order, since each puts back the pointer it found.
CQrRunSettingsScope::CQrRunSettingsScope(const QrRunSettings* settings) : m_previous(t_bound) {
    t_bound = settings;
}

CQrRunSettingsScope::~CQrRunSettingsScope() {
    t_bound = m_previous;
}
