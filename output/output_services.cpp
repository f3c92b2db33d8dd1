/*
 * Looks up the output layer carried by the given services object.
 */
#include "output/output_services.h"

#include "common/services.h"

QrOutputServices& QrOutputServices::Of(const QrServices& services) {
    return services.Layer<QrOutputServices>();
}
