/* Shared by the plain C programs that load a native library alone, as an application without our C++ would. */
#ifndef INKVANE_TESTING_C_PROBE_H
#define INKVANE_TESTING_C_PROBE_H

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Opens the library at path on its own (local symbols, everything bound now); NULL after printing why. */
static inline void* probe_open_library(char const* path)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        fprintf(stderr, "%s\n", dlerror());
    return library;
}

/* A generic function pointer for an export, NULL when missing. ISO C has no cast from the object pointer dlsym
 * returns to a function pointer; copying the bits is what POSIX permits. Cast the result to the export's type. */
typedef void (*probe_function)(void);
static inline probe_function probe_symbol(void* library, char const* name)
{
    void* address = dlsym(library, name);
    probe_function function;
    memcpy(&function, &address, sizeof function);
    return function;
}

/* The library that the program's first argument names, opened on its own. Ends the program when there is none:
 * status 2 when fewer than arguments words follow the program's name, 1 when the library does not open. */
static inline void* probe_open_argument(int argc, char** argv, int arguments)
{
    if (argc < arguments + 1)
        exit(2);
    void* library = probe_open_library(argv[1]);
    if (!library)
        exit(1);
    return library;
}

/* The export name of library, as probe_symbol gives it; ends the program with status 1, naming the export, when the
 * library lacks it. */
static inline probe_function probe_require(void* library, char const* name)
{
    probe_function function = probe_symbol(library, name);
    if (!function) {
        fprintf(stderr, "missing %s\n", name);
        exit(1);
    }
    return function;
}

/* Fails to compile unless the header declares function with exactly the C type the probe calls it through. */
#define PROBE_SAME_TYPE(function, type)                                                                                \
    _Static_assert(__builtin_types_compatible_p(__typeof__(&function), type), #function)

#endif
