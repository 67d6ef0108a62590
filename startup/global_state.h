// The state the subsystems share: plain module-level variables, read and
// written directly, all on the one GUI thread. Grouped by the module that
// declares them.
#pragma once

#include <cstdint>

#include "paths/text.h"
#include "startup/package_format.h"
#include "platform/win32api.h"

// The package group's text buffers: 255 characters, or a temporary path of
// up to 260 bytes with its NUL.
constexpr int PackageTextSize = 261;

// ---- archive-reading group --------------------------------------------
extern HANDLE ArchiveFile;
extern uint32_t* CrcTable;       // 1,028-byte block; the table fills 1,024
extern uint32_t RunningCrc;
// Kept volatile so that the walk really computes the signature at run time
// and the image never holds its four bytes as a constant.
extern volatile uint32_t HeaderSignature;
extern int32_t CompressedLeft;
extern HANDLE OutputFile;
// Set when the entry being extracted is known not to be whole: a write took
// fewer bytes than it was given, the archive ended inside its data, the
// decoder refused its stream, or it made more bytes than the header states.
// Nothing more is read or written for it then.
extern uint8_t OutputIncomplete;
// Bytes written for the entry being extracted.
extern uint32_t OutputBytes;
extern LocalHeader CurrentHeader;
// The three keys of the traditional decryption.
extern uint32_t CryptKeys[3];

// ---- general group ------------------------------------------------------
extern int32_t ArchiveBase;
extern int32_t ArchivePos;
extern char TargetDir[256];
extern char PasswordText[80];
extern int32_t PasswordLength;
extern Text ActivePassword;
extern uint8_t OverwriteMode;    // 0 overwrite, 1 don't overwrite, 2 confirm
extern uint8_t OverwriteAnswer;
extern Text ExistingFileName;
extern HWND MainWindow;
extern uint8_t ExtractionSucceeded;

// ---- package group --------------------------------------------------------
extern char* CaptionText;
extern uint8_t HasCaption;
extern char* DefaultDir;
extern uint8_t HasDefaultDir;
extern char* RunCommand;
extern uint8_t HasRunCommand;
extern uint8_t ShowRunCheckbox;
extern uint8_t OfferFileSelection;
extern uint8_t HideOverwriteChoice;
extern int32_t InitialOverwriteButton;
extern char* SelectedDir;

// Module start-up and shutdown: the four package text buffers live from
// before the entry procedure until after it.
void StartupModules();
void ShutdownModules();
