// refuse-unnamed-files PROGRAM [ARGUMENT...]: runs the program where every
// attempt to create an unnamed file (O_TMPFILE) fails as on a file system
// without them, so the scripts can drive the writer's named fallback.

#include <unistd.h>

#include <cstdio>

#include "support/CreateFilter.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: refuse-unnamed-files PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    if (!testing_support::InstallCreateFilter({.refuseUnnamed = true})) {
        std::perror("refuse-unnamed-files: cannot install the filter");
        return 125;
    }
    ::execvp(argv[1], argv + 1);
    std::perror("refuse-unnamed-files: cannot run the program");
    return 127;
}
