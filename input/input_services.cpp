/*
 * Fetches the input layer's slots out of a document's services object.
 */
#include "input/input_services.h"

#include "common/services.h"

QrInputServices& QrInputServices::Of(const QrServices& services) {
    return services.Layer<QrInputServices>();
}
