// The named objects that join the main program and one table server: the shared block (a POSIX
// shared-memory object), the request and reply events (named semaphores used as auto-reset events) and
// the two peer mutexes (robust process-shared mutexes, each in a small shared-memory object of its own).
// The client creates the block, both events and its mutex; the server creates its own mutex. Each side
// learns of the other's end through the other's mutex: a robust mutex whose owner died reports it, and a
// "released" word marks an orderly end.
//
// All names start with "/" + the connection's base name and are created with mode 0600. Once both sides
// hold every object the client unlinks all five names, so nothing is left under /dev/shm when either side
// ends; names left by a process killed inside the handshake are removed by SweepStaleNames.
//
// One object is used by one thread at a time; the peer mutex's owner is the thread that created it.
#pragma once

#include <pthread.h>
#include <semaphore.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace tabrix {

// What a creation found.
enum class CreateResult { Created, Exists, Failed };

// The names of one connection's objects, as passed to shm_open / sem_open.
std::string BlockName(const std::string& base);
std::string SendEventName(const std::string& base);
std::string ReplyEventName(const std::string& base);
std::string ClientMutexName(const std::string& base);
std::string ServerMutexName(const std::string& base);

// Removes every object name of the form Quarnel3_<pid>_... (shared memory and semaphores) that belongs to
// this user and whose process no longer exists. Answers the number of names removed.
int SweepStaleNames();

// The 0x40000-byte shared object of which the first 0x4000 bytes are mapped.
class SharedBlock {
public:
    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    CreateResult Create(const std::string& name);
    // Opens an existing object; fails unless it belongs to this user.
    bool Open(const std::string& name);
    void Close();
    uint8_t* data() const { return m_view; }

private:
    bool Map();
    int m_fd = -1;
    uint8_t* m_view = nullptr;
};

// An auto-reset event: Set signals it once (a second Set before a Wait changes nothing), Wait takes the
// signal.
class NamedEvent {
public:
    NamedEvent() = default;
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    CreateResult Create(const std::string& name);
    bool Open(const std::string& name);
    void Close();
    bool IsOpen() const { return m_sem != nullptr; }

    enum class WaitResult { Signalled, TimedOut, Failed };

    bool Set();
    // Takes the signal when it comes within `milliseconds` (0: only when it is there already).
    WaitResult Wait(int milliseconds);

private:
    sem_t* m_sem = nullptr;
};

// A mutex that tells the other process whether its owner is still there.
class PeerMutex {
public:
    enum class PeerState { Alive, Ended };

    PeerMutex() = default;
    ~PeerMutex();
    PeerMutex(const PeerMutex&) = delete;
    PeerMutex& operator=(const PeerMutex&) = delete;

    // Creates the object and locks the mutex for the calling thread. Close unlocks it when called on that
    // thread; from another thread it marks the mutex released and leaves its page mapped (a locked robust
    // mutex must not vanish from under the thread that holds it).
    CreateResult Create(const std::string& name);
    // Opens the other side's mutex; fails unless the object belongs to this user.
    bool Open(const std::string& name);
    void Close();
    bool IsOpen() const { return m_shared != nullptr; }

    // The owner's orderly end: marks the mutex released (from any thread of the owning process).
    void MarkReleased();
    // Whether the owner (another process) still holds the mutex.
    PeerState Probe();

private:
    struct Shared {
        pthread_mutex_t mutex;
        std::atomic<uint32_t> released;
    };
    bool Map(int fd);
    Shared* m_shared = nullptr;
    bool m_ended = false;
    bool m_locked = false;  // held by m_lockingThread
    pthread_t m_lockingThread{};
};

}  // namespace tabrix
