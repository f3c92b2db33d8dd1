// The core environment: every way the code reaches past the analysis to the user, the desktop and the
// system that common/ offers every layer. Message boxes, the interface thread's queue, the progress window,
// the wait cursor, the profile, files, temporary folders, processes, the string table's failures and the
// private heaps' allocations.
//
// A services object is handed down, the way a storage library's environment object is: a document is
// given one when it is made (document/doc.h) and its analysis context hands it to the readers it makes
// (input/reader_factory.h) and to the run (engine/algorythm.h), so two documents may work with different
// services. The services of the folders above common/ travel with it as parts the folder owns and names:
// the readers and the text reader's questions (input/input_services.h), the logins, prompts and the Access
// server (database/database_services.h), the run's containers (engine/run_services.h), printing and the
// export choices (output/output_services.h). The windows' seams are a part of the process's services
// (common/ui/ui_services.h). common/ names none of those types.
//
// The composition roots make services objects: the application fills the process's own, Default(), with
// the window program's services at start-up and gives it to its documents; the driver has one of its own;
// tests give a context or document an object of their own. Default() is the fallback of the core slots
// below, which common/ reads; code above common/ reads the services of the document or context at hand. A
// slot left empty means the headless or system default of the module that reads it (standard error for
// boxes, the system's files and folders, no wait cursor...); tests put a fake in one slot for one scope
// with QrServiceScope.
//
// Threading: a slot may be read from any thread, and a part asked for from any thread. Fill a slot before
// the workers that read it start and leave it unchanged while they run; the services put in a slot must
// outlive their time in it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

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

class QrServices {
public:
    QrServices() = default;
    ~QrServices();
    QrServices(const QrServices&) = delete;
    QrServices& operator=(const QrServices&) = delete;

    // The process's services.
    static QrServices& Default();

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

    // The part of type `Part` these services carry: the services of a folder above common/, made empty the
    // first time it is asked for and kept as long as these services. Each part's folder reaches it through
    // the part's own Of(), so that one unit of that folder names the type here.
    template <class Part>
    Part& Layer() const {
        return *static_cast<Part*>(FindOrMake(&kPartKey<Part>, &MakePart<Part>, &DestroyPart<Part>));
    }

private:
    template <class Part>
    static inline const char kPartKey = 0;
    template <class Part>
    static void* MakePart() {
        return new Part();
    }
    template <class Part>
    static void DestroyPart(void* part) {
        delete static_cast<Part*>(part);
    }

    struct PartEntry {
        const void* key;
        void* part;
        void (*destroy)(void*);
    };
    void* FindOrMake(const void* key, void* (*make)(), void (*destroy)(void*)) const;

    mutable std::mutex m_partsMutex;
    mutable std::vector<PartEntry> m_parts;
};
