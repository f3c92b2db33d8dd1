#include "common/services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/sysservices.h"

namespace {

using Chooser = std::function<std::string()>;

// Scopes put a service in for their life and give the one before back, however deeply they nest: a test's
// fake never outlives the test, and the application's service comes back after it.
TEST(Services, NestedScopesGiveEachPreviousServiceBack) {
    QrEnvironment& services = QrEnvironment::Process();
    CMemoryProfile application, outer, inner;
    QrServiceScope<Profile> start(services.profile, &application);
    {
        QrServiceScope<Profile> first(services.profile, &outer);
        EXPECT_EQ(&QrProfile(), &outer);
        {
            QrServiceScope<Profile> second(services.profile, &inner);
            EXPECT_EQ(&QrProfile(), &inner);
        }
        EXPECT_EQ(&QrProfile(), &outer);
    }
    EXPECT_EQ(&QrProfile(), &application);
}

// The process's environment is not a document's: the services a document is handed carry none of its slots,
// so that a fake is never put where nothing reads it.
template <class S>
concept CarriesAnEnvironmentSlot =
    requires(S& s) { s.messages; } || requires(S& s) { s.pump; } || requires(S& s) { s.progress; } ||
    requires(S& s) { s.waitCursor; } || requires(S& s) { s.profile; } || requires(S& s) { s.tempFolders; } ||
    requires(S& s) { s.fileIo; } || requires(S& s) { s.processes; } || requires(S& s) { s.stringFailure; } ||
    requires(S& s) { s.allocationCheck; } || requires(S& s) { s.mappedFileLimit; };

TEST(Services, ADocumentsServicesCarryNoSlotOfTheProcesssEnvironment) {
    EXPECT_FALSE(CarriesAnEnvironmentSlot<QrServices>);
}

// A fake put in the process's environment answers the boxes of every layer, and no other copy of it exists
// to put one in.
TEST(Services, AFakeInTheEnvironmentAnswersTheBoxes) {
    RecordingMessageSink fake;
    QrServiceScope<MessageSink> scope(QrEnvironment::Process().messages, &fake);
    QrMessageBox("x", MB_OK);
    ASSERT_EQ(fake.Boxes().size(), 1u);
    EXPECT_EQ(fake.Boxes()[0].text, "x");
    EXPECT_TRUE(CarriesAnEnvironmentSlot<QrEnvironment>);
    EXPECT_FALSE(std::is_copy_constructible_v<QrEnvironment>);
    EXPECT_FALSE(std::is_default_constructible_v<QrEnvironment>);
}

// An empty slot is the module's own default; the fallback objects are the same on every call.
TEST(Services, AnEmptySlotIsTheSystemDefault) {
    QrEnvironment& services = QrEnvironment::Process();
    QrServiceScope<Profile> noProfile(services.profile, nullptr);
    QrServiceScope<ProcessSpawner> noSpawner(services.processes, nullptr);
    QrServiceScope<MessageSink> noSink(services.messages, nullptr);
    EXPECT_EQ(&QrProfile(), &QrProfile());
    EXPECT_NE(dynamic_cast<CPosixSpawner*>(&QrSpawner()), nullptr);
    EXPECT_NE(dynamic_cast<StderrMessageSink*>(&GetMessageSink()), nullptr);
}

// A service given by value is kept by its scope; an empty function counts as no service.
TEST(Services, FunctionSlotsHoldTheirValueForTheScopeAndIgnoreAnEmptyFunction) {
    QrServiceSlot<const Chooser> slot;
    EXPECT_EQ(QrServiceFunction(slot), nullptr);
    {
        QrServiceValueScope<Chooser> chooser(slot, [] { return std::string("DSN=kept"); });
        ASSERT_NE(QrServiceFunction(slot), nullptr);
        EXPECT_EQ((*QrServiceFunction(slot))(), "DSN=kept");
        QrServiceValueScope<Chooser> empty(slot, Chooser());
        EXPECT_EQ(QrServiceFunction(slot), nullptr);
    }
    EXPECT_EQ(slot.Get(), nullptr);
}

// The services of a higher folder travel with a services object: made on first use, the same part on every
// later call from any thread, one per services object, and gone with the object that carries it.
struct CountedPart {
    CountedPart() { ++made; }
    ~CountedPart() { ++destroyed; }
    QrServiceSlot<Profile> profile;
    static inline int made = 0;
    static inline int destroyed = 0;
};

TEST(Services, APartIsMadeOncePerServicesObjectAndGoesWithIt) {
    CountedPart::made = CountedPart::destroyed = 0;
    CMemoryProfile profile;
    {
        QrServices first, second;
        std::vector<std::thread> threads;
        std::vector<CountedPart*> seen(8);
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] { seen[i] = &first.Layer<CountedPart>(); });
        for (std::thread& thread : threads) thread.join();
        for (CountedPart* part : seen) EXPECT_EQ(part, seen[0]);
        EXPECT_EQ(CountedPart::made, 1);
        first.Layer<CountedPart>().profile.Set(&profile);
        EXPECT_NE(&second.Layer<CountedPart>(), &first.Layer<CountedPart>());
        EXPECT_EQ(second.Layer<CountedPart>().profile.Get(), nullptr);
        EXPECT_EQ(first.Layer<CountedPart>().profile.Get(), &profile);
        EXPECT_EQ(CountedPart::made, 2);
    }
    EXPECT_EQ(CountedPart::destroyed, 2);
}

}  // namespace
