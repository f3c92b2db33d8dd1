#include "common/services.h"

#include <gtest/gtest.h>

#include "common/message_sink.h"
#include "common/profile.h"
#include "common/sysservices.h"

namespace {

// Scopes put a service in for their life and give the one before back, however deeply they nest: a test's
// fake never outlives the test, and the application's service comes back after it.
TEST(Services, NestedScopesGiveEachPreviousServiceBack) {
    QrServices& services = QrServices::Default();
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

// An empty slot is the module's own default; the fallback objects are the same on every call.
TEST(Services, AnEmptySlotIsTheSystemDefault) {
    QrServices& services = QrServices::Default();
    QrServiceScope<Profile> noProfile(services.profile, nullptr);
    QrServiceScope<ProcessSpawner> noSpawner(services.processes, nullptr);
    QrServiceScope<MessageSink> noSink(services.messages, nullptr);
    EXPECT_EQ(&QrProfile(), &QrProfile());
    EXPECT_NE(dynamic_cast<CPosixSpawner*>(&QrSpawner()), nullptr);
    EXPECT_NE(dynamic_cast<StderrMessageSink*>(&GetMessageSink()), nullptr);
}

// A service given by value is kept by its scope; an empty function counts as no service.
TEST(Services, FunctionSlotsHoldTheirValueForTheScopeAndIgnoreAnEmptyFunction) {
    QrServiceSlot<const QrOdbcSourceChooser> slot;
    EXPECT_EQ(QrServiceFunction(slot), nullptr);
    {
        QrServiceValueScope<QrOdbcSourceChooser> chooser(slot, [] { return std::string("DSN=kept"); });
        ASSERT_NE(QrServiceFunction(slot), nullptr);
        EXPECT_EQ((*QrServiceFunction(slot))(), "DSN=kept");
        QrServiceValueScope<QrOdbcSourceChooser> empty(slot, QrOdbcSourceChooser());
        EXPECT_EQ(QrServiceFunction(slot), nullptr);
    }
    EXPECT_EQ(slot.Get(), nullptr);
}

}  // namespace
