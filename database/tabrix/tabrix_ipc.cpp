/*
 * Wraps POSIX shared memory, named semaphores and robust mutexes so that two processes can share a
 * block, signal each other and notice each other's end. Each wrapper closes what it holds before
 * it creates or opens anew, and creation is exclusive, so a name already taken is told apart from
 * other failures. Shared memory that is opened must pass an owner and size check before it is
 * mapped, because touching pages past an object's end raises SIGBUS. Close leaves the names in
 * place; here they go only when a creation fails halfway or the sweep finds them stale.
 */
#include "database/tabrix/tabrix_ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>

#include "database/tabrix/tabrix_protocol.h"

namespace tabrix {

std::string BlockName(const std::string& base) {
    return "/" + base;
}
std::string SendEventName(const std::string& base) {
    return "/" + base + "_Send";
}
std::string ReplyEventName(const std::string& base) {
    return "/" + base + "_Recieve";
}
std::string ClientMutexName(const std::string& base) {
    return "/" + base + "_ApplMutex";
}
std::string ServerMutexName(const std::string& base) {
    return "/" + base + "_ServerMutex";
}

namespace {

constexpr mode_t kMode = 0600;

// Compares with the effective user id, which the system gives to objects this process creates. A
// failed fstat counts as not ours, so the callers refuse the object.
bool OwnedByUs(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
}

// The process id in a name "Quarnel3_<pid>_...", or 0.
pid_t NamePid(std::string_view name) {
    constexpr std::string_view prefix = "Quarnel3_";
    if (name.substr(0, prefix.size()) != prefix) return 0;
    name.remove_prefix(prefix.size());
    long pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // An underscore must follow the number: "Quarnel3_512_a" gives 512, "Quarnel3_512" and
    // "Quarnel3_512x_a" give 0. The end is tested before *end is read, to stay inside the view.
    // Ids of 0 or below are refused because kill would take them for process groups.
    if (ec != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '_' ||
        pid <= 0)
        return 0;
    return pid_t(pid);
}

}  // namespace

int SweepStaleNames() {
    DIR* dir = ::opendir("/dev/shm");
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        // On Linux the semaphore "/x" lies here as the file "sem.x"; the prefix must come off
        // before the name is parsed or unlinked.
        const bool semaphore = name.substr(0, 4) == "sem.";
        const std::string_view objectName = semaphore ? name.substr(4) : name;
        const pid_t pid = NamePid(objectName);
        // Names with our own id may belong to connections in use at this moment.
        if (pid == 0 || pid == ::getpid()) continue;
        // Signal 0 delivers nothing and only tests for the process. Only ESRCH proves that it is
        // gone.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // the process is still there (or not ours)
        struct stat st {};
        // Without following links, an entry is judged by its own owner and not by that of a link's
        // target.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
            continue;
        const std::string posixName = "/" + std::string(objectName);
        const int rc = semaphore ? ::sem_unlink(posixName.c_str()) : ::shm_unlink(posixName.c_str());
        if (rc == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

// ---- SharedBlock ---------------------------------------------------------------------------------------

SharedBlock::~SharedBlock() {
    Close();
}

// Also cleans up after a Create or Open that stopped halfway: each member is tested by itself, and
// the reset makes a second call harmless.
void SharedBlock::Close() {
    if (m_view) ::munmap(m_view, kBlockSize);
    if (m_fd >= 0) ::close(m_fd);
    m_view = nullptr;
    m_fd = -1;
}

bool SharedBlock::Map() {
    void* view = ::mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (view == MAP_FAILED) return false;
    m_view = static_cast<uint8_t*>(view);
    return true;
}

CreateResult SharedBlock::Create(const std::string& name) {
    Close();
    m_fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kMode);
    if (m_fd < 0) return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
    // A new object has size 0; ftruncate extends it with zero bytes. On failure the name is
    // removed too, so that another try does not meet Exists.
    if (::ftruncate(m_fd, off_t(kMappingSize)) != 0 || !Map()) {
        ::shm_unlink(name.c_str());
        Close();
        return CreateResult::Failed;
    }
    return CreateResult::Created;
}

bool SharedBlock::Open(const std::string& name) {
    Close();
    m_fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (m_fd < 0) return false;
    struct stat st {};
    // Only the mapped 0x4000 bytes have to be there. An object caught between shm_open and
    // ftruncate still has size 0 and is refused.
    if (!OwnedByUs(m_fd) || ::fstat(m_fd, &st) != 0 || size_t(st.st_size) < kBlockSize || !Map()) {
        Close();
        return false;
    }
    return true;
}

// ---- NamedEvent ----------------------------------------------------------------------------------------

NamedEvent::~NamedEvent() {
    Close();
}

void NamedEvent::Close() {
    if (m_sem) ::sem_close(m_sem);
    m_sem = nullptr;
}

CreateResult NamedEvent::Create(const std::string& name) {
    Close();
    // The count starts at 0, so a Wait blocks until the first Set.
    sem_t* sem = ::sem_open(name.c_str(), O_CREAT | O_EXCL, kMode, 0u);
    if (sem == SEM_FAILED) return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
    m_sem = sem;
    return CreateResult::Created;
}

bool NamedEvent::Open(const std::string& name) {
    Close();
    sem_t* sem = ::sem_open(name.c_str(), 0);
    if (sem == SEM_FAILED) return false;
    m_sem = sem;
    return true;
}

bool NamedEvent::Set() {
    if (!m_sem) return false;
    int value = 0;
    if (::sem_getvalue(m_sem, &value) != 0) return false;
    // Test and post are two separate steps, so the limit of one signal relies on a single caller
    // setting the event at a time.
    if (value > 0) return true;  // already signalled: an event holds one signal
    return ::sem_post(m_sem) == 0;
}

// Works with one absolute deadline, so a wait resumed after a signal handler (EINTR) does not
// start its full time again. The monotonic clock keeps changes of the system time out of it.
NamedEvent::WaitResult NamedEvent::Wait(int milliseconds) {
    if (!m_sem) return WaitResult::Failed;
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
    // The nanoseconds must stay below one second or the wait is rejected as invalid. 1500 ms from
    // 10.7 s gives 11 s and 1200000000 ns, which becomes 12 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (::sem_clockwait(m_sem, CLOCK_MONOTONIC, &deadline) == 0) return WaitResult::Signalled;
        if (errno == ETIMEDOUT) return WaitResult::TimedOut;
        if (errno != EINTR) return WaitResult::Failed;
    }
}

// ---- PeerMutex -----------------------------------------------------------------------------------------

PeerMutex::~PeerMutex() {
    Close();
}

void PeerMutex::Close() {
    if (m_shared && m_locked) {
        // A robust mutex can be unlocked only by the thread that locked it. That may also be a
        // peer's mutex which Probe took over.
        if (pthread_equal(m_lockingThread, pthread_self())) {
            pthread_mutex_unlock(&m_shared->mutex);
        } else {
            // The locking thread keeps the mutex in its list of held robust mutexes and walks that list
            // when it unlocks another one: the mapping must stay valid for the life of the process. The
            // peer learns of the end from the released word.
            MarkReleased();
            // With the pointer cleared, the munmap below is skipped.
            m_shared = nullptr;
        }
    }
    m_locked = false;
    if (m_shared) ::munmap(m_shared, sizeof(Shared));
    m_shared = nullptr;
    m_ended = false;
}

// Takes over fd and closes it whether or not the mapping works; the mapping stays valid without
// it.
bool PeerMutex::Map(int fd) {
    void* p = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return false;
    m_shared = static_cast<Shared*>(p);
    return true;
}

CreateResult PeerMutex::Create(const std::string& name) {
    Close();
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kMode);
    if (fd < 0) return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
    if (::ftruncate(fd, sizeof(Shared)) != 0 || !Map(fd)) {
        ::shm_unlink(name.c_str());
        return CreateResult::Failed;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    // Robust makes a later trylock answer EOWNERDEAD when the owner ended while holding the mutex;
    // without it, a dead owner would look alive to Probe for ever.
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    const bool ok = pthread_mutex_init(&m_shared->mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    new (&m_shared->released) std::atomic<uint32_t>(0);
    // The mutex must be held before Create reports success: a peer probing an unlocked one would
    // take it and report the end.
    if (!ok || pthread_mutex_lock(&m_shared->mutex) != 0) {
        ::shm_unlink(name.c_str());
        Close();
        return CreateResult::Failed;
    }
    m_locked = true;
    m_lockingThread = pthread_self();
    return CreateResult::Created;
}

bool PeerMutex::Open(const std::string& name) {
    Close();
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st {};
    if (!OwnedByUs(fd) || ::fstat(fd, &st) != 0 || size_t(st.st_size) < sizeof(Shared)) {
        ::close(fd);
        return false;
    }
    return Map(fd);
}

// The release store pairs with the acquire load in Probe. The mutex itself stays locked and
// mapped.
void PeerMutex::MarkReleased() {
    if (m_shared) m_shared->released.store(1, std::memory_order_release);
}

PeerMutex::PeerState PeerMutex::Probe() {
    if (!m_shared || m_ended) return PeerState::Ended;
    // Looked at before the mutex, because an owner that closed from another thread still holds it,
    // and trylock would report it alive.
    if (m_shared->released.load(std::memory_order_acquire) != 0) {
        m_ended = true;
        return PeerState::Ended;
    }
    const int rc = pthread_mutex_trylock(&m_shared->mutex);
    if (rc == EBUSY) return PeerState::Alive;
    // Taken (the owner unlocked it) or owner dead: either way the other side has ended. The mutex stays
    // with us; nobody waits for it any more.
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&m_shared->mutex);
    if (rc == 0 || rc == EOWNERDEAD) {
        // Remembered so that Close knows there is a lock to give back, and on which thread.
        m_locked = true;
        m_lockingThread = pthread_self();
    }
    // The end is final: later probes answer from this flag and do not touch the mutex again.
    m_ended = true;
    return PeerState::Ended;
}

}  // namespace tabrix
