// Killing either side of a connection with SIGKILL at many moments: the other side notices, nothing hangs,
// and no name is left under /dev/shm once the next start has swept.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "database/tabrix/tabrix_ipc.h"
#include "tests/support/built_files.h"
#include "tests/tableserver/tabrix_support.h"

using namespace tabrixtest;

namespace {

// The process ids of this process's children.
std::vector<pid_t> Children() {
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid()) pids.push_back(pid_t(std::stol(name)));
    }
    return pids;
}

// Reaps every child within a few seconds; kills (and reports) those still running then.
bool ReapChildren() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid < 0) return true;  // no children left
        if (pid > 0) continue;
        if (std::chrono::steady_clock::now() >= deadline) {
            for (pid_t child : Children()) ::kill(child, SIGKILL);
            while (::waitpid(-1, &status, 0) > 0) {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

class TabrixKill : public TabrixTest {};

TEST_F(TabrixKill, KillingTheServerFailsTheClientsRequestAndLeavesNoNames) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    for (int round = 0; round < 20; ++round) {
        auto client = StartClient();
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->OpenSource(nwind.string(), "Order Details"));
        const std::string base = client->GetBaseName();
        std::atomic<bool> failed{false};
        std::thread reader([&] {
            // Reads on until a request fails; bounded so that a missed kill cannot hang the test.
            for (int i = 0; i < 2000000; ++i) {
                if (!client->ReadRecordAt(i % 2155)) {
                    failed = true;
                    return;
                }
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(150 * round));
        ::kill(client->GetServerPid(), SIGKILL);
        reader.join();
        EXPECT_TRUE(failed) << "round " << round;
        EXPECT_TRUE(client->HasServerEnded());
        EXPECT_EQ(client->GetServerVersion(), 0u);
        EXPECT_EQ(client->EndConnection(), -1);
        EXPECT_TRUE(ShmNamesContaining(base).empty()) << "round " << round;
    }
}

TEST_F(TabrixKill, KillingTheClientEndsTheServerAndTheNextStartSweepsItsNames) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // orphaned servers become our children
    std::vector<pid_t> clients;
    bool allReaped = true;
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            COrvIPComClient client;
            client.SetProgramPath(qrtest::BuiltFile("tabrix"));
            if (!client.Start() || !client.OpenSource(nwind.string(), "Shippers")) ::_exit(1);
            for (int i = 0; i < 2000000; ++i)
                if (!client.ReadRecordAt(i % 3)) ::_exit(2);
            ::_exit(0);
        }
        clients.push_back(child);
        // From the spawn and the handshake to reading.
        std::this_thread::sleep_for(std::chrono::microseconds(round < 10 ? 100 * round : 700 * round));
        ::kill(child, SIGKILL);
        allReaped = ReapChildren() && allReaped;  // the client, and its server once it has noticed
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(allReaped) << "a server did not end after its client was killed";

    // The next start sweeps what a kill inside the handshake left.
    auto client = StartClient();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->EndConnection(), 0);
    for (pid_t pid : clients)
        EXPECT_TRUE(ShmNamesContaining("Quarnel3_" + std::to_string(pid) + "_").empty()) << "client " << pid;
}

TEST_F(TabrixKill, KillingTheServerDuringTheStartFailsTheStartAndLeavesNoNames) {
    for (int round = 0; round < 15; ++round) {
        auto client = std::make_unique<COrvIPComClient>();
        client->SetProgramPath(qrtest::BuiltFile("tabrix"));
        const std::string base = FirstBaseName(client.get());
        std::atomic<bool> started{false};
        std::thread starter([&] { started = client->Start(); });
        // Kills the server as soon as it shows up, a little later each round.
        bool killed = false;
        for (int i = 0; i < 20000 && !killed; ++i) {
            for (pid_t child : Children()) {
                std::this_thread::sleep_for(std::chrono::microseconds(100 * round));
                killed = ::kill(child, SIGKILL) == 0;
            }
            if (!killed) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        starter.join();
        EXPECT_TRUE(killed) << "round " << round;
        if (started) {
            EXPECT_EQ(client->GetServerVersion(), 0u) << "round " << round;  // killed after the handshake
        }
        client->EndConnection();
        EXPECT_TRUE(ShmNamesContaining(base).empty()) << "round " << round;
    }
}
