/*
 * Fetches the database services as a typed layer of the given object.
 */
#include "database/database_services.h"

#include "common/services.h"

QrDatabaseServices& QrDatabaseServices::Of(const QrServices& services) {
    return services.Layer<QrDatabaseServices>();
}
