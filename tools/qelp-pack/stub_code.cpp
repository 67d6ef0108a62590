// The only file of qelp-pack that includes the stub's headers: their
// globals (OutputFile, CurrentHeader, ...) stay out of the tool's namespace.
#include "stub_code.h"

#include "archive/crc32.h"
#include "archive/crypt.h"
#include "archive/walker.h"
#include "paths/entry_names.h"
#include "platform/platform.h"
#include "startup/global_state.h"

namespace qelp::stub {

void Prepare() {
  if (CrcTable != nullptr) return;
  // The block the stub's entry procedure obtains before it reads anything.
  CrcTable = static_cast<uint32_t*>(MemAlloc(CrcTableBlockSize));
  BuildCrcTable();
}

uint32_t CrcUpdate(uint32_t running, const uint8_t* data, size_t count) {
  while (count > 0) {
    const int32_t piece = count > 0x40000000 ? 0x40000000 : static_cast<int32_t>(count);
    CrcUpdateBuffer(data, piece, running);
    data += piece;
    count -= static_cast<size_t>(piece);
  }
  return running;
}

bool TakesPassword(const uint8_t* stored, uint16_t flags, const std::string& password, uint32_t timeAndDate,
                   uint32_t crc) {
  uint8_t block[HeaderBlockSize];
  for (uint32_t i = 0; i < EncryptionHeaderSize; ++i) block[EncryptionHeaderSize + i] = stored[i];
  return CheckEncryptionHeader(block, EncryptionHeaderSize, flags, TextOf(password.c_str()), timeAndDate, crc);
}

void Decrypt(uint8_t* data, size_t count) {
  while (count > 0) {
    const uint32_t piece = count > 0x40000000 ? 0x40000000 : static_cast<uint32_t>(count);
    DecryptBuffer(data, piece);
    data += piece;
    count -= piece;
  }
}

std::string NameRefusal(const std::string& name) {
  if (name.size() > LongestName()) return "it is longer than the " + std::to_string(LongestName()) + " bytes it reads";
  switch (EntryNameProblem(TextOf(name.c_str()))) {
    case NameProblem::None: break;
    case NameProblem::LeadingSeparator: return "it starts with a separator";
    case NameProblem::Colon: return "it holds a colon";
    case NameProblem::ForbiddenCharacter: return "it holds a character Windows does not allow in names";
    case NameProblem::DotsOnly: return "a part of it is only dots and spaces";
    case NameProblem::DeviceName: return "it names a Windows device";
  }
  return {};
}

size_t LongestName() { return MaxEntryName; }

std::string FailureInWords(InflateFailure failure) {
  switch (failure) {
    case InflateFailure::None: return "no reason given";
    case InflateFailure::ReservedBlockType: return "a block of the reserved type 3";
    case InflateFailure::StoredLengthCheck: return "a stored block whose length check does not match";
    case InflateFailure::OversubscribedCode: return "an oversubscribed Huffman code";
    case InflateFailure::IncompleteCode: return "an incomplete Huffman code";
    case InflateFailure::RepeatPastEnd: return "a code length repeated past the end of the lengths";
    case InflateFailure::InvalidCode: return "an invalid code";
    case InflateFailure::NoTable: return "a symbol of a code that has no lengths";
    case InflateFailure::DistanceTooFar: return "a distance back before the entry's first byte";
    case InflateFailure::InputExhausted: return "the data ends before the stream's last block does";
  }
  return "no reason given";
}

}  // namespace qelp::stub
