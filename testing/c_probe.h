/* Shared by the plain C programs that load a native library alone, as an application without our C++ would. */
#ifndef INKVANE_TESTING_C_PROBE_H
#define INKVANE_TESTING_C_PROBE_H

#include <dlfcn.h>
#include <stdio.h>

/* Opens the library at path on its own (local symbols, everything bound now); NULL after printing why. */
static inline void* probe_open_library(char const* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        fprintf(stderr, "%s\n", dlerror());
    return library;
}

#endif
