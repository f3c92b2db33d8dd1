/*
 * Holds the process's one set of seams, made on first use.
 */
#include "common/ui/ui_services.h"


QrUiServices& QrUiServices::Process() {
    static QrUiServices seams;
    return seams;
}
