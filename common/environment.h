// The process's environment: every way the code reaches past the analysis to the user, the desktop and the
// system that common/ offers every layer. Message boxes, the interface thread's queue, the progress windows,
// the wait cursor, the profile, files, temporary folders, processes, the string table's failures, the
// private heaps' allocations and the mapped-file limit.
//
// There is one, the process's (Process()), and it is global on purpose: the functions that read it
// (QrMessageBox, CWin32File, QrProfile, the private heaps...) are called from every layer and thread, mostly
// where no document is at hand, and what they reach (the screen, the desktop, the process's files and
// children) belongs to the process, not to one document. Each slot is read at one place in common/, the
// module named beside it. The application fills it at start-up (app/ui/app.cpp); the driver leaves it
// empty; tests put a fake in one slot for one scope with QrServiceScope. A slot left empty means the
// headless or system default of the module that reads it (standard error for boxes, the system's files and
// folders, no wait cursor...). What a document is handed is its services (common/services.h): the parts of
// the folders above common/.
//
// Threading: a slot may be read from any thread. Fill a slot before the workers that read it start and leave
// it unchanged while they run; the services put in a slot must outlive their time in it.
#pragma once

#include <atomic>
#include <cstddef>

#include "common/service_slot.h"
#include "common/string_failure.h"

class MessageSink;
class MessagePump;
class ProgressWindowHost;
class Profile;
class TempFolderProvider;
class FileIoHooks;
class ProcessSpawner;
class QrWaitCursorUi;

// Decides whether one allocation of a private heap may go ahead (false: it fails as the system's would).
using QrAllocationCheck = bool (*)(size_t bytes);

class QrEnvironment {
public:
    // The process's environment.
    static QrEnvironment& Process();

    QrEnvironment(const QrEnvironment&) = delete;
    QrEnvironment& operator=(const QrEnvironment&) = delete;

    QrServiceSlot<MessageSink> messages;            // boxes and beeps (common/message_sink.h)
    QrServiceSlot<MessagePump> pump;                // the interface thread's queue (common/message_pump.h)
    QrServiceSlot<ProgressWindowHost> progress;     // progress windows (common/progress.h)
    QrServiceSlot<QrWaitCursorUi> waitCursor;       // common/wait_cursor.h
    QrServiceSlot<Profile> profile;                 // the settings store (common/profile.h)
    QrServiceSlot<TempFolderProvider> tempFolders;  // common/memmapbuffer.h
    QrServiceSlot<FileIoHooks> fileIo;              // reads and writes of CWin32File (common/win32file.h)
    QrServiceSlot<ProcessSpawner> processes;        // started programs (common/sysservices.h)
    QrServiceSlot<const QrStringFailureHandler> stringFailure;  // common/stringtable.h
    std::atomic<QrAllocationCheck> allocationCheck{nullptr};  // common/privateheap.h
    // The most mapped buffers that keep their file open at once (0: the system's limit allows);
    // common/memmapbuffer.h
    std::atomic<size_t> mappedFileLimit{0};

private:
    QrEnvironment() = default;
};
