// Tabrix's program: the server end of one table-server connection (COrvIPCom with the named objects,
// COrvIPComDAOServer with the dispatcher) and the entry steps that connect it and serve requests until the
// client goes. RunTableServer is what main() runs; it answers the process's exit code
// (TableServerExitCode).
//
// Single-threaded: the server touches the block only between waking on a request and signalling the reply.
#pragma once

#include <map>
#include <string>

#include "database/tabrix/tabrix_ipc.h"
#include "database/tabrix/tabrix_protocol.h"
#include "tableserver/dao_server_obj.h"

namespace tabrix {

// The regional separators for number texts: the "intl" values sThousand and sDecimal of the program's
// settings file ($XDG_CONFIG_HOME/Orvane/Quarnel.conf), else those of the user's locale, else "," and ".".
struct ServerIntl {
    std::string thousand = ",";
    std::string decimal = ".";
};
ServerIntl ReadServerIntl();

// The shared-memory endpoint: the block and the four named objects of one connection.
class COrvIPCom {
public:
    virtual ~COrvIPCom() = default;

protected:
    SharedBlock m_block;
    NamedEvent m_request;     // base + "_Send"
    NamedEvent m_reply;       // base + "_Recieve"
    PeerMutex m_clientMutex;  // base + "_ApplMutex"
    PeerMutex m_serverMutex;  // base + "_ServerMutex"
};

class COrvIPComServer : public COrvIPCom {
public:
    // Reads the request from the block and writes the reply; true when the reply is to be signalled.
    virtual bool HandleRequest() = 0;
};

class COrvIPComDAOServer : public COrvIPComServer {
public:
    explicit COrvIPComDAOServer(const ServerIntl& intl);
    ~COrvIPComDAOServer() override;

    // Entry steps 4 to 7: opens the block and the objects, creates the server mutex and sets the ready
    // signal. Answers 0, or the exit code of the failed step.
    int Connect(const std::string& base);
    // Serves requests until the client goes; answers the exit code.
    int Serve();
    // Commits and closes the output database as the server ends: false (told on standard error) when that
    // failed.
    bool CloseOutput();

    bool HandleRequest() override;

private:
    Block View() const { return Block(m_block.data(), kBlockSize); }
    bool Dispatch(uint32_t code);
    bool Read(uint32_t code);

    std::string m_serverMutexName;
    COrvDaoServerObj m_server;
    // Field texts sent ahead of the next record by slot (SendOutputText).
    std::map<uint32_t, std::string> m_sentTexts;
    static constexpr uint32_t kMaxOutputFields = 64;
};

// The whole program: exit code 1 without a base name, else connect and serve.
int RunTableServer(int argc, char** argv);

}  // namespace tabrix
