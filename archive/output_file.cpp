#include "archive/output_file.h"

#include "archive/entry_data.h"
#include "paths/paths.h"
#include "platform/platform.h"

static void AppendHex4(Text& text, uint16_t value) {
  char digits[5];
  for (int i = 3; i >= 0; --i, value >>= 4) digits[i] = "0123456789abcdef"[value & 15];
  digits[4] = 0;
  AppendText(text, digits);
}

// "~" and four hex digits. Five characters: a path of up to 255 characters
// ends in a name of at least one, so its folder with a name of five more
// still fits the 259 characters a path may have.
static Text TemporaryName(const Text& folder, uint16_t number) {
  Text name = folder;
  if (name.len == 0 || name.s[name.len - 1] != '\\') AppendText(name, "\\");
  AppendText(name, "~");
  AppendHex4(name, number);
  return name;
}

// The target, a backslash and the name, with the name's slashes turned
// into backslashes. A target that ends in a backslash (C:\) does not get a
// second one.
static Text OutputPath(const ExtractionRun& run, const Text& name) {
  Text path = TextOf(run.Settings->TargetDir);
  if (path.len > 0 && path.s[path.len - 1] == '\\') path.s[--path.len] = 0;
  AppendText(path, "\\");
  AppendText(path, name.s);
  SlashesToBackslashes(path.s);
  return path;
}

// A folder entry makes its folder, through the same directory creation as
// the folders of files, and is done once the folder is there.
static EntryOutcome MakeFolder(ExtractionRun& run, const Text& name, Text& subject) {
  subject = OutputPath(run, name);
  while (subject.len > 0 && subject.s[subject.len - 1] == '\\') subject.s[--subject.len] = 0;
  if (subject.len > MaxOutputPath) return EntryOutcome::NameRefused;
  CreateMissingDirectories(subject);
  return KindOfPath(subject) == PathKind::Folder ? EntryOutcome::FolderMade : EntryOutcome::FolderFailed;
}

enum class OutputStart : uint8_t { Created, FolderMissing, Failed };

// Creates a file in the folder of `path` under a name that no file there
// has: it is created exclusively, so it cannot be another's, and a name
// left by a run that was killed is stepped over.
static OutputStart CreateTemporaryFile(ExtractionRun& run, const Text& path, EntryExtraction& entry) {
  Text folder = ParentPath(path);
  for (uint32_t tries = 0; tries <= 0xFFFF; ++tries) {
    entry.Temporary = TemporaryName(folder, run.TemporaryNumber++);
    entry.OutputFile =
        CreateFileA(entry.Temporary.s, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (entry.OutputFile != INVALID_HANDLE_VALUE) return OutputStart::Created;
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  entry.OutputFile = nullptr;
  return GetLastError() == ERROR_PATH_NOT_FOUND ? OutputStart::FolderMissing : OutputStart::Failed;
}

// The folder of an entry's file is made only when the file cannot be
// created for want of it: a run asks no existence question of a folder
// that is there.
static EntryOutcome StartFile(ExtractionRun& run, const Text& path, EntryExtraction& entry, Text& subject) {
  OutputStart start = CreateTemporaryFile(run, path, entry);
  if (start == OutputStart::FolderMissing) {
    Text directory = ParentPath(path);
    CreateMissingDirectories(directory);
    if (KindOfPath(directory) == PathKind::None) {
      subject = directory;
      return EntryOutcome::FolderFailed;
    }
    run.MadeFolder = directory;
    start = CreateTemporaryFile(run, path, entry);
  }
  return start == OutputStart::Created ? EntryOutcome::Extracted : EntryOutcome::CannotCreate;
}

// With "Overwrite" nothing needs asking: the finished file replaces
// whatever file is there, and a folder in the way refuses the rename.
// Otherwise one question tells a file to keep or ask about from a folder
// in the way and from nothing there.
static EntryOutcome SettleExistingFile(const ExtractionRun& run, const Text& path) {
  uint8_t mode = run.Settings->OverwriteMode;
  if (mode != 1 && mode != 2) return EntryOutcome::Extracted;
  PathKind kind = KindOfPath(path);
  if (kind == PathKind::Folder) return EntryOutcome::FolderInTheWay;
  if (kind == PathKind::None) return EntryOutcome::Extracted;
  if (mode == 1 || !run.Host.AskOverwrite(run.Host.context, path)) return EntryOutcome::Kept;
  return EntryOutcome::Extracted;
}

static bool InFolder(const Text& path, const Text& folder) {
  Text parent = ParentPath(path);
  return folder.len > 0 && parent.len == folder.len && TextEquals(parent, folder.s);
}

// In a folder this run made, nothing but the run's own files can be in the
// way, and asking about each name would cost a search of the folder per
// entry: the question waits for the rare name that is taken.
static EntryOutcome Open(ExtractionRun& run, const Text& name, EntryExtraction& entry, Text& subject) {
  subject = OutputPath(run, name);
  if (subject.len > MaxOutputPath) return EntryOutcome::NameRefused;  // never written under a cut path
  entry.ExistingUnasked = InFolder(subject, run.MadeFolder);
  if (!entry.ExistingUnasked) {
    EntryOutcome settled = SettleExistingFile(run, subject);
    if (settled != EntryOutcome::Extracted) return settled;
  }
  EntryOutcome started = StartFile(run, subject, entry, subject);
  if (started == EntryOutcome::Extracted && InFolder(subject, run.MadeFolder)) entry.ExistingUnasked = true;
  return started;
}

// A failed write may still have put some bytes into the file: the count it
// reports is what the file holds.
static uint32_t Write(EntryExtraction& entry, const uint8_t* data, uint32_t count) {
  DWORD written = 0;
  WriteFile(entry.OutputFile, data, count, &written, nullptr);
  return written;
}

// The finished file takes its name; where nobody asked whether the name is
// taken, a rename that would replace nothing goes first, and only a name
// that is taken is settled as an existing file is.
static EntryOutcome Rename(ExtractionRun& run, const EntryExtraction& entry, const Text& path) {
  if (entry.ExistingUnasked) {
    if (MoveFileExA(entry.Temporary.s, path.s, 0)) return EntryOutcome::Extracted;
    if (KindOfPath(path) == PathKind::None) return EntryOutcome::CannotReplace;
    EntryOutcome settled = SettleExistingFile(run, path);
    if (settled != EntryOutcome::Extracted) return settled;
  }
  return MoveFileExA(entry.Temporary.s, path.s, MOVEFILE_REPLACE_EXISTING) ? EntryOutcome::Extracted
                                                                            : EntryOutcome::CannotReplace;
}

// A file named while open replaced nothing, so one that then cannot be
// closed is deleted under its new name as it would be under the temporary.
static EntryOutcome CloseNamed(EntryExtraction& entry, const Text& path) {
  BOOL closed = CloseHandle(entry.OutputFile);
  entry.OutputFile = nullptr;
  if (closed) return EntryOutcome::Extracted;
  DeleteFileA(path.s);
  return EntryOutcome::CannotClose;
}

// A whole entry takes its name, while still open where its name is free
// (the common case, and the cheapest), otherwise after the close, settled
// as an existing file is; anything else, and an entry whose file cannot be
// closed or named, is deleted.
static EntryOutcome Close(ExtractionRun& run, EntryExtraction& entry, const Text& subject, EntryOutcome decoded) {
  if (decoded == EntryOutcome::Extracted && IsPlainDrivePath(subject.s) && NameOpenFile(entry.OutputFile, subject.s)) {
    return CloseNamed(entry, subject);
  }
  EntryOutcome end = CloseHandle(entry.OutputFile) ? decoded : EntryOutcome::CannotClose;
  entry.OutputFile = nullptr;
  if (end == EntryOutcome::Extracted) end = Rename(run, entry, subject);
  if (end != EntryOutcome::Extracted) DeleteFileA(entry.Temporary.s);
  return end;
}

const EntryOutput FileOutput = {MakeFolder, Open, Write, Close};
