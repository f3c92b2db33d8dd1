// Tabrix, the table server: serves one connection of the main program (Access records and the Access
// export's output tables) and ends when the connection ends. Its only argument is the connection's base
// name; the exit code tells how it ended (see tabrix::TableServerExitCode).
#include "tableserver/ipcom_server.h"

int main(int argc, char** argv) {
    return tabrix::RunTableServer(argc, argv);
}
