/*
 * Keeps a small registry in a text file in the .reg format, with one root name per store. Every
 * operation takes a lock, reads and parses the whole file into keys and values, and works on that
 * copy; the changing ones go through Modify, which formats the copy and swaps in a new file.
 * Nothing is cached between calls, so another process's changes are seen by the next call. Key and
 * value names match without regard to case. A key exists when it or a key below it has a section,
 * so parents are not written out on their own.
 */
#include "installer/registry_store.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "installer/description_files.h"
#include "installer/install_names.h"

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

// The case of names is ignored when comparing but kept when storing: setting an existing value
// under another spelling finds the old entry and leaves its stored name as it was.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// `key` without leading, trailing and doubled "\".
std::string NormalKey(const std::string& key) {
    std::string out;
    for (const char c : key) {
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    // One pop is enough, because the loop never lets two "\" stand together. "\A\\B\" becomes
    // "A\B", and a key of nothing but "\" becomes "", the root.
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// Whether `key` is `above` or lies below it.
bool IsAtOrBelow(const std::string& key, const std::string& above) {
    if (above.empty()) return true;
    if (key.size() < above.size()) return false;
    if (::strncasecmp(key.c_str(), above.c_str(), above.size()) != 0) return false;
    // A matching prefix must end at a separator: "Soft\Ab" is not below "Soft\A", while "Soft\A\b"
    // is. Without this check siblings with a common beginning would count as children.
    return key.size() == above.size() || key[above.size()] == '\\';
}

// Line breaks must be escaped because Parse splits the text into lines before it looks at quotes;
// a raw one inside a value would end its line early. Unquote reverses each of these escapes.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// Reads a quoted text at `at` (on the opening quote); moves `at` past the closing quote.
bool Unquote(const std::string& line, size_t& at, std::string& text) {
    if (at >= line.size() || line[at] != '"') return false;
    text.clear();
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c == '\\') {
            if (++at >= line.size()) return false;
            c = line[at];
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
        }
        text += c;
    }
    return false;
}

// Creates each folder of the path from the top down: "/a/b" makes "/a", then "/a/b". The search
// starts at 1 so that the leading "/" doesn't yield an empty first part, and a folder that is
// already there is no failure.
bool MakeFolders(const std::string& folder) {
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (at == std::string::npos) return true;
    }
}

// A bare file name gives "." and a file directly in the root gives "/", so the result can always
// be handed to MakeFolders.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Finds only a key with a section of its own; one that exists merely through a key below it gives
// nullptr, and KeyPresent is the test for that. The pointer goes into the vector, so adding or
// erasing keys can invalidate it.
RegistryStore::Key* FindKey(std::vector<RegistryStore::Key>& keys, const std::string& path) {
    for (auto& key : keys)
        if (SameName(key.path, path)) return &key;
    return nullptr;
}

RegistryStore::Value* FindValue(RegistryStore::Key& key, const std::string& name) {
    for (auto& value : key.values)
        if (SameName(value.name, name)) return &value;
    return nullptr;
}

bool KeyPresent(const std::vector<RegistryStore::Key>& keys, const std::string& path) {
    // The root is present even in an empty store, which lets values be set on it without creating
    // it first.
    if (path.empty()) return true;
    for (const auto& key : keys)
        if (IsAtOrBelow(key.path, path)) return true;
    return false;
}

}  // namespace

// The flock of the store's lock file for one operation.
class RegistryStore::Lock {
public:
    Lock(const std::string& storePath, bool exclusive) {
        // The lock sits on a separate file because Save replaces the store by rename: a lock on
        // the store itself would stay with the old file, and a second process could lock the new
        // one at the same time.
        const std::string lockPath = storePath + ".lock";
        if (exclusive && !MakeFolders(FolderOf(storePath))) return;
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // With O_CREAT, ENOENT points to a missing folder rather than a missing lock file. Held()
        // then counts as true for the reader, and Load finds no store and returns an empty one.
        if (m_fd < 0 && !exclusive && errno == ENOENT) {
            m_missingFolder = true;  // nothing stored yet: a reader needs no lock
            return;
        }
        // A reader who may not write the lock file or create it can still share the lock through a
        // read-only descriptor, so a store of another user stays readable.
        if (m_fd < 0 && !exclusive) m_fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) return;
        // Waits without a time limit until the lock is free. A signal that interrupts the wait
        // only repeats it; any other failure leaves m_fd at -1, so that Held() reports it.
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~Lock() {
        // Closing the descriptor releases the flock, so the lock lasts exactly as long as this
        // object's scope.
        if (m_fd >= 0) ::close(m_fd);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool Held() const { return m_fd >= 0 || m_missingFolder; }

private:
    int m_fd = -1;
    bool m_missingFolder = false;
};

RegistryStore::RegistryStore(std::string path, std::string rootName)
    : m_path(std::move(path)), m_rootName(std::move(rootName)) {}

std::string RegistryStore::Format(const std::vector<Key>& keys) const {
    std::string out = std::string(kHeader) + "\n";
    for (const Key& key : keys) {
        out += "\n[" + m_rootName + (key.path.empty() ? "" : "\\" + key.path) + "]\n";
        for (const Value& value : key.values) {
            out += value.name.empty() ? std::string("@") : Quote(value.name);
            if (value.isDword) {
                char number[16];
                // Always eight digits, as Parse demands: 255 is written as "dword:000000ff".
                std::snprintf(number, sizeof number, "%08x", value.number);
                out += std::string("=dword:") + number + "\n";
            } else {
                out += "=" + Quote(value.text) + "\n";
            }
        }
    }
    return out;
}

// Strict on purpose of its callers' use: the first line that doesn't fit makes the whole text
// fail, and Load turns that into Error, so Modify never writes back a store it understood only in
// part.
bool RegistryStore::Parse(const std::string& text, std::vector<Key>& keys) const {
    keys.clear();
    size_t from = 0;
    bool first = true;
    Key* current = nullptr;  // the section being read; stable: keys is reserved below
    // Each section line contains at least one "[", so their count is an upper bound for the
    // sections. No push_back below can then reallocate and leave `current` dangling.
    keys.reserve(std::count(text.begin(), text.end(), '[') + 1);
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        // Accepts files with CR LF line ends; a CR inside a value is stored as \r and isn't
        // touched by this.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            if (line != kHeader) return false;
            first = false;
            continue;
        }
        if (line.empty()) continue;
        if (line.front() == '[') {
            if (line.back() != ']') return false;
            const std::string full = line.substr(1, line.size() - 2);
            if (!IsAtOrBelow(full, m_rootName)) return false;
            // The rest after the root name still begins with "\", which NormalKey drops. The
            // root's own section gives "".
            const std::string path = NormalKey(full.substr(m_rootName.size()));
            // A section that appears twice is continued rather than added again, so each path has
            // one entry in `keys`.
            current = FindKey(keys, path);
            if (!current) {
                keys.push_back(Key{path, {}});
                current = &keys.back();
            }
            continue;
        }
        if (!current) return false;
        Value value;
        size_t at = 0;
        if (line[0] == '@') {
            // The unnamed value is spelled "@" only; a quoted empty name is refused, so the two
            // forms can't both occur.
            at = 1;
        } else if (!Unquote(line, at, value.name) || value.name.empty()) {
            return false;
        }
        if (at >= line.size() || line[at] != '=') return false;
        ++at;
        if (line.compare(at, 6, "dword:") == 0) {
            const std::string digits = line.substr(at + 6);
            if (digits.size() != 8) return false;
            uint32_t number = 0;
            for (const char c : digits) {
                int digit;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    return false;
                // Each digit shifts the earlier ones up by four bits: "0000001f" reaches 1, then 1
                // * 16 + 15 = 31. Eight digits fill the 32 bits exactly.
                number = number << 4 | uint32_t(digit);
            }
            value.isDword = true;
            // Requiring the closing quote to be the line's last character refuses trailing text,
            // which would otherwise be lost at the next Save.
            value.number = number;
        } else if (!Unquote(line, at, value.text) || at != line.size()) {
            return false;
        }
        // For a value given twice in one section the later line wins.
        if (Value* existing = FindValue(*current, value.name))
            *existing = std::move(value);
        else
            current->values.push_back(std::move(value));
    }
    // `first` is still set only when no line was read, so an empty file is a valid empty store.
    return !first || text.empty();
}

RegistryStatus RegistryStore::Load(std::vector<Key>& keys) {
    keys.clear();
    struct stat info {};
    // A store file that doesn't exist yet is an empty store; other failures of stat are errors, so
    // that an unreadable store isn't taken for an empty one and overwritten.
    if (::stat(m_path.c_str(), &info) != 0)
        return errno == ENOENT ? RegistryStatus::Ok : RegistryStatus::Error;
    std::string text;
    if (!ReadWholeFile(m_path, text)) return RegistryStatus::Error;
    return Parse(text, keys) ? RegistryStatus::Ok : RegistryStatus::Error;
}

// Call with the exclusive lock held, as Modify does: the temporary name is fixed, and two writers
// would share it. It lies beside the store so that the rename stays within one file system and
// readers find either the old or the new contents.
RegistryStatus RegistryStore::Save(const std::vector<Key>& keys) {
    const std::string text = Format(keys);
    const std::string temporary = m_path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return RegistryStatus::Error;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        ok = wrote > 0;
        if (ok) done += size_t(wrote);
    }
    // fsync comes before the rename so that the new name doesn't point to data not yet on disk.
    // The call stands left of `&& ok` so that it, and above all close, also runs after a failed
    // write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), m_path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok ? RegistryStatus::Ok : RegistryStatus::Error;
}

// Holds the exclusive lock across read, change and write, so no other writer's update is lost in
// between. `change` gets the loaded keys and sets `changed`; without that, or with a status other
// than Ok, the file stays untouched. It must not call another operation of the same store: that
// would open the lock file anew and wait for the lock held here.
template <class Change>
RegistryStatus RegistryStore::Modify(Change change) {
    Lock lock(m_path, true);
    if (!lock.Held()) return RegistryStatus::Error;
    std::vector<Key> keys;
    if (Load(keys) != RegistryStatus::Ok) return RegistryStatus::Error;
    bool changed = false;
    const RegistryStatus status = change(keys, changed);
    if (status != RegistryStatus::Ok || !changed) return status;
    return Save(keys);
}

RegistryStatus RegistryStore::CreateKey(const std::string& key, bool* created) {
    const std::string path = NormalKey(key);
    if (created) *created = false;
    return Modify([&](std::vector<Key>& keys, bool& changed) {
        // A key that exists only through one below it counts as present, so it gets no section and
        // `created` stays false.
        if (KeyPresent(keys, path)) return RegistryStatus::Ok;
        keys.push_back(Key{path, {}});
        changed = true;
        if (created) *created = true;
        return RegistryStatus::Ok;
    });
}

RegistryStatus RegistryStore::KeyExists(const std::string& key) {
    Lock lock(m_path, false);
    if (!lock.Held()) return RegistryStatus::Error;
    std::vector<Key> keys;
    if (Load(keys) != RegistryStatus::Ok) return RegistryStatus::Error;
    return KeyPresent(keys, NormalKey(key)) ? RegistryStatus::Ok : RegistryStatus::Missing;
}

RegistryStatus RegistryStore::GetString(const std::string& key, const std::string& name, std::string& text) {
    Lock lock(m_path, false);
    if (!lock.Held()) return RegistryStatus::Error;
    std::vector<Key> keys;
    if (Load(keys) != RegistryStatus::Ok) return RegistryStatus::Error;
    Key* found = FindKey(keys, NormalKey(key));
    Value* value = found ? FindValue(*found, name) : nullptr;
    // `text` is written only on Ok. A missing key and a missing value both give Missing, while a
    // value of the other type gives Error.
    if (!value) return RegistryStatus::Missing;
    if (value->isDword) return RegistryStatus::Error;
    text = value->text;
    return RegistryStatus::Ok;
}

RegistryStatus RegistryStore::GetDword(const std::string& key, const std::string& name, uint32_t& number) {
    Lock lock(m_path, false);
    if (!lock.Held()) return RegistryStatus::Error;
    std::vector<Key> keys;
    if (Load(keys) != RegistryStatus::Ok) return RegistryStatus::Error;
    Key* found = FindKey(keys, NormalKey(key));
    Value* value = found ? FindValue(*found, name) : nullptr;
    if (!value) return RegistryStatus::Missing;
    if (!value->isDword) return RegistryStatus::Error;
    number = value->number;
    return RegistryStatus::Ok;
}

namespace {

template <class Fill>
RegistryStatus SetValueIn(std::vector<RegistryStore::Key>& keys, const std::string& path,
                          const std::string& name, bool& changed, Fill fill) {
    RegistryStore::Key* key = FindKey(keys, path);
    if (!key) {
        // Values can only be set under a key that exists. One that is present just through a key
        // below it gets its own section here, to have a place for the value.
        if (!KeyPresent(keys, path)) return RegistryStatus::Missing;
        keys.push_back(RegistryStore::Key{path, {}});
        key = &keys.back();
    }
    RegistryStore::Value* value = FindValue(*key, name);
    if (!value) {
        key->values.push_back(RegistryStore::Value{name, false, {}, 0});
        value = &key->values.back();
    }
    // `fill` sets type, text and number together, so a value that changes its type keeps nothing
    // of the old one. The store is written even when the new value equals the old.
    fill(*value);
    changed = true;
    return RegistryStatus::Ok;
}

}  // namespace

RegistryStatus RegistryStore::SetString(const std::string& key, const std::string& name,
                                        const std::string& text) {
    const std::string path = NormalKey(key);
    return Modify([&](std::vector<Key>& keys, bool& changed) {
        return SetValueIn(keys, path, name, changed, [&](Value& value) {
            value.isDword = false;
            value.text = text;
            value.number = 0;
        });
    });
}

RegistryStatus RegistryStore::SetDword(const std::string& key, const std::string& name, uint32_t number) {
    const std::string path = NormalKey(key);
    return Modify([&](std::vector<Key>& keys, bool& changed) {
        return SetValueIn(keys, path, name, changed, [&](Value& value) {
            value.isDword = true;
            value.text.clear();
            value.number = number;
        });
    });
}

RegistryStatus RegistryStore::DeleteValue(const std::string& key, const std::string& name) {
    const std::string path = NormalKey(key);
    return Modify([&](std::vector<Key>& keys, bool& changed) {
        Key* found = FindKey(keys, path);
        // A key without a section of its own has no values, so it is reported like a missing
        // value.
        if (!found) return RegistryStatus::Missing;
        for (auto it = found->values.begin(); it != found->values.end(); ++it) {
            if (SameName(it->name, name)) {
                found->values.erase(it);
                changed = true;
                return RegistryStatus::Ok;
            }
        }
        return RegistryStatus::Missing;
    });
}

RegistryStores::RegistryStores(const std::string& machineFile, const std::string& userFile)
    : m_machine(machineFile, install_names::kLocalMachine), m_user(userFile, install_names::kCurrentUser) {}

// Takes the bare root name, in any case, and gives nullptr for any other. The store belongs to
// this object and must not be used after it.
RegistryStore* RegistryStores::Find(const std::string& rootName) {
    if (SameName(rootName, m_machine.GetRootName())) return &m_machine;
    if (SameName(rootName, m_user.GetRootName())) return &m_user;
    return nullptr;
}

RegistryStatus RegistryStore::DeleteEmptyKey(const std::string& key) {
    const std::string path = NormalKey(key);
    if (path.empty()) return RegistryStatus::Missing;
    return Modify([&](std::vector<Key>& keys, bool& changed) {
        auto found = keys.end();
        // Goes through all keys before erasing, since a key below may stand before or after this
        // one in the file, and removing a key with children must be refused.
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            if (SameName(it->path, path)) {
                found = it;
            } else if (IsAtOrBelow(it->path, path)) {
                return RegistryStatus::Missing;  // a key below it
            }
        }
        if (found == keys.end()) return RegistryStatus::Missing;
        // An unnamed value with empty text doesn't count as content; any other value keeps the
        // key.
        for (const Value& value : found->values)
            if (!value.name.empty() || value.isDword || !value.text.empty()) return RegistryStatus::Missing;
        // Parents without a section of their own and with no other key below them disappear along
        // with it: with only "A\B" stored, deleting it makes "A" missing too.
        keys.erase(found);
        changed = true;
        return RegistryStatus::Ok;
    });
}
