// Building archives whose entries can be extracted (stored, encrypted) and
// running one Start through the main dialog, with what a person sees
// afterwards.
#pragma once

#include <zlib.h>

#include <functional>
#include <map>
#include <set>

#include "stub_test_support.h"
#include "tests/peer_encoders.h"

inline uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A stored entry with its true CRC-32.
inline LocalEntry Stored(const std::string& name, const std::string& data) {
  LocalEntry e;
  e.name = name;
  e.data = data;
  e.crc = Crc(data);
  return e;
}

// A deflated entry, its data a raw deflate stream made by zlib.
inline LocalEntry Deflated(const std::string& name, const std::string& data) {
  LocalEntry e = Stored(name, data);
  e.method = 8;
  e.uncompressedSize = static_cast<int64_t>(data.size());
  std::vector<uint8_t> stream = ZlibRawDeflate(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  e.data.assign(stream.begin(), stream.end());
  return e;
}

// Traditional PKWARE encryption as a writer does it, to make test archives;
// the stub's decryption is checked against archives from real writers too.
class TestCipher {
 public:
  explicit TestCipher(const std::string& password) {
    for (char c : password) Update(static_cast<uint8_t>(c));
  }
  std::string Decrypt(const std::string& stored) {
    std::string out = stored;
    for (char& c : out) {
      uint32_t t = (keys_[2] & 0xFFFF) | 2;
      c = static_cast<char>(static_cast<uint8_t>(c) ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8));
      Update(static_cast<uint8_t>(c));
    }
    return out;
  }
  std::string Encrypt(const std::string& plain) {
    std::string out = plain;
    for (char& c : out) {
      uint8_t p = static_cast<uint8_t>(c);
      uint32_t t = (keys_[2] & 0xFFFF) | 2;
      c = static_cast<char>(p ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8));
      Update(p);
    }
    return out;
  }

 private:
  static uint32_t CrcStep(uint32_t crc, uint8_t b) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    return crc;
  }
  void Update(uint8_t p) {
    keys_[0] = CrcStep(keys_[0], p);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = CrcStep(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
  }
  uint32_t keys_[3] = {305419896u, 591751049u, 878082192u};
};

inline std::string TestCipherDecrypt(const std::string& password, const std::string& stored) {
  return TestCipher(password).Decrypt(stored);
}

// A stored entry encrypted with the password. The check byte is the high
// byte of the CRC-32, or with checkFromTime (flag bit 3, as zip -P writes)
// the high byte of the modification time.
inline LocalEntry Encrypted(const std::string& name, const std::string& data, const std::string& password,
                            bool checkFromTime = false) {
  LocalEntry e = Stored(name, data);
  e.flags = 1;
  e.uncompressedSize = static_cast<int64_t>(data.size());
  e.modTime = 0xB412;
  e.modDate = 0x5B21;
  if (checkFromTime) e.flags |= 8;
  std::string header = "random-byte";  // eleven bytes
  header += static_cast<char>(checkFromTime ? e.modTime >> 8 : e.crc >> 24);
  e.data = TestCipher(password).Encrypt(header + data);
  return e;
}

// The entries, then a central directory unless the file is to end inside
// the last entry.
inline Bytes ArchiveOf(const std::vector<LocalEntry>& entries, bool endsInLastEntry = false) {
  ByteWriter w;
  for (const LocalEntry& e : entries) e.WriteTo(w);
  if (!endsInLastEntry) WriteCentralDirectory(w, "end");
  return w.bytes;
}

// What a person sees after pressing Start once.
struct StartOutcome {
  std::vector<std::string> messages;  // "text / caption"
  std::vector<int> selected;          // items of the selection list still selected
  std::string status;                 // the status line
  bool closed = false;                // the run succeeded and closed the dialog
};

inline std::vector<std::string> MessageTexts() {
  std::vector<std::string> out;
  for (const auto& m : host::MessageBoxes()) out.push_back(m.text + " / " + m.caption);
  return out;
}

// Files below a host directory, by path relative to it with "/"; a
// directory is listed with a trailing "/".
inline std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
    if (entry.is_directory()) {
      files[relative + "/"] = "";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      files[relative] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  return files;
}

class ExtractTest : public StubTest {
 public:
  // Answers the overwrite question with Ja (IDOK) or Nein (IDCANCEL), ticking
  // "Abfrage nicht wiederholen ..." first when asked to.
  void AnswerOverwrite(int button, bool dontAskAgain = false) {
    host::OnDialog("FILEEXIST", [=](HWND d) {
      questions_.push_back(host::ControlText(d, IDC_QUESTION));
      if (dontAskAgain) host::Click(d, IDC_DONTASKAGAIN);
      host::Click(d, button);
    });
  }

  // Types the passwords in turn, one per time the question is asked; asked
  // more often than that, the test fails.
  void TypePasswords(std::vector<std::string> passwords) {
    auto queue = std::make_shared<std::vector<std::string>>(std::move(passwords));
    host::OnDialog("PASSWD", [this, queue](HWND d) {
      ++passwordQuestions_;
      if (queue->empty()) {
        ADD_FAILURE() << "the password was asked for once more than expected";
        host::PressEnter(d);
        return;
      }
      host::Type(d, IDC_PASSWORD, queue->front());
      queue->erase(queue->begin());
      host::PressEnter(d);
    });
  }

 protected:
  // Runs the package and presses Start once; `before` acts in the main
  // dialog first (deselects items, types a target).
  StartOutcome PressStart(const std::function<void(HWND)>& before = {}) {
    StartOutcome o;
    RunProgram([&](HWND d) {
      if (before) before(d);
      host::Click(d, IDC_START);
      o.selected = host::ListSelection(d, IDC_SELECTLIST);
      o.status = host::ControlText(d, IDC_STATUSLINE);
      o.closed = host::DialogEnded(d) && host::DialogResult(d) == IDC_START;
      if (!host::DialogEnded(d)) host::PressEscape(d);
    });
    o.messages = MessageTexts();
    return o;
  }

  std::vector<std::string> questions_;
  int passwordQuestions_ = 0;
};
