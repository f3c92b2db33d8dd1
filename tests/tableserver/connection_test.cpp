// Starting, serving and ending connections with the real Tabrix program: exit codes, the version, name
// clashes, servers that end early, and nothing left under /dev/shm.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/built_files.h"
#include "tests/tableserver/tabrix_support.h"

using namespace tabrixtest;

TEST(TabrixProgram, ExitCodesOfAFailedStart) {
    EXPECT_EQ(RunServerProgram({}), 1);
    EXPECT_EQ(RunServerProgram({"Quarnel3_1_1d_"}), 2);
    EXPECT_TRUE(ShmNamesContaining("Quarnel3_1_1d_").empty());
}

class TabrixConnection : public TabrixTest {};

TEST_F(TabrixConnection, StartAnswersTheVersionAndTheEndLeavesNothingBehind) {
    auto client = StartClient();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->GetBaseName(), FirstBaseName(client.get()));
    EXPECT_EQ(client->GetServerVersion(), tabrix::TABLE_SERVER_VERSION);
    // Every name is unlinked once both sides hold the objects.
    const std::string base = client->GetBaseName();
    EXPECT_TRUE(ShmNamesContaining(base).empty());
    // A second server with the same base name finds nothing to open.
    EXPECT_EQ(RunServerProgram({base}), 2);
    EXPECT_EQ(client->GetServerVersion(), tabrix::TABLE_SERVER_VERSION);
    EXPECT_EQ(client->EndConnection(), 0);
    EXPECT_TRUE(ShmNamesContaining(base).empty());
    EXPECT_TRUE(m_sink.Boxes().empty());
}

TEST_F(TabrixConnection, ANameClashMakesTheBaseGrowAndIsCleanedUp) {
    auto client = std::make_unique<COrvIPComClient>();
    client->SetProgramPath(qrtest::BuiltFile("tabrix"));
    const std::string first = FirstBaseName(client.get());
    const std::string stale = "/" + first;
    const int fd = ::shm_open(stale.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const bool started = client->Start();
    const std::string base = client->GetBaseName();
    const std::vector<std::string> left = ShmNamesContaining(first.substr(0, first.size() - 1));
    ::shm_unlink(stale.c_str());
    ASSERT_TRUE(started);
    EXPECT_EQ(base, first + "_");
    EXPECT_EQ(client->GetServerVersion(), tabrix::TABLE_SERVER_VERSION);
    // Only the test's own object is left: the first attempt's mutex and semaphores were unlinked.
    EXPECT_EQ(left, std::vector<std::string>{first});
    EXPECT_EQ(client->EndConnection(), 0);
}

TEST_F(TabrixConnection, AServerThatEndsOrIsMissingFailsTheStartAtOnce) {
    for (const char* program : {"/bin/false", "/nonexistent/Tabrix"}) {
        m_sink.Clear();
        COrvIPComClient client;
        client.SetProgramPath(program);
        EXPECT_FALSE(client.Start()) << program;
        const auto boxes = m_sink.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << program;
        EXPECT_EQ(boxes[0].text, COrvIPComClient::CannotOpenText(program));
        EXPECT_TRUE(ShmNamesContaining(client.GetBaseName()).empty()) << program;
    }
}

TEST_F(TabrixConnection, CodesThatAreNoCommandsEndTheServerWithCode4) {
    for (uint32_t code : {4u, 23u, 0u}) {  // 23: the first code after the last command
        auto client = StartClient();
        ASSERT_TRUE(client);
        EXPECT_FALSE(client->SendRawCode(code)) << code;
        EXPECT_TRUE(client->HasServerEnded());
        // After the end every request fails at once.
        EXPECT_EQ(client->GetServerVersion(), 0u);
        EXPECT_FALSE(client->IsEndOfRecords());
        EXPECT_EQ(client->EndConnection(), 4) << code;
    }
}

TEST_F(TabrixConnection, NothingOpenAnswersWithoutFailing) {
    auto client = StartClient();
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->IsEndOfRecords());    // nothing open counts as the end
    EXPECT_FALSE(client->ReadFirstRecord());  // answered, but no values text to read
    EXPECT_TRUE(client->CloseSource());
    EXPECT_FALSE(client->OpenOutputTable(18));  // refused without a request
    EXPECT_TRUE(client->OpenOutputTable(5));    // nothing prepared: success with field count 0
    EXPECT_EQ(client->GetFieldCount(), 0);
    EXPECT_TRUE(client->CreateQuery("Q", ""));
    EXPECT_EQ(client->EndConnection(), 0);
}

// A program that answers another version: the test plays the server's part on a thread while a stand-in
// process keeps running.
TEST_F(TabrixConnection, AServerOfAnotherVersionIsRefused) {
    const qrtest::ScratchDir dir;
    const std::filesystem::path program = dir / "Tabrix";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nexec sleep 300\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    auto client = std::make_unique<COrvIPComClient>();
    client->SetProgramPath(program.string());
    const std::string base = FirstBaseName(client.get());
    // The waits are sized for a loaded machine (the client and its stand-in may take many seconds to come
    // up under the sanitizers on two busy cores); the stand-in outlives them and is killed at the end.
    std::thread fakeServer([&] {
        tabrix::SharedBlock block;
        tabrix::NamedEvent request, reply;
        tabrix::PeerMutex clientMutex, serverMutex;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!block.Open(tabrix::BlockName(base)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!block.data() || !request.Open(tabrix::SendEventName(base)) ||
            !reply.Open(tabrix::ReplyEventName(base)) ||
            serverMutex.Create(tabrix::ServerMutexName(base)) != tabrix::CreateResult::Created)
            return;
        reply.Set();
        if (request.Wait(120000) != tabrix::NamedEvent::WaitResult::Signalled) return;
        tabrix::SetWord(tabrix::Block(block.data(), tabrix::kBlockSize), 0, 3670);
        reply.Set();
    });
    EXPECT_FALSE(client->Start());
    fakeServer.join();
    const auto boxes = m_sink.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, COrvIPComClient::WrongVersionText(client->ProgramPath()));
    client->EndConnection();  // the stand-in does not end by itself: it is killed
    EXPECT_TRUE(ShmNamesContaining(base).empty());
}

// The export ends its client on a worker while the reader's client, started earlier on the same thread,
// lives on: both servers must end normally and the thread must still end its own client.
TEST_F(TabrixConnection, AClientEndedOnAnotherThreadEndsItsServerNormally) {
    auto reader = StartClient();
    ASSERT_TRUE(reader);
    auto exporter = StartClient();
    ASSERT_TRUE(exporter);
    int exitCode = -2;
    std::thread worker([&] {
        EXPECT_EQ(exporter->GetServerVersion(), tabrix::TABLE_SERVER_VERSION);
        exitCode = exporter->EndConnection();
        exporter.reset();
    });
    worker.join();
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(reader->GetServerVersion(), tabrix::TABLE_SERVER_VERSION);
    EXPECT_EQ(reader->EndConnection(), 0);
}
