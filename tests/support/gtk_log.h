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
        g_log_set_writer_func(&GtkLogRecorder::Write, this, nullptr);
    }
    std::vector<std::string>& Messages() { return m_messages; }
    // Every warning and critical message of GTK's own since the start, those GTK logs through the structured
    // log (its failed checks, g_return_if_fail) included, which the handler above never sees.
    const std::vector<std::string>& AllMessages() const { return m_all; }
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
    static GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer self) {
        if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
            std::string domain, message;
            for (gsize i = 0; i < count; ++i) {
                const std::string key = fields[i].key;
                const auto* text = static_cast<const char*>(fields[i].value);
                if (!text || fields[i].length > 0) continue;
                if (key == "GLIB_DOMAIN") domain = text;
                if (key == "MESSAGE") message = text;
            }
            if (domain == "Gtk") static_cast<GtkLogRecorder*>(self)->m_all.push_back(message);
        }
        return g_log_writer_default(level, fields, count, nullptr);
    }
    std::vector<std::string> m_messages;
    std::vector<std::string> m_startup;
    std::vector<std::string> m_all;
};

}  // namespace qrtest
