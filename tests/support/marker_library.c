/* A shared library that writes the file named by QR_MARKER_FILE as soon as it is loaded. The tests give it
   wherever a connect string could make a driver or the driver manager load a library, and check that the
   file never appears. It also carries the entry point SQLite looks for in an extension. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void WriteMarker(void) {
    const char* path = getenv("QR_MARKER_FILE");
    if (!path || !*path) return;
    FILE* file = fopen(path, "w");
    if (!file) return;
    fputs("loaded\n", file);
    fclose(file);
}

int sqlite3_extension_init(void* db, char** error, const void* api) {
    (void)db;
    (void)error;
    (void)api;
    return 0;
}
