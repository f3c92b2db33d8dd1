#include "common/services.h"

QrServices& QrServices::Default() {
    static QrServices services;
    return services;
}
