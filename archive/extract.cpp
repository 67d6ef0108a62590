#include "archive/extract.h"

#include "archive/crypt.h"
#include "archive/inflate_entry.h"
#include "archive/output_file.h"
#include "archive/progress.h"
#include "archive/stored_copy.h"
#include "dialogs/questions.h"
#include "dialogs/resource_ids.h"
#include "paths/entry_names.h"
#include "paths/paths.h"
#include "platform/platform.h"
#include "startup/archive_file.h"
#include "startup/global_state.h"

static const char kErrorCaption[] = "Fehler :";
static const char kCannotOpen[] = "File kann nicht ge\xF6" "ffnet werden .";

// One Start: the list, and for each entry (by its position in the walk)
// the item that selects it.
struct ExtractionRun {
  HWND dialog;
  HWND list;
  int32_t* itemOfEntry;  // by position in the walk: the selected item, or -1
  uint32_t entries;      // items in the list
  bool anySelected;      // something was selected at Start: the run ends with a report
};

static void ShowStatus(HWND dialog, const char* text) {
  SendMessageA(GetDlgItem(dialog, IDC_STATUSLINE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

static void BeginExtraction(ExtractionRun& run, HWND dialog, HWND list) {
  run.dialog = dialog;
  run.list = list;
  BeginProgress(dialog);
  LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  run.entries = count > 0 ? static_cast<uint32_t>(count) : 0;
  run.itemOfEntry = static_cast<int32_t*>(MemAlloc(run.entries * sizeof(int32_t)));
  FillBytes(run.itemOfEntry, 0xFF, run.entries * sizeof(int32_t));
  LRESULT selected = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
  run.anySelected = selected > 0;
  if (!run.anySelected) return;
  int* items = static_cast<int*>(MemAlloc(static_cast<uint32_t>(selected) * sizeof(int)));
  LRESULT n = SendMessageA(list, LB_GETSELITEMS, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(items));
  for (LRESULT i = 0; i < n; ++i) {
    auto entry = static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(items[i]), 0));
    if (entry < run.entries) run.itemOfEntry[entry] = items[i];
  }
  MemFree(items);
}

static void Deselect(const ExtractionRun& run, int32_t item) { SendMessageA(run.list, LB_SETSEL, FALSE, item); }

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
// its name would leave the target, name a device or is not one the code
// page can hold, or its header cannot describe its data.
static bool EntryIsRefused(const EntryName& name) {
  if (name.refused || EntryNameProblem(name.text) != NameProblem::None) return true;
  if (CurrentHeader.CompressedSize > MaxEntryDataSize) return true;
  if ((CurrentHeader.Flags & EntryEncrypted) && CurrentHeader.CompressedSize < EncryptionHeaderSize) return true;
  return SizesOnlyInDescriptor();
}

// ZIP writers store folders as entries whose names end in a separator and
// that hold nothing.
static bool IsFolderEntry(const EntryName& name) {
  char last = name.text.s[name.text.len - 1];
  return (last == '/' || last == '\\') && CurrentHeader.UncompressedSize == 0;
}

enum class PasswordStage : uint8_t { Taken, Refused, HeaderCut };

// A password typed on a system whose code page is not the writer's: zip
// on Linux encrypts with the UTF-8 bytes of what was typed there.
static bool PasswordFits(uint8_t* block, const Text& password) {
  uint32_t timeAndDate = CurrentHeader.ModTime | static_cast<uint32_t>(CurrentHeader.ModDate) << 16;
  auto fits = [&](const Text& form) {
    return CheckEncryptionHeader(block, EncryptionHeaderSize, CurrentHeader.Flags, form, timeAndDate,
                                 CurrentHeader.Crc32);
  };
  if (fits(password)) return true;
  Text utf8 = AnsiToUtf8(password);
  return utf8.len != password.len && fits(utf8);
}

// The block is zeroed first: an archive that ends inside the encryption
// header must not have its password tested on bytes never read.
static PasswordStage SettlePassword() {
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(HeaderBlockSize));
  FillBytes(block, 0, HeaderBlockSize);
  PasswordStage stage = PasswordStage::HeaderCut;
  if (ReadArchive(block + EncryptionHeaderSize, EncryptionHeaderSize) == EncryptionHeaderSize) {
    bool taken = ActivePassword.len > 0 && PasswordFits(block, ActivePassword);
    for (int asked = 0; !taken && asked < 3; ++asked) {
      DialogBoxParamA(ModuleInstance(), "PASSWD", nullptr, PasswordProc, 0);
      ActivePassword = TextFromBuffer(PasswordText, static_cast<uint16_t>(PasswordLength & 0xFFFF));
      taken = PasswordFits(block, ActivePassword);
    }
    stage = taken ? PasswordStage::Taken : PasswordStage::Refused;
  }
  MemFree(block);
  return stage;
}

// The target, a backslash and the name, with the name's slashes turned
// into backslashes. A target that ends in a backslash (C:\) does not get a
// second one.
static Text OutputPath(const Text& name) {
  Text path = TextOf(TargetDir);
  if (path.len > 0 && path.s[path.len - 1] == '\\') path.s[--path.len] = 0;
  AppendText(path, "\\");
  AppendText(path, name.s);
  SlashesToBackslashes(path.s);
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

// Writes the entry's data into OutputFile and says whether it is whole: all
// its data read, as many bytes written as its header states, and their
// CRC-32 the header's.
static bool WriteEntryData(const Text& path) {
  EntryProgress(path);
  RunningCrc = 0xFFFFFFFF;
  OutputIncomplete = 0;
  OutputBytes = 0;
  CompressedLeft = static_cast<int32_t>(CurrentHeader.CompressedSize);
  if (CurrentHeader.Flags & EntryEncrypted) CompressedLeft -= static_cast<int32_t>(EncryptionHeaderSize);
  if (CurrentHeader.Method == MethodStored) {
    CopyStoredEntry();
  } else {
    InflateEntry();
  }
  return !OutputIncomplete && OutputBytes == CurrentHeader.UncompressedSize &&
         (RunningCrc ^ 0xFFFFFFFF) == CurrentHeader.Crc32;
}

// A folder entry makes its folder, through the same directory creation as
// the folders of files, and is done once the folder is there.
static AfterEntry MakeFolderEntry(const ExtractionRun& run, int32_t item, const Text& name) {
  Text folder = OutputPath(name);
  while (folder.len > 0 && folder.s[folder.len - 1] == '\\') folder.s[--folder.len] = 0;
  if (folder.len > MaxOutputPath) return AfterEntry::Next;
  CreateMissingDirectories(folder);
  if (KindOfPath(folder) == PathKind::Folder) {
    Deselect(run, item);
    return AfterEntry::Next;
  }
  MessageBoxA(nullptr, folder.s, "Fehler im Verzeichnis .", MB_OK);
  return AfterEntry::EndLoop;
}

// The folder of an entry's file is made only when the file cannot be
// created for want of it: a run asks no existence question of a folder
// that is there.
static OutputStart StartOutput(const Text& path, Text& temporary, bool& folderFailed) {
  OutputStart start = CreateOutputFile(path, temporary);
  if (start != OutputStart::FolderMissing) return start;
  Text directory = ParentPath(path);
  CreateMissingDirectories(directory);
  if (KindOfPath(directory) == PathKind::None) {
    MessageBoxA(nullptr, directory.s, "Fehler im Verzeichnis .", MB_OK);
    folderFailed = true;
    return start;
  }
  return CreateOutputFile(path, temporary);
}

// Writes the entry under a name of its own and gives it the real one only
// when it is whole.
static AfterEntry WriteEntryFile(const ExtractionRun& run, int32_t item, const Text& path) {
  Text temporary;
  bool folderFailed = false;
  if (StartOutput(path, temporary, folderFailed) != OutputStart::Created) {
    if (folderFailed) return AfterEntry::EndLoop;
    MessageBoxA(nullptr, path.s, kCannotOpen, MB_OK);
    return AfterEntry::Next;
  }
  bool whole = WriteEntryData(path);
  switch (FinishOutputFile(temporary, path, whole)) {
    case OutputEnd::Named: Deselect(run, item); break;
    case OutputEnd::CannotClose: MessageBoxA(nullptr, path.s, "File kann nicht geschlossen werden .", MB_OK); break;
    case OutputEnd::CannotName: MessageBoxA(nullptr, path.s, kCannotOpen, MB_OK); break;
    case OutputEnd::Discarded: break;
  }
  return AfterEntry::Next;
}

// With "Overwrite" nothing needs asking: the finished file replaces
// whatever file is there, and a folder in the way refuses the rename.
// Otherwise one question tells a file to keep or ask about from a folder
// in the way and from nothing there.
static bool ExistingFileSettles(const ExtractionRun& run, int32_t item, const Text& path, AfterEntry& after) {
  if (OverwriteMode != 1 && OverwriteMode != 2) return false;
  PathKind kind = KindOfPath(path);
  after = AfterEntry::Next;
  if (kind == PathKind::Folder) {
    MessageBoxA(nullptr, path.s, kCannotOpen, MB_OK);
    return true;
  }
  if (kind == PathKind::File && AskAboutExistingFile(path) == ExistingFile::Keep) {
    Deselect(run, item);
    return true;
  }
  return false;
}

// The walk's visitor in extract mode.
static AfterEntry ExtractEntry(void* context, const EntryName& name, uint32_t entryNumber) {
  ExtractionRun& run = *static_cast<ExtractionRun*>(context);
  int32_t item = entryNumber < run.entries ? run.itemOfEntry[entryNumber] : -1;
  if (item < 0) return AfterEntry::Next;
  if (ArchivePos == -1) return AfterEntry::EndLoop;  // its data lies where no seek reaches
  if (EntryIsRefused(name)) return AfterEntry::Next;  // the item stays selected: the run ends with the failure report
  if (IsFolderEntry(name)) return MakeFolderEntry(run, item, name.text);
  // Before any password is asked for or any file made: an unknown method
  // (AES, say, which also sets the encryption bit) touches nothing.
  if (CurrentHeader.Method != MethodStored && CurrentHeader.Method != MethodDeflated) {
    MessageBoxA(nullptr, "Unbekannter Kompressionstyp .", kErrorCaption, MB_OK);
    return AfterEntry::Return;
  }
  if (CurrentHeader.Flags & EntryEncrypted) {
    PasswordStage stage = SettlePassword();
    if (stage == PasswordStage::Refused) return AfterEntry::EndLoop;
    if (stage == PasswordStage::HeaderCut) return AfterEntry::Next;
  }

  Text path = OutputPath(name.text);
  if (path.len > MaxOutputPath) return AfterEntry::Next;  // never written under a cut path
  AfterEntry after;
  if (ExistingFileSettles(run, item, path, after)) return after;
  return WriteEntryFile(run, item, path);
}

static void EndExtraction(ExtractionRun& run, bool report) {
  MemFree(run.itemOfEntry);
  run.itemOfEntry = nullptr;
  EndProgress();
  if (!report || !run.anySelected) return;
  if (SendMessageA(run.list, LB_GETSELCOUNT, 0, 0) == 0) {
    MessageBoxA(nullptr, "Alle Files sind entpackt .", "Ready", MB_OK);
    ExtractionSucceeded = 1;
    return;
  }
  MessageBoxA(nullptr, "Das selektierte File kann nicht entpackt werden .", kErrorCaption, MB_OK);
  ShowStatus(run.dialog, "The selected file(s) couldn't get extracted");
  ExtractionSucceeded = 0;
}

void ExtractArchive(HWND dialog, HWND list) {
  ExtractionRun run;
  BeginExtraction(run, dialog, list);
  WalkEnd end = WalkEntries(ExtractEntry, &run);
  EndExtraction(run, end == WalkEnd::Finished || end == WalkEnd::Stopped);
}
