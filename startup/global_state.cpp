/*
 * Defines the run's state as plain globals, with a set-up and a tear-down for its four text
 * buffers: StartupModules allocates SelectedDir, DefaultDir, RunCommand and CaptionText, each
 * PackageTextSize bytes and empty, and ShutdownModules empties the two Text values and frees those
 * buffers. StartupModules must run before any buffer is written.
 */
#include "startup/global_state.h"

#include "platform/platform.h"

HANDLE ArchiveFile;
uint32_t* CrcTable;
uint32_t RunningCrc;
volatile uint32_t HeaderSignature;
int32_t CompressedLeft;
HANDLE OutputFile;
uint8_t OutputIncomplete;
uint32_t OutputBytes;
LocalHeader CurrentHeader;
uint32_t CryptKeys[3];

int32_t ArchiveBase;
int32_t ArchivePos;
char TargetDir[256];
char PasswordText[80];
int32_t PasswordLength;
Text ActivePassword;
uint8_t OverwriteMode;
uint8_t OverwriteAnswer;
Text ExistingFileName;
HWND MainWindow;
uint8_t ExtractionSucceeded;

char* CaptionText;
uint8_t HasCaption;
char* DefaultDir;
uint8_t HasDefaultDir;
char* RunCommand;
uint8_t HasRunCommand;
uint8_t ShowRunCheckbox;
uint8_t OfferFileSelection;
uint8_t HideOverwriteChoice;
int32_t InitialOverwriteButton;
char* SelectedDir;

// Only the first byte is set, so the buffer reads as an empty string until text is copied in.
static char* NewPackageText() {
  char* buffer = static_cast<char*>(MemAlloc(PackageTextSize));
  buffer[0] = 0;
  return buffer;
}

// Nulls the pointer as well, so no freed address stays in the global.
static void ReleasePackageText(char*& buffer) {
  MemFree(buffer);
  buffer = nullptr;
}

void StartupModules() {
  SelectedDir = NewPackageText();
  DefaultDir = NewPackageText();
  RunCommand = NewPackageText();
  CaptionText = NewPackageText();
}

void ShutdownModules() {
  ActivePassword = EmptyText();
  ExistingFileName = EmptyText();
  ReleasePackageText(SelectedDir);
  ReleasePackageText(DefaultDir);
  ReleasePackageText(RunCommand);
  ReleasePackageText(CaptionText);
}
