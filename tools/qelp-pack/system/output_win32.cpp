// OutputFile's system half on Windows: a temporary file beside OUT,
// created exclusively, flushed to the disk and moved over OUT in one step
// (MoveFileExW with write-through); removed on every way out, Ctrl-C,
// Ctrl-Break and the console window closed included.
#include "output.h"
#include "source.h"
#include "system/files.h"
#include "system/process.h"
#include "system/wide.h"

namespace qelp {
namespace {

// What the console handler removes: the temporary file and the signer's
// scratch file. The handler runs on a thread of its own while the main
// thread may still write, so the file is open for deletion by others:
// deleted, it goes when the process ends and its handle closes.
wchar_t g_tempPaths[2][32768];

BOOL WINAPI RemoveTempOnInterrupt(DWORD) {
  for (const wchar_t* path : g_tempPaths) {
    if (path[0] != L'\0') DeleteFileW(path);
  }
  return FALSE;  // and let the default handler end the process
}

void Guard(int slot, const std::string& path) {
  const std::wstring wide = Wide(path);
  const size_t n = std::min(wide.size(), std::size(g_tempPaths[slot]) - 1);
  wide.copy(g_tempPaths[slot], n);
  g_tempPaths[slot][n] = L'\0';
  static const bool installed = SetConsoleCtrlHandler(RemoveTempOnInterrupt, TRUE) != 0;
  (void)installed;
}

void ReleaseGuard() { g_tempPaths[0][0] = g_tempPaths[1][0] = L'\0'; }

HANDLE Handle_(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

std::string RandomSuffix() {
  uint8_t bytes[4];
  SecureRandom(bytes, sizeof bytes);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) out += {kHex[b >> 4], kHex[b & 15]};
  return out;
}

// A new file of a free name beside `path`, created exclusively.
HANDLE CreateBeside(const std::string& path, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = path + ".tmp-" + RandomSuffix();
    const HANDLE h = CreateFileW(Wide(*name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

OutputFile::OutputFile(const std::string& path, bool) : path_(path) {
  const HANDLE h = CreateBeside(path, &tempPath_);
  if (h == INVALID_HANDLE_VALUE) throw Failure(SystemError(path, "cannot create a temporary file beside it"));
  file_ = reinterpret_cast<intptr_t>(h);
  Guard(0, tempPath_);
}

OutputFile::~OutputFile() {
  if (file_ != -1) CloseHandle(Handle_(file_));
  if (!committed_) RemoveFile(tempPath_);
  if (!scratchPath_.empty()) RemoveFile(scratchPath_);
  ReleaseGuard();
}

void OutputFile::WriteOut(uint64_t offset, const uint8_t* data, size_t count) {
  for (size_t done = 0; done < count;) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    const DWORD want = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(Handle_(file_), data + done, want, &wrote, &at) || wrote == 0)
      throw Failure(SystemError(path_, "cannot write"));
    done += wrote;
  }
}

void OutputFile::CutAt(uint64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(Handle_(file_), at, nullptr, FILE_BEGIN) || !SetEndOfFile(Handle_(file_)))
    throw Failure(SystemError(path_, "cannot write"));
}

void OutputFile::Sync() {
  Flush();
  if (!FlushFileBuffers(Handle_(file_))) throw Failure(SystemError(path_, "cannot write"));
}

const std::string& OutputFile::Close() {
  if (file_ == -1) return tempPath_;
  Sync();
  const bool closed = CloseHandle(Handle_(file_)) != 0;
  file_ = -1;
  if (!closed) throw Failure(SystemError(path_, "cannot write"));
  return tempPath_;
}

const std::string& OutputFile::ScratchPath() {
  if (!scratchPath_.empty()) return scratchPath_;
  // A free name that the signer creates itself (osslsigncode will not
  // write over an existing file); removed on every way out.
  Handle taken(CreateBeside(path_, &scratchPath_));
  if (!taken.ok()) throw Failure(SystemError(path_, "cannot create a temporary file beside it"));
  taken.Reset();
  RemoveFile(scratchPath_);
  Guard(1, scratchPath_);
  return scratchPath_;
}

void OutputFile::Commit(bool replace) {
  Close();
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(Wide(tempPath_).c_str(), Wide(path_).c_str(), flags)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) throw Failure(path_ + ": exists; use -f to replace it");
    SetLastError(error);
    throw Failure(SystemError(path_, "cannot create"));
  }
  committed_ = true;
}

}  // namespace qelp
