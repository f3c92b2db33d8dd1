#pragma once
// A GTK or GObject function looked up at run time in the libraries wxWidgets has loaded, so that the file
// using it needs no toolkit headers; null where the toolkit has no such function.
#include <dlfcn.h>

template <typename Function>
Function QrToolkitEntry(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}
