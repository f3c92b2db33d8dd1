// Helpers of the table-server tests: starting clients against the real Tabrix program and looking at the
// names under /dev/shm. Test-thread only.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/message_sink.h"
#include "database/tabrix/tabrix_client.h"
#include "tests/support/test_support.h"

namespace tabrixtest {

// The shm and semaphore entries under /dev/shm whose names contain `part`.
std::vector<std::string> ShmNamesContaining(const std::string& part);

// Runs the server program with the arguments and answers its exit code.
int RunServerProgram(const std::vector<std::string>& arguments);

// The rows of a query on a SQLite file, each row's columns joined by "|" (NULL for a null).
std::vector<std::string> Query(const std::filesystem::path& file, const std::string& sql);
// The names of the file's tables, sorted.
std::vector<std::string> Tables(const std::filesystem::path& file);

// A client of the real server, started; null (with a test failure) when the start failed.
std::unique_ptr<COrvIPComClient> StartClient();

// The base name a client at this address starts with.
std::string FirstBaseName(const COrvIPComClient* client);

// Records message boxes instead of printing them.
class TabrixTest : public ::testing::Test {
protected:
    RecordingMessageSink m_sink;
    ScopedMessageSink m_scopedSink{m_sink};
};

}  // namespace tabrixtest
