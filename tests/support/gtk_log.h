// Window tests: counts the warnings and critical messages GTK logs (a widget squeezed below its minimum size,
// a failed check), so a test can require that showing its windows raised none.
//
// Interface thread only.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace qrtest {

class GtkLogRecorder {
public:
    static GtkLogRecorder& Get() {
        static GtkLogRecorder recorder;
        return recorder;
    }
    // Starts recording GTK's warnings and critical messages (they are still printed).
    void Install() {
        g_log_set_handler("Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                          &GtkLogRecorder::Handle, this);
    }
    std::vector<std::string>& Messages() { return m_messages; }
    // The application has started: what was logged so far is kept as the start-up's messages.
    void StartupDone() {
        m_startup = m_messages;
        m_messages.clear();
    }
    const std::vector<std::string>& StartupMessages() const { return m_startup; }

private:
    static void Handle(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
        static_cast<GtkLogRecorder*>(self)->m_messages.push_back(message ? message : "");
        g_log_default_handler(domain, level, message, nullptr);
    }
    std::vector<std::string> m_messages;
    std::vector<std::string> m_startup;
};

}  // namespace qrtest
