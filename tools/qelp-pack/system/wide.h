// UTF-8 and the UTF-16 of the wide Win32 calls, and the reason of a failed
// call in words: what the Windows files of system/ share.
#pragma once

#include <windows.h>

#include <string>

namespace qelp {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const wchar_t* wide, size_t length);
inline std::string Utf8(const std::wstring& wide) { return Utf8(wide.data(), wide.size()); }
// The words of a system error code: the C library's for the common ones,
// so that messages read as on Linux, else the system's own.
std::string ErrorInWords(DWORD code);

// A handle that closes itself.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (ok()) CloseHandle(h_);
    h_ = h;
  }
  HANDLE Release() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE h_;
};

}  // namespace qelp
