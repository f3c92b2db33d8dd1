#include "common/ui/ui_services.h"

#include "common/services.h"

QrUiServices& QrUiServices::Process() {
    return QrServices::Default().Layer<QrUiServices>();
}
