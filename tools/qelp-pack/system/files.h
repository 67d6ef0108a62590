// The file system as qelp-pack uses it: paths are UTF-8 on every system.
// files_posix.cpp supplies it over POSIX calls, files_win32.cpp over the
// wide-character Win32 calls (drive letters, backslashes, identity by
// volume serial number and file index, which Wine gives where MinGW's
// stat() has inode 0 for every file). Both also supply FileSource's
// opening and reading (source.h) and take the reason of a failed call for
// SystemError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelp {

enum class FileKind { kFile, kFolder, kFifo, kPipe, kSocket, kDevice, kOther };

// What tells two paths to the same file apart from two equal files.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId& o) const { return volume == o.volume && index == o.index; }
  bool operator!=(const FileId& o) const { return !(*this == o); }
};

struct FileStatus {
  FileKind kind = FileKind::kOther;
  FileId id;
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970, UTC
};

// What `path` leads to, links followed; false when nothing can be found
// there (the reason for SystemError). Never opens a FIFO or a pipe for
// reading, so it never waits.
bool StatusOf(const std::string& path, FileStatus* status);
// "a folder", "a FIFO", "a device"...: what a path is that is no file.
std::string KindInWords(FileKind kind);
// Whether the current user may read the file.
bool Readable(const std::string& path);
// The names in a folder but "." and "..", unsorted; Failure when it
// cannot be read.
std::vector<std::string> FolderNames(const std::string& path);

// Moves `from` over `to` in one step; false on failure (the reason for
// SystemError).
bool ReplaceWith(const std::string& from, const std::string& to);
void RemoveFile(const std::string& path);

// Path text: '/' everywhere; on Windows '\\' too, and a drive ("C:") in
// front that is no part of the first name.
bool IsPathSeparator(char c);
size_t DriveLength(const std::string& path);
// `name` inside `folder`, in the separator the folder was written with.
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder qelp-pack's own program file lies in, with a separator at the
// end; empty when it cannot be found.
std::string ProgramFolder();
// `path` made absolute and free of "." and ".." (links resolved where the
// system has them); false when there is nothing at `path`.
bool FullPath(const std::string& path, std::string* full);
// The reason the last failed file or process call of this layer gave, in
// words ("No such file or directory").
std::string LastErrorText();

}  // namespace qelp
