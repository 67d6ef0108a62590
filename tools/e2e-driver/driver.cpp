// qelp-driver: drives a Win32 GUI program the way a person would, for the
// end-to-end tests under Wine.
//
//   qelp-driver.exe              steps from standard input, one per line;
//                                a failed step does not stop the run
//   qelp-driver.exe FILE         steps from FILE; the first failure ends the run
//   qelp-driver.exe -e STEP ...  steps from the arguments; as FILE
//
// Every step answers with any number of data lines (item, window, note)
// and then exactly one line "ok VERB key=value ..." or
// "fail VERB key=value ... reason=\"...\"". Values are integers, words or
// "quoted" texts in which bytes outside printable ASCII are \xNN; the
// program's texts pass through unchanged as its 8-bit ANSI bytes.
// The exit code is 0 when every step passed, 1 when one failed, 2 for
// bad usage.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "steps.h"
#include "ui.h"

namespace {

// Interval between the checks that WaitFor makes.
const DWORD kPollMs = 10;
// How long a key press or a close request is given to show its effect
// before the step returns; later steps wait for what they expect anyway.
const DWORD kSettleMs = 300;

// Each answer line is flushed at once, so a reader sees it before the step that follows. main puts
// stdout in binary mode, so the line ends in a bare newline.
void Emit(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The leading space lets fields be appended straight after the verb: "ok " + "click" + Field("id",
// 1001) gives "ok click id=1001".
std::string Field(const char* key, const std::string& value) { return std::string(" ") + key + "=" + value; }
std::string Field(const char* key, long value) { return Field(key, std::to_string(value)); }
std::string Field(const char* key, unsigned long value) { return Field(key, std::to_string(value)); }
// Text passes the bytes through Quote, so texts come out as quoted values.
std::string Text(const char* key, const std::string& bytes) { return Field(key, Quote(bytes)); }

// Eight hex digits, zero-padded: a style of 0x50010000 prints as 0x50010000, and 1 prints as
// 0x00000001.
std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", value);
  return text;
}

// Data line for one top-level window, with msgbox=1 when IsMessageBox recognises it.
void EmitWindow(HWND window) {
  Emit("window hwnd=" + HexHandle(window) + Text("class", ClassNameOf(window)) + Text("caption", CaptionOf(window)) +
       Field("msgbox", IsMessageBox(window) ? 1L : 0L));
}

// fields already starts with a space per field; Run's caller puts the verb in front of it.
struct Result {
  bool ok;
  std::string fields;
};

Result Ok(const std::string& fields = "") { return {true, fields}; }
// The reason always comes last, after any fields the failing step adds.
Result Fail(const std::string& reason, const std::string& fields = "") {
  return {false, fields + Text("reason", reason)};
}

// A message sent to the program on a thread of its own, so that a click
// whose handler opens a modal dialog (and so does not return) cannot block
// the driver.
struct Action {
  // Window that the message goes to, through SendMessageA on the action thread.
  HWND target;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // Created by Act and closed by ReapActions once finished is set.
  HANDLE thread = nullptr;
  // Written by the action thread through InterlockedExchange and read by the driver's thread while
  // it polls. It is 0 for as long as the handler has not returned.
  volatile LONG finished = 0;
};

// SendMessageA returns only when the program's handler does, so a handler that runs a modal dialog
// keeps this thread waiting until that dialog ends.
DWORD WINAPI RunAction(void* param) {
  auto* action = static_cast<Action*>(param);
  SendMessageA(action->target, action->message, action->wParam, action->lParam);
  InterlockedExchange(&action->finished, 1);
  return 0;
}

// One driven program. It holds the process, the current window that control steps work on, the
// timeout every wait uses, and the action threads still waiting on a handler.
class Session {
 public:
  // Only closes the handles. Ending a program that is still running is Finish's job.
  ~Session() {
    if (process_.hProcess) CloseHandle(process_.hProcess);
    if (process_.hThread) CloseHandle(process_.hThread);
  }

  Result Run(const Step& step);
  void Finish();

 private:
  using Handler = Result (Session::*)(const std::vector<std::string>&);
  // Verb table; Run looks each step up here.
  static const std::map<std::string, std::pair<Handler, size_t>>& Steps();

  Result Start(const std::vector<std::string>& args);
  Result SetTimeout(const std::vector<std::string>& args);
  Result Window(const std::vector<std::string>& args);
  Result MessageBoxStep(const std::vector<std::string>& args);
  Result Windows(const std::vector<std::string>& args);
  Result GetText(const std::vector<std::string>& args);
  Result SetText(const std::vector<std::string>& args);
  Result WaitText(const std::vector<std::string>& args);
  Result Control(const std::vector<std::string>& args);
  Result List(const std::vector<std::string>& args);
  Result Select(const std::vector<std::string>& args);
  Result Deselect(const std::vector<std::string>& args);
  Result Click(const std::vector<std::string>& args);
  Result DoubleClick(const std::vector<std::string>& args);
  Result Key(const std::vector<std::string>& args);
  Result Close(const std::vector<std::string>& args);
  Result Focus(const std::vector<std::string>& args);
  Result WaitGone(const std::vector<std::string>& args);
  Result WaitExit(const std::vector<std::string>& args);
  Result WaitHandled(const std::vector<std::string>& args);
  Result Status(const std::vector<std::string>& args);
  Result Ping(const std::vector<std::string>& args);
  Result Sleep(const std::vector<std::string>& args);
  Result Kill(const std::vector<std::string>& args);

  bool Started() const { return process_.hProcess != nullptr; }
  // Waits zero milliseconds, so this only asks whether the process has exited.
  bool Ended() const { return Started() && WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }
  unsigned long ExitCode() const;
  // Polls `done` until it holds, the process ends or the wait timeout
  // passes; true only when `done` held.
  bool WaitFor(const std::function<bool()>& done, DWORD timeout);
  // True when current_ is a live window; otherwise fills failure with the reason.
  bool NeedCurrent(Result& failure) const;
  // The control with the id in `idWord` in the current window; when
  // there is none, `found` is false and `failure` says why.
  struct Target {
    bool found = false;
    HWND hwnd = nullptr;
    long id = 0;
    bool multi = false;  // a list box with multiple selection
    Result failure{};
  };
  Target FindControl(const std::string& idWord) const;
  Target FindList(const std::string& idWord) const;
  // Runs `act` on the control (list box) that `idWord` names in the
  // current window, or answers why there is none: the opening of every
  // step that works on one control.
  Result OnControl(const std::string& idWord, const std::function<Result(const Target&)>& act) const;
  Result OnList(const std::string& idWord, const std::function<Result(const Target&)>& act) const;
  Result WaitForTopLevel(const std::function<bool(HWND)>& wanted, const std::string& what);
  Result ChangeSelection(const std::vector<std::string>& args, bool select);
  // Sends `message` on an action thread and waits until it has been
  // handled, the process has ended or a new window has come up.
  Result Act(HWND target, UINT message, WPARAM wParam, LPARAM lParam, const std::string& fields);
  // After a posted input: gives the program a moment to react.
  void Settle();
  void ReapActions();
  std::string EndedFields() const;

  // Zero-filled until start succeeds; Started() tests hProcess.
  PROCESS_INFORMATION process_{};
  // Set by the window and msgbox steps and cleared by wait-gone.
  HWND current_ = nullptr;
  // Milliseconds, 10 seconds until a timeout step changes it.
  DWORD timeout_ = 10000;
  // Every action thread not yet reaped; each Action must live as long as its thread runs.
  std::vector<std::unique_ptr<Action>> actions_;
};

// Built once on first use. The number beside each handler is the least argument count that Run
// demands, so "select 1001", with one argument, fails as too few.
const std::map<std::string, std::pair<Session::Handler, size_t>>& Session::Steps() {
  // verb -> handler, least number of arguments
  static const std::map<std::string, std::pair<Handler, size_t>> steps = {
      {"start", {&Session::Start, 1}},
      {"timeout", {&Session::SetTimeout, 1}},
      {"window", {&Session::Window, 1}},
      {"msgbox", {&Session::MessageBoxStep, 0}},
      {"windows", {&Session::Windows, 0}},
      {"text", {&Session::GetText, 1}},
      {"set-text", {&Session::SetText, 2}},
      {"wait-text", {&Session::WaitText, 2}},
      {"control", {&Session::Control, 1}},
      {"list", {&Session::List, 1}},
      {"select", {&Session::Select, 2}},
      {"deselect", {&Session::Deselect, 2}},
      {"click", {&Session::Click, 1}},
      {"dblclick", {&Session::DoubleClick, 2}},
      {"key", {&Session::Key, 1}},
      {"close", {&Session::Close, 0}},
      {"focus", {&Session::Focus, 0}},
      {"wait-gone", {&Session::WaitGone, 0}},
      {"wait-exit", {&Session::WaitExit, 0}},
      {"wait-handled", {&Session::WaitHandled, 0}},
      {"status", {&Session::Status, 0}},
      {"ping", {&Session::Ping, 1}},
      {"sleep", {&Session::Sleep, 1}},
      {"kill", {&Session::Kill, 0}},
  };
  return steps;
}

// Finished action threads are released first, before any step runs. Only start, timeout and sleep
// may run before a program has been started.
Result Session::Run(const Step& step) {
  ReapActions();
  auto found = Steps().find(step.verb);
  if (found == Steps().end()) return Fail("unknown step");
  if (step.args.size() < found->second.second) return Fail("too few arguments");
  if (step.verb != "start" && step.verb != "timeout" && step.verb != "sleep" && !Started())
    return Fail("no program started");
  return (this->*found->second.first)(step.args);
}

// Called after the last step. A program still running is terminated with code 1, and a note line
// tells the reader so.
void Session::Finish() {
  if (Started() && !Ended()) {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, timeout_);
    Emit("note process=running reason=\"still running after the last step; ended it\"");
  }
}

// While the process still runs, GetExitCodeProcess reports STILL_ACTIVE, 259, rather than an exit
// code.
unsigned long Session::ExitCode() const {
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

std::string Session::EndedFields() const { return Field("ended", 1L) + Field("code", ExitCode()); }

// done is tested before Ended, so a condition that holds just as the process exits still counts.
// GetTickCount differences are unsigned, so the test holds across the counter's wrap-around.
bool Session::WaitFor(const std::function<bool()>& done, DWORD timeout) {
  DWORD start = GetTickCount();
  while (true) {
    if (done()) return true;
    if (Ended() || GetTickCount() - start >= timeout) return false;
    ::Sleep(kPollMs);
  }
}

// Tells apart a current window that was never chosen from one that has since been destroyed.
bool Session::NeedCurrent(Result& failure) const {
  if (current_ && IsWindow(current_)) return true;
  failure = Fail(current_ ? "the current window is gone" : "no current window (use window or msgbox)");
  return false;
}

// The id is parsed first, so a word that is not a number fails even when there is no current
// window. GetDlgItem finds only direct children of current_.
Session::Target Session::FindControl(const std::string& idWord) const {
  Target target;
  if (!ParseInt(idWord, target.id)) {
    target.failure = Fail("control id is not a number", Text("id", idWord));
    return target;
  }
  if (!NeedCurrent(target.failure)) return target;
  target.hwnd = GetDlgItem(current_, static_cast<int>(target.id));
  target.found = target.hwnd != nullptr;
  if (!target.found) target.failure = Fail("no such control", Field("id", target.id));
  return target;
}

// The class is compared without regard to case. Either multiple or extended selection style makes
// the list multi, which decides how ChangeSelection and DoubleClick address it.
Session::Target Session::FindList(const std::string& idWord) const {
  Target target = FindControl(idWord);
  if (!target.found) return target;
  if (lstrcmpiA(ClassNameOf(target.hwnd).c_str(), "ListBox") != 0) {
    target.found = false;
    target.failure = Fail("not a list box", Field("id", target.id));
    return target;
  }
  target.multi = (GetWindowLongA(target.hwnd, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
  return target;
}

// OnControl and OnList pass the found control to act, or return the lookup's failure untouched.
Result Session::OnControl(const std::string& idWord, const std::function<Result(const Target&)>& act) const {
  Target target = FindControl(idWord);
  return target.found ? act(target) : target.failure;
}

Result Session::OnList(const std::string& idWord, const std::function<Result(const Target&)>& act) const {
  Target target = FindList(idWord);
  return target.found ? act(target) : target.failure;
}

// The path is both the application name and, quoted, the whole command line, so the program gets
// no arguments. An optional second argument is its working directory.
Result Session::Start(const std::vector<std::string>& args) {
  if (Started()) return Fail("a program was already started");
  std::string commandLine = "\"" + args[0] + "\"";
  const char* directory = args.size() > 1 ? args[1].c_str() : nullptr;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessA(args[0].c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, directory, &startup,
                      &process_)) {
    // Cleared so that Started() stays false after a failed start and a later start can be tried.
    process_ = PROCESS_INFORMATION{};
    return Fail("CreateProcess failed", Field("error", static_cast<unsigned long>(GetLastError())));
  }
  // The code page in which the program's texts are reported.
  return Ok(Field("pid", static_cast<unsigned long>(process_.dwProcessId)) +
            Field("acp", static_cast<unsigned long>(GetACP())));
}

// Zero and negative values are refused. The value is also stored in g_messageTimeout, so one
// figure governs both the step waits and that global.
Result Session::SetTimeout(const std::vector<std::string>& args) {
  long ms = 0;
  if (!ParseInt(args[0], ms) || ms <= 0) return Fail("timeout must be a positive number of milliseconds");
  timeout_ = static_cast<DWORD>(ms);
  g_messageTimeout = timeout_;
  return Ok(Field("ms", ms));
}

// Polls the process's top-level windows until wanted accepts one, which then becomes current_. On
// timeout, every window that is there is emitted as a data line before the failure, so the reader
// sees what did come up.
Result Session::WaitForTopLevel(const std::function<bool(HWND)>& wanted, const std::string& what) {
  HWND found = nullptr;
  bool seen = WaitFor(
      [&] {
        for (HWND window : TopLevelWindows(process_.dwProcessId, true))
          if (wanted(window)) {
            found = window;
            return true;
          }
        return false;
      },
      timeout_);
  if (!seen) {
    if (Ended()) return Fail("process ended while waiting for " + what, EndedFields());
    for (HWND window : TopLevelWindows(process_.dwProcessId, true)) EmitWindow(window);
    return Fail("no " + what + " within " + std::to_string(timeout_) + " ms");
  }
  current_ = found;
  return Ok(Field("hwnd", HexHandle(found)) + Text("caption", CaptionOf(found)));
}

// The caption must match byte for byte. On failure the caption sought is put in front of the
// reason.
Result Session::Window(const std::vector<std::string>& args) {
  const std::string& caption = args[0];
  Result result =
      WaitForTopLevel([&](HWND window) { return CaptionOf(window) == caption; }, "window with this caption");
  if (!result.ok)
    result.fields = Text("caption", caption) + result.fields;
  else
    result.fields += Text("class", ClassNameOf(current_));
  return result;
}

// With no argument any message box will do. Its text is read from the child with id 0xFFFF, and
// its button ids are joined with commas, e.g. "1,2".
Result Session::MessageBoxStep(const std::vector<std::string>& args) {
  bool anyCaption = args.empty();
  Result result =
      WaitForTopLevel([&](HWND window) { return IsMessageBox(window) && (anyCaption || CaptionOf(window) == args[0]); },
                      anyCaption ? "message box" : "message box with this caption");
  if (!result.ok) return result;
  std::string text;
  ControlText(GetDlgItem(current_, 0xFFFF), text);
  std::string buttons;
  for (int id : ButtonIds(current_)) buttons += (buttons.empty() ? "" : ",") + std::to_string(id);
  result.fields += Text("text", text) + Text("buttons", buttons);
  return result;
}

// Lists every top-level window of the process, then the count.
Result Session::Windows(const std::vector<std::string>&) {
  std::vector<HWND> windows = TopLevelWindows(process_.dwProcessId, true);
  for (HWND window : windows) EmitWindow(window);
  return Ok(Field("count", static_cast<long>(windows.size())));
}

// Fails only when ControlText gets no answer from the program.
Result Session::GetText(const std::vector<std::string>& args) {
  return OnControl(args[0], [&](const Target& control) {
    std::string text;
    if (!ControlText(control.hwnd, text)) return Fail("program did not answer", Field("id", control.id));
    return Ok(Field("id", control.id) + Text("text", text));
  });
}

// Hidden or disabled controls and read-only edits are refused, as a person could not type into
// them. Other classes get their text set directly.
Result Session::SetText(const std::vector<std::string>& args) {
  return OnControl(args[0], [&](const Target& control) {
    const std::string id = Field("id", control.id);
    if (!IsUsable(control.hwnd)) return Fail("control is hidden or disabled", id);
    if (lstrcmpiA(ClassNameOf(control.hwnd).c_str(), "Edit") == 0 &&
        (GetWindowLongA(control.hwnd, GWL_STYLE) & ES_READONLY))
      return Fail("edit is read-only", id);
    if (!SetControlText(control.hwnd, args[1])) return Fail("program did not answer", id);
    return Ok(id);
  });
}

// The text must equal the argument exactly. On timeout the failure reports the last text that was
// read.
Result Session::WaitText(const std::vector<std::string>& args) {
  return OnControl(args[0], [&](const Target& control) {
    std::string text;
    if (WaitFor([&] { return ControlText(control.hwnd, text) && text == args[1]; }, timeout_))
      return Ok(Field("id", control.id) + Text("text", text));
    return Fail("text did not appear within " + std::to_string(timeout_) + " ms",
                Field("id", control.id) + Text("text", text));
  });
}

// When the id is a number and the window is live but the control is missing, the step succeeds
// with exists=0, so a test can assert a control's absence. Other failures of FindControl pass
// through unchanged.
Result Session::Control(const std::vector<std::string>& args) {
  Target target = FindControl(args[0]);
  if (!target.found) {
    Result noWindow{};
    if (!ParseInt(args[0], target.id) || !NeedCurrent(noWindow)) return target.failure;
    return Ok(Field("id", target.id) + Field("exists", 0L));
  }
  HWND control = target.hwnd;
  const long id = target.id;
  std::string cls = ClassNameOf(control);
  LONG style = GetWindowLongA(control, GWL_STYLE);
  std::string fields = Field("id", id) + Field("exists", 1L) + Text("class", cls) +
                       Field("visible", IsWindowVisible(control) ? 1L : 0L) +
                       Field("enabled", IsWindowEnabled(control) ? 1L : 0L) +
                       Field("style", Hex(static_cast<unsigned long>(style)));
  LRESULT answer = 0;
  // BM_GETCHECK answers 0, 1 or 2 for buttons that have a check state.
  if (lstrcmpiA(cls.c_str(), "Button") == 0 && SendWithTimeout(control, BM_GETCHECK, 0, 0, answer))
    fields += Field("check", static_cast<long>(answer));
  // EM_GETSEL packs the start into the low word and the end into the high word: "sel=0,5" means
  // the first five characters.
  if (lstrcmpiA(cls.c_str(), "Edit") == 0 && SendWithTimeout(control, EM_GETSEL, 0, 0, answer))
    fields += Field("sel", std::to_string(LOWORD(answer)) + "," + std::to_string(HIWORD(answer)));
  // List boxes report their items through the list step, not as text.
  if (lstrcmpiA(cls.c_str(), "ListBox") != 0) {
    std::string text;
    if (ControlText(control, text)) fields += Text("text", text);
  }
  return Ok(fields);
}

// "list ID [FROM]": the items from index FROM on (all by default); a list
// of 100,000 entries is read back in minutes, its last few in a moment.
Result Session::List(const std::vector<std::string>& args) {
  // FROM defaults to 0. A FROM past the end emits no items, and count still reports the list's
  // full length, e.g. from 5 on 3 items gives count=3 with no item lines.
  long from = 0;
  if (args.size() > 1 && (!ParseInt(args[1], from) || from < 0)) return Fail("FROM must be a number");
  return OnList(args[0], [&](const Target& list) {
    const std::string id = Field("id", list.id);
    LRESULT count = 0;
    if (!SendWithTimeout(list.hwnd, LB_GETCOUNT, 0, 0, count)) return Fail("program did not answer", id);
    // The first item that cannot be read ends the step, with the item lines already emitted
    // standing.
    for (LRESULT i = from; i < count; ++i) {
      LRESULT selected = 0;
      std::string text;
      if (!ListItemText(list.hwnd, static_cast<int>(i), text) || !SendWithTimeout(list.hwnd, LB_GETSEL, i, 0, selected))
        return Fail("cannot read item", id + Field("index", static_cast<long>(i)));
      Emit("item" + Field("index", static_cast<long>(i)) + Field("selected", selected > 0 ? 1L : 0L) +
           Text("text", text));
    }
    return Ok(id + Field("count", static_cast<long>(count)) + Field("multi", list.multi ? 1L : 0L) +
              Field("visible", IsWindowVisible(list.hwnd) ? 1L : 0L));
  });
}

// Multi lists take LB_SETSEL, where -1 means every item. Single lists take LB_SETCURSEL, where -1
// clears the selection, so deselect ignores the index there and "select all" is refused.
Result Session::ChangeSelection(const std::vector<std::string>& args, bool select) {
  return OnList(args[0], [&](const Target& list) {
    const std::string id = Field("id", list.id);
    if (!IsUsable(list.hwnd)) return Fail("list is hidden or disabled", id);
    long index = -1;
    bool all = args[1] == "all";
    if (!all && (!ParseInt(args[1], index) || index < 0)) return Fail("index must be a number or all", id);
    LRESULT answer = 0;
    bool sent;
    if (list.multi) {
      sent = SendWithTimeout(list.hwnd, LB_SETSEL, select ? TRUE : FALSE, all ? -1 : index, answer);
    } else {
      if (all && select) return Fail("a single-selection list cannot select all", id);
      sent = SendWithTimeout(list.hwnd, LB_SETCURSEL, select ? index : -1, 0, answer);
      // LB_SETCURSEL with -1 also answers LB_ERR, so only a select reads LB_ERR as a missing item.
      if (sent && select && answer == LB_ERR) return Fail("no such item", id + Field("index", index));
    }
    if (!sent) return Fail("program did not answer", id);
    if (list.multi && answer == LB_ERR) return Fail("no such item", id + Field("index", index));
    // A person's click also tells the dialog that the selection changed.
    return Act(GetParent(list.hwnd), WM_COMMAND, MAKEWPARAM(list.id, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list.hwnd), id);
  });
}

Result Session::Select(const std::vector<std::string>& args) { return ChangeSelection(args, true); }
Result Session::Deselect(const std::vector<std::string>& args) { return ChangeSelection(args, false); }

// Only usable Button-class controls can be clicked.
Result Session::Click(const std::vector<std::string>& args) {
  return OnControl(args[0], [&](const Target& button) {
    const std::string id = Field("id", button.id);
    if (lstrcmpiA(ClassNameOf(button.hwnd).c_str(), "Button") != 0) return Fail("not a button", id);
    if (!IsUsable(button.hwnd)) return Fail("button is hidden or disabled", id);
    // BM_CLICK goes through the button's own mouse handling, so auto radio
    // buttons and check boxes change their state before the dialog hears
    // of the click, as with a real mouse.
    return Act(button.hwnd, BM_CLICK, 0, 0, id);
  });
}

// Moves the caret (multi) or the current selection (single) to the index, then sends the
// double-click notification the dialog would get. An index past the end answers LB_ERR and fails.
Result Session::DoubleClick(const std::vector<std::string>& args) {
  return OnList(args[0], [&](const Target& list) {
    const std::string id = Field("id", list.id);
    if (!IsUsable(list.hwnd)) return Fail("list is hidden or disabled", id);
    long index;
    if (!ParseInt(args[1], index) || index < 0) return Fail("index must be a number", id);
    LRESULT answer = 0;
    bool sent = list.multi ? SendWithTimeout(list.hwnd, LB_SETCARETINDEX, index, FALSE, answer)
                           : SendWithTimeout(list.hwnd, LB_SETCURSEL, index, 0, answer);
    if (!sent) return Fail("program did not answer", id);
    if (answer == LB_ERR) return Fail("no such item", id + Field("index", index));
    return Act(GetParent(list.hwnd), WM_COMMAND, MAKEWPARAM(list.id, LBN_DBLCLK), reinterpret_cast<LPARAM>(list.hwnd),
               id + Field("index", index));
  });
}

// Only these eight key names are known.
Result Session::Key(const std::vector<std::string>& args) {
  static const std::map<std::string, UINT> keys = {
      {"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB},   {"space", VK_SPACE},
      {"up", VK_UP},        {"down", VK_DOWN},     {"left", VK_LEFT}, {"right", VK_RIGHT},
  };
  Result failure{};
  if (!NeedCurrent(failure)) return failure;
  auto key = keys.find(args[0]);
  if (key == keys.end()) return Fail("unknown key", Text("key", args[0]));
  // Posted, not sent: the dialog's message loop must see the key so that
  // the dialog manager turns Enter and Escape into its commands.
  HWND focus = FocusOf(current_);
  // The key goes to the focused control when that control belongs to the current window, otherwise
  // to the window itself.
  HWND target = focus && GetAncestor(focus, GA_ROOT) == current_ ? focus : current_;
  // The scan code sits in bits 16-23 with a repeat count of 1. The release adds the previous-state
  // and transition bits, 0xC0000001.
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(key->second, 0)) << 16;
  if (!PostMessageA(target, WM_KEYDOWN, key->second, scan | 1))
    return Fail("cannot post the key", Text("key", args[0]));
  // The key press may already have ended the dialog (Escape, Enter): then
  // there is no window left for the release, and none is needed.
  if (!PostMessageA(target, WM_KEYUP, key->second, scan | 0xC0000001) && IsWindow(target))
    return Fail("cannot post the key release", Text("key", args[0]));
  // Gives a key that opens or closes a window time to do so before the step answers.
  Settle();
  return Ok(Text("key", args[0]) + (Ended() ? EndedFields() : std::string()));
}

// Posts the same close request as the title bar's close button.
Result Session::Close(const std::vector<std::string>&) {
  Result failure{};
  if (!NeedCurrent(failure)) return failure;
  if (!PostMessageA(current_, WM_SYSCOMMAND, SC_CLOSE, 0)) return Fail("cannot post the close request");
  Settle();
  return Ok(Ended() ? EndedFields() : std::string());
}

// Answers id 0 when the window itself has the focus, "none" when nothing has it, and "elsewhere"
// with the handle when the focus lies outside the current window.
Result Session::Focus(const std::vector<std::string>&) {
  Result failure{};
  if (!NeedCurrent(failure)) return failure;
  HWND focus = FocusOf(current_);
  if (!focus) return Ok(Field("id", "none"));
  if (GetAncestor(focus, GA_ROOT) != current_) return Ok(Field("id", "elsewhere") + Field("hwnd", HexHandle(focus)));
  return Ok(Field("id", static_cast<long>(focus == current_ ? 0 : GetDlgCtrlID(focus))) +
            Text("class", ClassNameOf(focus)));
}

// A hidden window counts as gone. The second gone() covers a window that vanished just as the
// process ended, when WaitFor returns false. On success current_ is cleared, so the next control
// step needs a window or msgbox step first.
Result Session::WaitGone(const std::vector<std::string>&) {
  if (!current_) return Fail("no current window");
  HWND window = current_;
  auto gone = [&] { return !IsWindow(window) || !IsWindowVisible(window); };
  if (WaitFor(gone, timeout_) || gone()) {
    current_ = nullptr;
    return Ok(Ended() ? EndedFields() : std::string());
  }
  return Fail("window still there after " + std::to_string(timeout_) + " ms", Field("hwnd", HexHandle(window)));
}

// A blocking wait on the process handle, bounded by timeout_; no polling is needed here.
Result Session::WaitExit(const std::vector<std::string>&) {
  if (WaitForSingleObject(process_.hProcess, timeout_) != WAIT_OBJECT_0)
    return Fail("process still running after " + std::to_string(timeout_) + " ms");
  return Ok(Field("code", ExitCode()));
}

// A click whose handler opened a dialog or message box returned while the
// handler still ran; this waits for every such handler to return, so that
// what the program does after its last window is over before a test looks.
Result Session::WaitHandled(const std::vector<std::string>&) {
  // Every action thread not yet reaped must have seen its handler return. An ended program also
  // counts as handled.
  auto handled = [&] {
    for (const auto& action : actions_)
      if (!action->finished) return false;
    return true;
  };
  if (WaitFor(handled, timeout_) || handled()) return Ok(Ended() ? EndedFields() : std::string());
  if (Ended()) return Ok(EndedFields());
  // Shows the windows that are still up, which are likely why a handler has not returned.
  for (HWND window : TopLevelWindows(process_.dwProcessId, true)) EmitWindow(window);
  return Fail("program still busy after " + std::to_string(timeout_) + " ms");
}

// Exit code only once the process has ended.
Result Session::Status(const std::vector<std::string>&) {
  if (Ended()) return Ok(Field("running", 0L) + Field("code", ExitCode()));
  return Ok(Field("running", 1L));
}

// Whether the current window's thread takes a message within the time
// given: what Windows asks before it calls a window "not responding".
Result Session::Ping(const std::vector<std::string>& args) {
  Result failure{};
  if (!NeedCurrent(failure)) return failure;
  long ms;
  if (!ParseInt(args[0], ms) || ms <= 0) return Fail("ping needs milliseconds");
  DWORD start = GetTickCount();
  DWORD_PTR answer = 0;
  LRESULT answered = SendMessageTimeoutA(current_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                         static_cast<UINT>(ms), &answer);
  return Ok(Field("answered", answered ? 1L : 0L) + Field("ms", static_cast<long>(GetTickCount() - start)));
}

// Zero is allowed and returns at once.
Result Session::Sleep(const std::vector<std::string>& args) {
  long ms;
  if (!ParseInt(args[0], ms) || ms < 0) return Fail("sleep needs milliseconds");
  ::Sleep(static_cast<DWORD>(ms));
  return Ok();
}

// A program that ended on its own is reported with killed=0 and its own exit code.
Result Session::Kill(const std::vector<std::string>&) {
  if (Ended()) return Ok(Field("code", ExitCode()) + Field("killed", 0L));
  TerminateProcess(process_.hProcess, 1);
  WaitForSingleObject(process_.hProcess, timeout_);
  return Ok(Field("code", ExitCode()) + Field("killed", 1L));
}

// Records the windows already open, then sends the message on a new thread and waits until its
// handler returns or a window not in that record appears. In the second case done=0 and opened
// name the new window, which a window or msgbox step can then pick up.
Result Session::Act(HWND target, UINT message, WPARAM wParam, LPARAM lParam, const std::string& fields) {
  std::vector<HWND> before = TopLevelWindows(process_.dwProcessId, true);
  std::set<HWND> known(before.begin(), before.end());
  auto action = std::make_unique<Action>();
  action->target = target;
  action->message = message;
  action->wParam = wParam;
  action->lParam = lParam;
  action->thread = CreateThread(nullptr, 0, RunAction, action.get(), 0, nullptr);
  if (!action->thread) return Fail("cannot start the action thread", fields);
  Action& running = *action;
  // Ownership moves to actions_ before the wait, so the Action outlives this call while its thread
  // may still be blocked. running stays valid because the Action lives on the heap.
  actions_.push_back(std::move(action));

  HWND opened = nullptr;
  bool settled = WaitFor(
      [&] {
        if (running.finished) return true;
        for (HWND window : TopLevelWindows(process_.dwProcessId, true))
          if (!known.count(window)) {
            opened = window;
            return true;
          }
        return false;
      },
      timeout_);
  // An ended process also counts as done, since its handler can no longer run.
  if (running.finished || Ended()) return Ok(fields + Field("done", 1L) + (Ended() ? EndedFields() : ""));
  if (settled && opened)
    return Ok(fields + Field("done", 0L) + Field("opened", HexHandle(opened)) + Text("caption", CaptionOf(opened)));
  return Fail("program still busy after " + std::to_string(timeout_) + " ms", fields);
}

// Returns as soon as the window list differs in content or order, and otherwise after kSettleMs.
void Session::Settle() {
  std::vector<HWND> before = TopLevelWindows(process_.dwProcessId, true);
  WaitFor([&] { return TopLevelWindows(process_.dwProcessId, true) != before; }, kSettleMs);
}

// An erased entry's thread has set finished just before returning, so the infinite wait on it ends
// almost at once. Unfinished actions stay for a later step.
void Session::ReapActions() {
  for (auto it = actions_.begin(); it != actions_.end();) {
    if ((*it)->finished) {
      WaitForSingleObject((*it)->thread, INFINITE);
      CloseHandle((*it)->thread);
      it = actions_.erase(it);
    } else {
      ++it;
    }
  }
}

// Runs the steps from `next` until it reports no more; returns the exit code.
int RunSteps(const std::function<bool(std::string&)>& next, bool stopAtFailure) {
  Session session;
  bool failed = false;
  std::string line;
  while (next(line)) {
    Step step;
    std::string error;
    if (!ParseStep(line, step, error)) {
      Emit("fail parse" + Text("line", line) + Text("reason", error));
      failed = true;
    } else if (step.verb.empty()) {
      continue;
    } else {
      Result result = session.Run(step);
      Emit((result.ok ? "ok " : "fail ") + step.verb + result.fields);
      failed = failed || !result.ok;
    }
    if (failed && stopAtFailure) break;
  }
  session.Finish();
  return failed ? 1 : 0;
}

// Lines end at \n only; in binary mode a \r before it stays part of the line. A last line without
// a newline is still returned, and an empty remainder ends the input.
bool ReadLine(std::FILE* file, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  return !line.empty();
}

}  // namespace

int main(int argc, char** argv) {
  // Binary mode on both streams keeps the program's bytes and the line ends free of CRLF
  // translation.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || (args.size() == 1 && args[0] == "-"))
    return RunSteps([](std::string& line) { return ReadLine(stdin, line); }, false);
  if (args[0] == "-e") {
    // Arguments must alternate strictly as -e STEP. "-e a b", with three arguments, is not paired
    // and falls through to the usage line with exit code 2.
    bool paired = args.size() % 2 == 0;
    for (size_t i = 0; paired && i < args.size(); i += 2) paired = args[i] == "-e";
    if (paired) {
      size_t i = 0;
      return RunSteps(
          [&](std::string& line) {
            if (i >= args.size()) return false;
            line = args[i + 1];
            i += 2;
            return true;
          },
          true);
    }
  }
  // A single argument not starting with '-' is a step file; for an empty argument the test reads
  // the string's terminating NUL.
  if (args.size() == 1 && args[0][0] != '-') {
    std::FILE* file = std::fopen(args[0].c_str(), "rb");
    if (!file) {
      Emit("fail open" + Text("file", args[0]) + Text("reason", "cannot open the step file"));
      return 2;
    }
    int code = RunSteps([&](std::string& line) { return ReadLine(file, line); }, true);
    std::fclose(file);
    return code;
  }
  Emit("fail usage reason=\"qelp-driver.exe [-] | FILE | -e STEP [-e STEP ...]\"");
  return 2;
}
