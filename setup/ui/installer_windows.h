// The installer's windows over wx: the background window with its caption and gradient, the welcome,
// target-folder and program-folder pages, the copy dialog with its bars and time left, and the message
// boxes, behind ProductInstallerUi. Used by the installer's one thread.
#pragma once

#include "installer/install_platform.h"

namespace installer_windows {

// Shows the background window, runs the installation with the windows and closes it; the exit status.
int RunInstallation(const InstallEnvironment& environment);

}  // namespace installer_windows
