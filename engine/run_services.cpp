/*
 * Looks up the run's layer in the given services object.
 */
#include "engine/run_services.h"

#include "common/services.h"

QrRunServices& QrRunServices::Of(const QrServices& services) {
    return services.Layer<QrRunServices>();
}
