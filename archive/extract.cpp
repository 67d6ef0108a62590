#include "archive/extract.h"

#include "archive/crypt.h"
#include "archive/inflate_entry.h"
#include "archive/stored_copy.h"
#include "dialogs/questions.h"
#include "dialogs/resource_ids.h"
#include "paths/entry_names.h"
#include "paths/paths.h"
#include "platform/platform.h"
#include "startup/archive_file.h"
#include "startup/global_state.h"

static const char kErrorCaption[] = "Fehler :";

static void Deselect(HWND list) { SendMessageA(list, LB_SETSEL, FALSE, ListCursor); }

static void ShowStatus(HWND dialog, const char* text) {
  SendMessageA(GetDlgItem(dialog, IDC_STATUSLINE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

static bool AllZero(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes[i]) return false;
  }
  return true;
}

// A streaming writer leaves an entry's sizes and CRC-32 to the data
// descriptor behind its data, and its local header says 0 for both: such an
// entry cannot be read from its local header. Only a descriptor right behind
// the name that says "empty" (with or without its signature) shows that the
// entry really holds nothing.
static bool SizesOnlyInDescriptor() {
  if (!(CurrentHeader.Flags & EntryHasDescriptor) || CurrentHeader.CompressedSize != 0) return false;
  uint8_t descriptor[DataDescriptorSize];
  FillBytes(descriptor, 0xFF, sizeof descriptor);
  uint32_t got = ReadArchive(descriptor, sizeof descriptor);
  uint32_t signature = 0;
  CopyBytes(&signature, descriptor, sizeof signature);
  bool emptyWithSignature = got == DataDescriptorSize && signature == DataDescriptorSignature && AllZero(descriptor + 4, 12);
  bool emptyWithout = got >= 12 && AllZero(descriptor, 12);
  return !emptyWithSignature && !emptyWithout;
}

// Why an entry is not extracted at all, before anything is asked or made:
// its name would leave the target or name a device, the walk kept only part
// of its name, or its header cannot describe its data.
static bool EntryIsRefused(const Text& name, bool nameCut) {
  if (nameCut || EntryNameProblem(name) != NameProblem::None) return true;
  if ((CurrentHeader.Flags & EntryEncrypted) && CurrentHeader.CompressedSize < EncryptionHeaderSize) return true;
  return SizesOnlyInDescriptor();
}

enum class PasswordStage : uint8_t { Taken, Refused, HeaderCut };

// The block is zeroed first: an archive that ends inside the encryption
// header must not have its password tested on bytes never read.
static PasswordStage SettlePassword() {
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(HeaderBlockSize));
  FillBytes(block, 0, HeaderBlockSize);
  PasswordStage stage = PasswordStage::HeaderCut;
  if (ReadArchive(block + EncryptionHeaderSize, EncryptionHeaderSize) == EncryptionHeaderSize) {
    uint32_t timeAndDate = CurrentHeader.ModTime | static_cast<uint32_t>(CurrentHeader.ModDate) << 16;
    auto check = [&] {
      return CheckEncryptionHeader(block, EncryptionHeaderSize, CurrentHeader.Flags, ActivePassword, timeAndDate,
                                   CurrentHeader.Crc32);
    };
    bool taken = ActivePassword.len > 0 && check();
    for (int asked = 0; !taken && asked < 3; ++asked) {
      DialogBoxParamA(ModuleInstance(), "PASSWD", nullptr, PasswordProc, 0);
      ActivePassword = TextFromBuffer(PasswordText, static_cast<uint16_t>(PasswordLength & 0xFFFF));
      taken = check();
    }
    stage = taken ? PasswordStage::Taken : PasswordStage::Refused;
  }
  MemFree(block);
  return stage;
}

// The target, a backslash and the name. TargetDir loses one trailing
// backslash in place: C:\out\ and C:\out both give C:\out\name.
static Text OutputPath(const Text& name) {
  AppendBackslash(TargetDir);
  uint16_t withBackslash = static_cast<uint16_t>(TextLength(TargetDir));
  StripBackslash(TargetDir);
  Text path = TextFromBuffer(TargetDir, withBackslash);
  AppendText(path, "\\");
  AppendText(path, name.s);
  return path;
}

enum class ExistingFile : uint8_t { Write, Keep };

static ExistingFile AskAboutExistingFile(const Text& path) {
  if (OverwriteMode == 1) return ExistingFile::Keep;
  if (OverwriteMode != 2) return ExistingFile::Write;
  ExistingFileName = NamePart(path);
  DialogBoxParamA(ModuleInstance(), "FileExist", nullptr, FileExistProc, 0);
  return OverwriteAnswer == 0 ? ExistingFile::Keep : ExistingFile::Write;
}

// One waiting window message is let through per extracted entry, so the
// main dialog answers its buttons during a long run.
static void LetOneMessageThrough() {
  MSG message;
  if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Writes the entry's data into OutputFile and says whether it matches its
// CRC-32 and was written whole.
static bool WriteEntryData(HWND dialog, const Text& path) {
  Text status = TextOf("Extracting: ");
  AppendText(status, path.s);
  ShowStatus(dialog, status.s);
  LetOneMessageThrough();
  RunningCrc = 0xFFFFFFFF;
  OutputIncomplete = 0;
  CompressedLeft = static_cast<int32_t>(CurrentHeader.CompressedSize);
  if (CurrentHeader.Flags & EntryEncrypted) CompressedLeft -= static_cast<int32_t>(EncryptionHeaderSize);
  if (CurrentHeader.Method == MethodStored) {
    CopyStoredEntry();
  } else {
    InflateEntry();
  }
  return !OutputIncomplete && (RunningCrc ^ 0xFFFFFFFF) == CurrentHeader.Crc32;
}

AfterEntry ExtractEntry(HWND dialog, HWND list, const Text& name, bool nameCut, bool& entryReady) {
  if (!IsEntrySelected(list, name.s)) return AfterEntry::Next;
  entryReady = false;
  if (EntryIsRefused(name, nameCut)) {
    entryReady = true;  // the item stays selected: the run ends with the failure report
    return AfterEntry::Next;
  }
  if (CurrentHeader.Flags & EntryEncrypted) {
    PasswordStage stage = SettlePassword();
    if (stage == PasswordStage::Refused) return AfterEntry::EndLoop;
    if (stage == PasswordStage::HeaderCut) {
      entryReady = true;
      return AfterEntry::Next;
    }
  }
  entryReady = true;
  // Before any file is made or truncated: an unknown method touches nothing.
  if (CurrentHeader.Method != MethodStored && CurrentHeader.Method != MethodDeflated) {
    MessageBoxA(nullptr, "Unbekannter Kompressionstyp .", kErrorCaption, MB_OK);
    return AfterEntry::Return;
  }

  Text path = OutputPath(name);
  if (path.len > MaxOutputPath) return AfterEntry::Next;  // never written under a cut path
  if (PathExists(path.s)) {
    if (AskAboutExistingFile(path) == ExistingFile::Keep) {
      Deselect(list);
      return AfterEntry::Next;
    }
  } else {
    Text directory = ParentPath(path);
    CreateMissingDirectories(directory);
    if (!PathExists(directory.s)) {
      MessageBoxA(nullptr, directory.s, "Fehler im Verzeichnis .", MB_OK);
      return AfterEntry::EndLoop;
    }
  }

  OutputFile = CreateFileA(path.s, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (OutputFile == INVALID_HANDLE_VALUE) {
    OutputFile = nullptr;
    MessageBoxA(nullptr, path.s, "File kann nicht ge\xF6" "ffnet werden .", MB_OK);
    return AfterEntry::Next;
  }
  if (WriteEntryData(dialog, path)) Deselect(list);
  if (!CloseHandle(OutputFile)) MessageBoxA(nullptr, path.s, "File kann nicht geschlossen werden .", MB_OK);
  OutputFile = nullptr;
  return AfterEntry::Next;
}

void ReportExtractionEnd(HWND dialog, HWND list, bool entryReady) {
  if (!entryReady) return;
  if (SendMessageA(list, LB_GETSELCOUNT, 0, 0) == 0) {
    MessageBoxA(nullptr, "Alle Files sind entpackt .", "Ready", MB_OK);
    ExtractionSucceeded = 1;
    return;
  }
  MessageBoxA(nullptr, "Das selektierte File kann nicht entpackt werden .", kErrorCaption, MB_OK);
  ShowStatus(dialog, "The selected file(s) couldn't get extracted");
  ExtractionSucceeded = 0;
}
