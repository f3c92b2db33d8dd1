// The services a document is handed: the parts of the folders above common/, each owned and named by its
// folder and reached through the part's own Of(): the readers and the text reader's questions
// (input/input_services.h), the logins, prompts and the Access server (database/database_services.h), the
// run's containers (engine/run_services.h), printing and the export choices (output/output_services.h).
// common/ names none of those types.
//
// A services object is handed down, the way a storage library's options carry its environment: a document
// is given one when it is made (document/doc.h) and its analysis context hands it to the readers it makes
// (input/reader_factory.h), to its related-table lists and to the run (engine/algorythm.h), so two documents
// may work with different services. The composition roots make them: the application one for its documents
// (CQrApp::Services, app/ui/app.h), the driver one of its own, tests theirs. There is no process-wide
// services object: what the whole process shares is its environment (common/environment.h), and the
// windows' seams (common/ui/ui_services.h). A slot of a part left empty means the headless default of the
// module that reads it.
//
// Threading: a part may be asked for from any thread, and its slots read from any thread. Fill a slot before
// the workers that read it start and leave it unchanged while they run; the services put in a slot must
// outlive their time in it.
#pragma once

#include <mutex>
#include <vector>

#include "common/service_slot.h"

class QrServices {
public:
    QrServices() = default;
    ~QrServices();
    QrServices(const QrServices&) = delete;
    QrServices& operator=(const QrServices&) = delete;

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
