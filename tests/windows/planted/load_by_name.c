/* The mistake the planted-DLL check guards against, on purpose: loads the DLL named on its
   command line by bare name, with the system's default search (which includes the working
   folder and PATH). The check runs it first, to show that a planted DLL it finds this way
   is caught. */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    return LoadLibraryW(argv[1]) ? 0 : 1;
}
