// The driver's console: the progress line of each phase on standard error, and the signals that cancel a
// run.
#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/utf8.h"
#include "tools/qrdriver/driver_core.h"

CQrConsolePercentDialog::CQrConsolePercentDialog(std::FILE* out, const std::atomic<bool>* cancelFlag)
    : m_out(out), m_cancelFlag(cancelFlag), m_terminal(out && isatty(fileno(out))) {}

CQrConsolePercentDialog::~CQrConsolePercentDialog() {
    EndLine(false);
}

void CQrConsolePercentDialog::SetTerminal(bool terminal) {
    std::lock_guard lock(m_mutex);
    m_terminal = terminal;
}

bool CQrConsolePercentDialog::Poll() {
    if (m_cancelFlag && m_cancelFlag->load() && !IsCancelled()) {
        MarkCancelled();
        std::lock_guard lock(m_mutex);
        if (m_phaseOpen) m_phaseCancelled = true;
    }
    return !IsCancelled();
}

std::string CQrConsolePercentDialog::LineText(int percent, bool cancelled, bool withTime) const {
    std::string text = (m_step.empty() ? std::string("Working") : m_step) + ": ";
    const std::string number = std::to_string(percent);
    text += std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + "%";
    if (cancelled) text += " cancelled";
    if (!m_detail.empty()) text += "  " + m_detail;
    if (withTime) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "  (%.1f s)", seconds);
        text += buffer;
    }
    return text;
}

void CQrConsolePercentDialog::ShowLocked() {
    if (!m_out || !m_terminal || !m_phaseOpen) return;
    const std::string text = LineText(m_percent, false, false);
    // Blanks cover what a longer earlier text left on the line.
    const size_t length = QrUtf8Length(text);
    std::string line = "\r" + text;
    if (length < m_shownLength) line.append(m_shownLength - length, ' ');
    std::fputs(line.c_str(), m_out);
    std::fflush(m_out);
    m_shownLength = length;
    m_lineShown = true;
}

void CQrConsolePercentDialog::EndLocked(bool done) {
    if (!m_phaseOpen) return;
    m_phaseOpen = false;
    if (!m_out) return;
    const bool finished = done && !m_phaseCancelled;
    const std::string text = LineText(finished ? 100 : m_percent, m_phaseCancelled, true);
    if (m_terminal) {
        const size_t length = QrUtf8Length(text);
        std::string line = "\r" + text;
        if (length < m_shownLength) line.append(m_shownLength - length, ' ');
        std::fputs((line + "\n").c_str(), m_out);
    } else {
        std::fputs((text + "\n").c_str(), m_out);
    }
    std::fflush(m_out);
    m_lineShown = false;
    m_shownLength = 0;
}

bool CQrConsolePercentDialog::SetPercent(int percent) {
    const bool going = Poll();
    if (percent < 0) return going;
    std::lock_guard lock(m_mutex);
    m_reported = true;
    const int p = std::min(percent, 100);
    // The largest percent of the phase is shown: a later, smaller one (a new pass of the same phase) does
    // not move the line back.
    if (!m_phaseOpen || p <= m_percent) {
        if (m_phaseOpen && !m_lineShown) ShowLocked();
        return going;
    }
    m_percent = p;
    ShowLocked();
    return going;
}

bool CQrConsolePercentDialog::ContinueStep() {
    return Poll();
}

bool CQrConsolePercentDialog::IsNotCancelled() {
    return Poll();
}

void CQrConsolePercentDialog::SetStepText(const std::string& text, bool keepPercent) {
    std::lock_guard lock(m_mutex);
    if (keepPercent && m_phaseOpen) {
        // A text within the phase (the rules found so far): shown beside the phase's name.
        m_reported = true;
        if (text == m_detail) return;
        m_detail = text;
        ShowLocked();
        return;
    }
    // A new phase: the one before it is done (or was cancelled). A phase that reported nothing before the
    // next one was named (a box that names its own step at once) leaves no line.
    if (m_phaseOpen && !m_reported && !m_phaseCancelled) {
        m_phaseOpen = false;
        m_lineShown = false;
    }
    EndLocked(true);
    m_reported = false;
    m_step = text;
    m_detail.clear();
    m_percent = 0;
    m_phaseOpen = true;
    m_phaseCancelled = false;
    m_start = std::chrono::steady_clock::now();
    ShowLocked();
}

void CQrConsolePercentDialog::GetStepText(std::string& text) {
    std::lock_guard lock(m_mutex);
    text = m_step;
}

void CQrConsolePercentDialog::EndLine(bool done) {
    std::lock_guard lock(m_mutex);
    EndLocked(done);
}

// ---- signals ------------------------------------------------------------------------------------------

namespace {

std::atomic<bool>* g_cancelFlag = nullptr;
constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};
sem_t g_cancelled;
std::atomic<bool> g_watching{false};

// The first signal asks the work to stop at its next progress step; after it each of them ends the
// program at once.
extern "C" void OnCancelSignal(int) {
    if (g_cancelFlag) g_cancelFlag->store(true);
    for (int s : kCancelSignals) std::signal(s, SIG_DFL);
    if (g_watching.load()) sem_post(&g_cancelled);
}

}  // namespace

void QrEndLateCancelledRun(std::chrono::milliseconds grace) {
    if (g_watching.load()) return;
    sem_init(&g_cancelled, 0, 0);
    g_watching.store(true);
    std::thread([grace] {
        while (sem_wait(&g_cancelled) != 0) {
        }
        std::this_thread::sleep_for(grace);
        std::_Exit(130);
    }).detach();
}

void QrInstallCancelSignals(std::atomic<bool>* flag) {
    g_cancelFlag = flag;
    struct sigaction action {};
    action.sa_handler = OnCancelSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kCancelSignals) {
        // A signal the program was started with ignored (SIGHUP under nohup) stays ignored.
        struct sigaction inherited {};
        if (sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}
