// The application profile: the program's settings as named values in named sections ("Rules", "Options",
// "Zoom", "intl", ...), read and written as integers or texts.
//
// The application puts one profile in the environment at start-up (a settings file in the user's
// configuration folder, see common/ui/wx_profile.h); tests and headless tools use the in-memory profile. That
// profile is process-wide, one for every document; core code reaches it through QrProfile(), and an analysis
// context reads its settings from its document's profile (CQrInputResult::GetProfile).
//
// Threading: every implementation is safe to call from several threads at once.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class Profile {
public:
    virtual ~Profile() = default;

    // The value of `key` in `section`, or `defaultValue` when it is absent. An integer read of a value that
    // is not a whole decimal number in the 32-bit range answers the default as well.
    int GetProfileInt(std::string_view section, std::string_view key, int defaultValue) const;
    std::string GetProfileString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue = {}) const;

    // Writes the value; true when the profile took it.
    bool WriteProfileInt(std::string_view section, std::string_view key, int value);
    bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);

    // True when the section holds a value of that name.
    bool HasEntry(std::string_view section, std::string_view key) const {
        return Read(section, key).has_value();
    }

    // Removes one value; true when it was there.
    virtual bool DeleteEntry(std::string_view section, std::string_view key) = 0;

protected:
    // The stored text of a value, or nothing. Integers are stored as their decimal text.
    virtual std::optional<std::string> Read(std::string_view section, std::string_view key) const = 0;
    virtual bool Write(std::string_view section, std::string_view key, std::string_view value) = 0;
};

// A profile held in memory only: the settings of tests and of the headless driver.
class CMemoryProfile : public Profile {
public:
    bool DeleteEntry(std::string_view section, std::string_view key) override;

protected:
    std::optional<std::string> Read(std::string_view section, std::string_view key) const override;
    bool Write(std::string_view section, std::string_view key, std::string_view value) override;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> m_sections;
};

// The profile the program works with: the environment's (QrEnvironment::profile), else a process-wide
// in-memory profile. Change the slot while no worker reads the profile.
Profile& QrProfile();
