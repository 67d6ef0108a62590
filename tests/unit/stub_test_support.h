// A sandboxed run of the program on the host: drive C: is a fresh temporary
// folder, the package is written there, and the program runs from module
// start-up to shutdown with a scripted user in its dialogs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dialogs/resource_ids.h"
#include "platform/host/host_control.h"
#include "startup/global_state.h"
#include "startup/qelp.h"
#include "zip_builder.h"

constexpr const char* kPackagePath = "C:\\pkg\\setup.exe";

// The 256-byte package header: "ZXK", flags, three lengths and the texts.
// Texts that run past 256 bytes are kept whole (the block then grows), which
// is what a too-long header looks like on disk.
inline Bytes PackageHeader(uint8_t flags, const std::string& caption = "", const std::string& dir = "",
                           const std::string& command = "") {
  ByteWriter w;
  w.raw("ZXK").u8(flags).u8(static_cast<uint8_t>(caption.size())).u8(static_cast<uint8_t>(dir.size()));
  w.u8(static_cast<uint8_t>(command.size())).raw(caption).raw(dir).raw(command);
  while (w.size() < 256) w.u8(0);
  return w.bytes;
}

// A table row's name as a test name: letters and digits kept, the rest "_".
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string n;
    for (const char* p = info.param.name; *p; ++p) n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
  }
};

inline Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class StubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Reset();
    char pattern[] = "/tmp/qelp-unit-XXXXXX";
    root_ = mkdtemp(pattern);
    std::filesystem::create_directories(root_ + "/c/pkg");
    host::MapDrive('C', root_ + "/c");
    SetCurrentDirectoryA("C:\\");
  }

  void TearDown() override {
    EXPECT_TRUE(host::Errors().empty()) << "host layer: " << (host::Errors().empty() ? "" : host::Errors()[0]);
    // The program releases its file and search handles on every way out.
    std::vector<std::string> open = host::OpenHandles();
    EXPECT_TRUE(open.empty()) << "still open: " << (open.empty() ? "" : open[0]);
    std::filesystem::remove_all(root_);
  }

  // The stub's own bytes do not matter on the host: only what follows them.
  void WritePackage(const Bytes& appended, const char* windowsPath = kPackagePath) {
    std::ofstream out(host::HostPath(windowsPath), std::ios::binary);
    std::string stub(StubSize, '\0');
    out.write(stub.data(), static_cast<std::streamsize>(stub.size()));
    out.write(reinterpret_cast<const char*>(appended.data()), static_cast<std::streamsize>(appended.size()));
  }

  // The process from start to exit, with the main dialog driven by script.
  // The run's state starts zeroed, as in a new process, and stays for the
  // test to look at.
  void RunProgram(host::DialogScript mainDialog, const char* windowsPath = kPackagePath) {
    host::SetModuleFileName(windowsPath);
    host::OnDialog("MAINDIALOG", std::move(mainDialog));
    *state_ = GlobalState{};
    RunQelp(*state_);
  }

  std::string HostFile(const std::string& relative) const { return root_ + "/c/" + relative; }

  std::string root_;
  std::unique_ptr<GlobalState> state_ = std::make_unique<GlobalState>();
};

// What a person sees in the main dialog right after it opened.
struct MainDialogView {
  std::string caption;
  std::string target;
  std::vector<std::string> selectionList;  // IDC_SELECTLIST
  std::vector<std::string> displayList;    // IDC_DISPLAYLIST
  std::vector<int> selected;               // of IDC_SELECTLIST
  bool selectionListVisible = false;
  bool displayListVisible = false;
  bool radioGroupExists = false;
  bool runCheckVisible = false;
  bool runChecked = false;
  int checkedRadio = 0;
  size_t messagesAtOpen = 0;
};

inline MainDialogView ReadMainDialog(HWND d) {
  MainDialogView v;
  v.caption = host::WindowText(d);
  v.target = host::ControlText(d, IDC_TARGETDIR);
  v.selectionList = host::ListItems(d, IDC_SELECTLIST);
  v.displayList = host::ListItems(d, IDC_DISPLAYLIST);
  v.selected = host::ListSelection(d, IDC_SELECTLIST);
  v.selectionListVisible = host::ControlVisible(d, IDC_SELECTLIST);
  v.displayListVisible = host::ControlVisible(d, IDC_DISPLAYLIST);
  v.radioGroupExists = host::ControlExists(d, IDC_OVERWRITE) || host::ControlExists(d, IDC_DONTOVERWRITE) || host::ControlExists(d, IDC_CONFIRMOVERWRITE) ||
                       host::ControlExists(d, IDC_OVERWRITEFRAME);
  v.runCheckVisible = host::ControlVisible(d, IDC_RUNCHECK);
  v.runChecked = host::ControlChecked(d, IDC_RUNCHECK);
  for (int id : {IDC_OVERWRITE, IDC_DONTOVERWRITE, IDC_CONFIRMOVERWRITE}) {
    if (host::ControlExists(d, id) && host::ControlChecked(d, id)) v.checkedRadio = id;
  }
  v.messagesAtOpen = host::MessageBoxes().size();
  return v;
}
