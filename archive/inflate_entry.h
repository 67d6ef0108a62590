// A deflated entry (method 8): the decoder of inflate/ fed with the entry's
// data, decrypted as it arrives, its output written through WriteOutput.
#pragma once

#include "archive/entry_data.h"

// The same set-up as CopyStoredEntry. A stream the decoder refuses breaks
// the entry, even where the bytes written so far would match, and the
// decoder's reason goes to the run's DamageReason.
void InflateEntry(EntryExtraction& entry);
