// A deflated entry (method 8) from the archive into OutputFile: the
// decoder of inflate/ fed with the entry's data, decrypted as it arrives,
// its output written through WriteOutput (and so through RunningCrc).
#pragma once

// The same set-up as CopyStoredEntry: the archive at the entry's first
// data byte, CompressedLeft its data bytes, RunningCrc started, OutputFile
// open, and for an encrypted entry the keys as the password check left
// them. A stream the decoder refuses marks the output incomplete, so the
// entry fails its CRC-32 comparison even where the bytes written so far
// would match.
void InflateEntry();
