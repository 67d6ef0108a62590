// The state of one run of the program, by owner: the package's settings
// (written by the header reader), the run's settings (the main dialog's,
// read and kept by the extraction), the texts the dialogs hand each other,
// and the archive with its CRC tables. The entry procedure owns it and
// passes it by reference; nothing reaches it any other way.
#pragma once

#include <cstdint>

#include "archive/archive_reader.h"
#include "archive/crc32.h"
#include "archive/entry_list.h"
#include "archive/extract.h"
#include "paths/text.h"
#include "platform/win32api.h"

// The package group's text buffers: 255 characters, or a temporary path of
// up to 260 bytes with its NUL.
constexpr int PackageTextSize = 261;

// From the package header (startup/package_header.h).
struct PackageSettings {
  char CaptionText[PackageTextSize];
  uint8_t HasCaption;
  char DefaultDir[PackageTextSize];
  uint8_t HasDefaultDir;
  char RunCommand[PackageTextSize];
  uint8_t HasRunCommand;
  uint8_t ShowRunCheckbox;
  uint8_t OfferFileSelection;
  uint8_t HideOverwriteChoice;
  int32_t InitialOverwriteButton;  // 501, 502 or 503
};

// What the dialogs hand each other: the directory dialogs their working
// directory, the password question its text, the overwrite question the
// name it asks about and its answer.
struct DialogTexts {
  char SelectedDir[PackageTextSize];
  char PasswordText[80];
  int32_t PasswordLength;
  Text ExistingFileName;
  uint8_t OverwriteAnswer;  // 1 overwrite this file, 0 leave it
  HWND MainWindow;          // null until the main dialog has started
};

struct GlobalState {
  HANDLE ArchiveFile;  // the program's own file, which the archive is read from
  CrcTables* CrcTable;
  ArchiveReader Archive;
  PackageSettings Package;
  RunSettings Run;  // TargetDir, OverwriteMode, ActivePassword
  DialogTexts Dialogs;
  EntryList Entries;  // the entries as the list walk found them
  uint8_t ExtractionSucceeded;
};
