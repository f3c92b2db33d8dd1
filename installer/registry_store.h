// The installer's registry: hierarchical keys with string and 32-bit number values, one text file per root
// in the ".reg" form ("Windows Registry Editor Version 5.00", "[ROOT\KEY]" sections, "Name"="text",
// "Name"=dword:0000000a, @ for a key's default value). Key and value names match in any letter case and
// keep the spelling they were created with.
//
// Every change reads the file, changes it and rewrites the whole file through a temporary file and a
// rename, under an exclusive flock of a lock file beside it; reads take a shared lock. So the store may be
// used by several processes (the installer, Regwell) and a crash leaves the old or the new file, never a
// mixture. A missing value is told apart from a store that cannot be read. One RegistryStore object belongs
// to one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class RegistryStatus { Ok, Missing, Error };

class RegistryStore {
public:
    // `path`: the root's file; `rootName` the name its sections begin with (HKEY_LOCAL_MACHINE, ...).
    RegistryStore(std::string path, std::string rootName);

    const std::string& GetPath() const { return m_path; }
    const std::string& GetRootName() const { return m_rootName; }

    // Creates the key (and, implicitly, those above it) when missing; `created` tells whether it was.
    RegistryStatus CreateKey(const std::string& key, bool* created = nullptr);
    // Ok when the key or a key below it exists, Missing when not, Error when the store cannot be read.
    RegistryStatus KeyExists(const std::string& key);

    // An empty value name is the key's default value.
    RegistryStatus GetString(const std::string& key, const std::string& name, std::string& text);
    RegistryStatus GetDword(const std::string& key, const std::string& name, uint32_t& number);
    // Missing when the key does not exist (values go only into existing keys).
    RegistryStatus SetString(const std::string& key, const std::string& name, const std::string& text);
    RegistryStatus SetDword(const std::string& key, const std::string& name, uint32_t number);
    RegistryStatus DeleteValue(const std::string& key, const std::string& name);
    // Removes the key when it holds nothing: no key below it and no value but an empty default value.
    // Ok when it was removed, Missing when it does not exist or still holds something.
    RegistryStatus DeleteEmptyKey(const std::string& key);

    // One value as kept in the file.
    struct Value {
        std::string name;  // empty: the default value
        bool isDword = false;
        std::string text;
        uint32_t number = 0;
    };
    struct Key {
        std::string path;  // below the root, "\"-separated
        std::vector<Value> values;
    };

    // The store's text for `keys` (sections in the given order) and back; Parse answers false on a file that
    // is not a store (unknown first line, a value outside a section or of another root, a broken line).
    std::string Format(const std::vector<Key>& keys) const;
    bool Parse(const std::string& text, std::vector<Key>& keys) const;

private:
    class Lock;
    RegistryStatus Load(std::vector<Key>& keys);
    RegistryStatus Save(const std::vector<Key>& keys);
    template <class Change>
    RegistryStatus Modify(Change change);

    std::string m_path;
    std::string m_rootName;
};

// The stores of both roots by root name, as the install root and the user's configuration place them.
class RegistryStores {
public:
    RegistryStores(const std::string& machineFile, const std::string& userFile);
    // Null for an unknown root name.
    RegistryStore* Find(const std::string& rootName);

private:
    RegistryStore m_machine;
    RegistryStore m_user;
};
