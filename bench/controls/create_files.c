/* The floor under an extractor's cost per file: makes the files named in
   LISTFILE below TARGET, and their folders, with CreateDirectoryA,
   CreateFileA, WriteFile and CloseHandle and nothing else. With "rename"
   each file is written under a temporary name of its own in its folder and
   then takes its real name with MoveFileExA (MOVEFILE_REPLACE_EXISTING), as
   an extractor that never leaves a damaged file under a real name must.
   With "handle" the temporary file takes its real name through its own
   open handle (SetFileInformationByHandle, Vista and later) before it is
   closed: what that rename would cost instead of MoveFileExA's own open,
   rename and close.

   LISTFILE holds one name a line, relative, "/" between folders, in the
   order to make them. Each file gets 100 bytes: its name as listed (its
   first 99 bytes when longer), dots up to the 99th byte and a line feed (bench/bench_support.py, entry_data,
   makes the same bytes for the packages). A folder is made when a file's
   folder differs from the one before it, so each is made once for a list in
   name order.

   Prints the microseconds the loop took: the list is read before the clock
   starts, and Wine's start-up is not counted.

   Usage: bench-files plain|rename|handle LISTFILE TARGET */
#define _WIN32_WINNT 0x0600 /* SetFileInformationByHandle */
#include <windows.h>
#include <stdio.h>
#include <string.h>

enum { kEntrySize = 100, kPathSize = MAX_PATH };

static void Fail(const char* what, const char* path) {
  fprintf(stderr, "bench-files: %s %s failed (error %lu)\n", what, path, (unsigned long)GetLastError());
  ExitProcess(1);
}

/* The whole list, NUL-terminated, lines ending in "\n" or "\r\n". */
static char* ReadList(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) Fail("opening", path);
  DWORD size = GetFileSize(file, NULL);
  char* text = HeapAlloc(GetProcessHeap(), 0, size + 1);
  DWORD got = 0;
  if (!text || !ReadFile(file, text, size, &got, NULL) || got != size) Fail("reading", path);
  CloseHandle(file);
  text[size] = 0;
  return text;
}

/* Makes the folders of `path` below the target (whose length is `root`),
   from the outermost; one that exists already is fine. */
static void MakeFolders(char* path, size_t root) {
  for (char* at = path + root + 1; *at; ++at) {
    if (*at != '\\') continue;
    *at = 0;
    if (!CreateDirectoryA(path, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) Fail("CreateDirectoryA", path);
    *at = '\\';
  }
}

static void WriteWhole(const char* path, DWORD disposition, const char* data) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, disposition, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) Fail("CreateFileA", path);
  DWORD written = 0;
  if (!WriteFile(file, data, kEntrySize, &written, NULL) || written != kEntrySize) Fail("WriteFile", path);
  if (!CloseHandle(file)) Fail("CloseHandle", path);
}

/* Writes the temporary file and renames it through its handle, replacing
   a file of that name, then closes it. */
static void WriteRenamingByHandle(const char* temporary, const char* path, const char* data) {
  HANDLE file = CreateFileA(temporary, GENERIC_WRITE | DELETE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) Fail("CreateFileA", temporary);
  DWORD written = 0;
  if (!WriteFile(file, data, kEntrySize, &written, NULL) || written != kEntrySize) Fail("WriteFile", temporary);
  static union {
    FILE_RENAME_INFO info;
    char room[sizeof(FILE_RENAME_INFO) + kPathSize * sizeof(WCHAR)];
  } rename;
  rename.info.ReplaceIfExists = TRUE;
  rename.info.RootDirectory = NULL;
  int characters = MultiByteToWideChar(CP_ACP, 0, path, -1, rename.info.FileName, kPathSize);
  if (characters == 0) Fail("MultiByteToWideChar", path);
  rename.info.FileNameLength = (DWORD)(characters - 1) * sizeof(WCHAR);
  if (!SetFileInformationByHandle(file, FileRenameInfo, &rename.info, sizeof rename)) Fail("SetFileInformationByHandle", path);
  if (!CloseHandle(file)) Fail("CloseHandle", path);
}

/* The temporary name: "~bench" and the file's number in the file's own folder. */
static void TemporaryName(char* temporary, const char* path, unsigned long number) {
  const char* slash = strrchr(path, '\\');
  size_t folder = (size_t)(slash - path) + 1;
  memcpy(temporary, path, folder);
  snprintf(temporary + folder, kPathSize - folder, "~bench%lu.tmp", number);
}

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[1], "plain") != 0 && strcmp(argv[1], "rename") != 0 && strcmp(argv[1], "handle") != 0)) {
    fprintf(stderr, "usage: bench-files plain|rename|handle LISTFILE TARGET\n");
    return 2;
  }
  const int renaming = strcmp(argv[1], "rename") == 0;
  const int byHandle = strcmp(argv[1], "handle") == 0;
  char* list = ReadList(argv[2]);
  const size_t root = strlen(argv[3]);
  char path[kPathSize], temporary[kPathSize], folder[kPathSize] = "", data[kEntrySize];
  unsigned long files = 0;

  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  for (char* line = list; *line;) {
    char* next = line + strcspn(line, "\r\n");
    size_t length = (size_t)(next - line);
    next += strspn(next, "\r\n");
    if (length == 0 || root + 1 + length >= kPathSize) Fail("a name of this length:", line);
    memset(data, '.', kEntrySize - 1);
    memcpy(data, line, length < kEntrySize - 1 ? length : kEntrySize - 1);
    data[kEntrySize - 1] = '\n';

    memcpy(path, argv[3], root);
    path[root] = '\\';
    for (size_t i = 0; i < length; ++i) path[root + 1 + i] = line[i] == '/' ? '\\' : line[i];
    path[root + 1 + length] = 0;
    const char* slash = strrchr(path, '\\');
    size_t folderLength = (size_t)(slash - path);
    if (strncmp(folder, path, folderLength) != 0 || folder[folderLength] != 0) {
      MakeFolders(path, root);
      memcpy(folder, path, folderLength);
      folder[folderLength] = 0;
    }

    if (byHandle) {
      TemporaryName(temporary, path, files);
      WriteRenamingByHandle(temporary, path, data);
    } else if (renaming) {
      TemporaryName(temporary, path, files);
      WriteWhole(temporary, CREATE_NEW, data);
      if (!MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING)) Fail("MoveFileExA", path);
    } else {
      WriteWhole(path, CREATE_ALWAYS, data);
    }
    ++files;
    line = next;
  }
  QueryPerformanceCounter(&end);

  double micro = (double)(end.QuadPart - start.QuadPart) * 1e6 / (double)frequency.QuadPart;
  printf("files=%lu us=%lu\n", files, (unsigned long)micro);
  return 0;
}
