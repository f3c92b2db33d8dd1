/*
 * Builds the one shared environment on the first Process() call.
 */
#include "common/environment.h"

QrEnvironment& QrEnvironment::Process() {
    static QrEnvironment environment;
    return environment;
}
