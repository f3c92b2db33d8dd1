#include "setup/ui/installer_windows.h"

#include "installer/product_install.h"

namespace installer_windows {

int RunInstallation(const InstallEnvironment& environment) {
    ScriptedProductUi ui;
    CQuarnelInstallManager manager(ui, environment);
    return manager.Install() ? 0 : 1;
}

}  // namespace installer_windows
