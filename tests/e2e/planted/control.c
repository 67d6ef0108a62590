/* The careless way to load libraries: LoadLibraryA with a bare name and the
   default search order, which looks in the program's own folder first.
   Loads every name given on the command line and exits with the number it
   could load. Run beside planted DLLs it proves that planting can be seen. */
#include <windows.h>

int main(int argc, char** argv) {
  int loaded = 0;
  for (int i = 1; i < argc; ++i)
    if (LoadLibraryA(argv[i])) ++loaded;
  return loaded;
}
