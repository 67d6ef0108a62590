// The 256-byte package header at file offset StubSize: magic "ZXK", a flags
// byte, three length bytes, then caption, default directory and run command
// back to back, without terminators.
#pragma once

#include <cstdint>

// Flags byte of the package header.
constexpr uint8_t FlagShowRunCheckbox = 0x01;
constexpr uint8_t FlagOfferFileSelection = 0x02;
constexpr uint8_t FlagHideOverwriteChoice = 0x04;
constexpr uint8_t FlagOverwriteMask = 0x18;
constexpr uint8_t FlagOverwriteAlways = 0x08;
constexpr uint8_t FlagOverwriteNever = 0x10;

// Positions the archive file and records the result in ArchivePos: the new
// position, or -1 when the seek failed.
void SeekArchive(int32_t offset, uint16_t origin);
void ReadPackageHeader();
