// A lock that may be set up on first use, and its scoped holder.
//
// CLazyCriticalSection is re-entrant: the thread that holds it may enter it again (the document's lock is
// taken again inside nested event loops), and must leave it as often as it entered. CSectionLock enters the
// section on construction (setting it up first when needed) and leaves it on destruction.
//
// Threading: entering and leaving are safe from any thread. Setting up on first use is guarded as well
// (std::call_once), so a section may be first locked from any thread.
#pragma once

#include <atomic>
#include <mutex>

class CLazyCriticalSection {
public:
    explicit CLazyCriticalSection(bool initializeNow = false) {
        if (initializeNow)
            Initialize();
    }
    CLazyCriticalSection(const CLazyCriticalSection&) = delete;
    CLazyCriticalSection& operator=(const CLazyCriticalSection&) = delete;

    void Initialize() {
        std::call_once(m_once, [this] { m_initialised.store(true, std::memory_order_release); });
    }
    bool IsInitialized() const { return m_initialised.load(std::memory_order_acquire); }

    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::once_flag m_once;
    std::atomic<bool> m_initialised{false};
    std::recursive_mutex m_mutex;
};

class CSectionLock {
public:
    explicit CSectionLock(CLazyCriticalSection& section) : m_pSection(&section) {
        if (!section.IsInitialized())
            section.Initialize();
        section.Enter();
        m_entered = true;
    }
    ~CSectionLock() {
        if (m_entered)
            m_pSection->Leave();
    }
    CSectionLock(const CSectionLock&) = delete;
    CSectionLock& operator=(const CSectionLock&) = delete;

    // Leaves the section before the end of the scope (the destructor then does nothing).
    void Unlock() {
        if (m_entered) {
            m_entered = false;
            m_pSection->Leave();
        }
    }

private:
    CLazyCriticalSection* m_pSection;
    bool m_entered = false;
};
