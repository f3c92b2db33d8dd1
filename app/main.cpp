// Entry point of the application "Quarnel": answers --help and --version on standard output without
// starting the windows (so they work without a display, as in a terminal or a package check), ends with a
// clear message when no display can be opened, and otherwise lets the framework start the application
// object (app/ui/app.h).
#include <wx/app.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ui/app.h"
#include "common/sysservices.h"
#include "common/version_note.h"

wxIMPLEMENT_APP_NO_MAIN(CQrApp);

namespace {

constexpr const char* kUsage =
    "Usage: quarnel [DOCUMENT.qnl]\n"
    "Finds the rules in a table of records and lists the records that break them.\n"
    "Started without an argument, Quarnel opens a new document; given the path of a saved document\n"
    "(a path containing .qnl or .QNL), it opens that document. The program needs a graphical display.\n"
    "\n"
    "  --help       print this text and end\n"
    "  --version    print the version and end\n"
    "\n"
    "The same work without windows: quarnel-cli --help.\n";

int Print(const char* text) {
    std::fputs(text, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QrOpenClosedStandardStreams();
    // Only a sole option is read here: a document path is the application's to open.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return Print(kUsage);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Quarnel %s\n", QrBuildFileVersion());
        return Print("");
    }
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) {
        std::fputs("quarnel: no graphical display (DISPLAY is not set); for the work without windows "
                   "use quarnel-cli\n",
                   stderr);
        return 1;
    }
    QrLimitMallocArenas();  // before the framework or any analysis starts a thread
    return wxEntry(argc, argv);
}
