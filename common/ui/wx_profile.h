// The application's profile kept in a settings file with wxFileConfig: one group per profile section,
// one entry per value, in the user's configuration folder as the XDG layout has it:
// $XDG_CONFIG_HOME/Orvane/Quarnel.conf ($XDG_CONFIG_HOME defaults to ~/.config).
//
// Every write reaches the file at once, as registry writes did. Threading: safe from several threads
// (one lock around the file's content).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "common/profile.h"

class wxFileConfig;

class CWxFileProfile : public Profile {
public:
    // The settings file of the program for the current user.
    CWxFileProfile();
    // A settings file at an explicit path (tests, portable set-ups). Its folder is created when missing.
    explicit CWxFileProfile(const std::string& path);
    ~CWxFileProfile() override;

    // $XDG_CONFIG_HOME/Orvane/Quarnel.conf.
    static std::string DefaultPath();
    const std::string& GetPath() const { return m_path; }

    bool DeleteEntry(std::string_view section, std::string_view key) override;

protected:
    std::optional<std::string> Read(std::string_view section, std::string_view key) const override;
    bool Write(std::string_view section, std::string_view key, std::string_view value) override;

private:
    std::string m_path;
    mutable std::mutex m_mutex;
    std::unique_ptr<wxFileConfig> m_config;
};
