// Bit input and output window of the decoder.
//
// Input bytes come from the caller's Refill in chunks of up to 32,768 and
// are fed least significant bit first into BitBuffer, only as far as a
// reader needs them, so BitBuffer never holds more than 23 bits here. Once
// the input has ended every further byte reads as 0xFF; those padding bits
// are counted, and a reader that would take one of them has run out of
// input. Reading ahead is not consumption: a stream whose last code ends in
// its last byte decodes.
//
// Output goes into the 32,768-byte window, which is also the history that
// back-references copy from; a full window is handed to Flush whole.
#include "inflate/inflate.h"

const uint16_t BitMask[17] = {0,   1,    3,    7,    15,   31,    63,    127,  255,
                              511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};

// The next compressed byte, or -1 when the entry's data has ended.
static int32_t NextInputByte(InflateState& s) {
  if (s.InputPos >= s.InputCount) {
    s.InputPos = 0;
    s.InputCount = s.InputEnded ? 0 : s.Io.Refill(s.Io.context, s.InputBuffer, InflateInputSize);
    if (s.InputCount > InflateInputSize) s.InputCount = InflateInputSize;  // never more than the buffer holds
    if (s.InputCount <= 0) {
      s.InputCount = 0;
      s.InputEnded = true;
      return -1;
    }
  }
  return s.InputBuffer[s.InputPos++];
}

void NeedBits(InflateState& s, uint16_t n) {
  while (s.BitCount < n) {
    const int32_t b = NextInputByte(s);
    if (b < 0) s.PaddingBits = static_cast<uint16_t>(s.PaddingBits + 8);
    s.BitBuffer |= static_cast<uint32_t>(b) << (s.BitCount & 31);
    s.BitCount = static_cast<uint16_t>(s.BitCount + 8);
  }
}

void DumpBits(InflateState& s, uint16_t n) {
  s.BitBuffer >>= n;
  s.BitCount = static_cast<uint16_t>(s.BitCount - n);
}

void FlushWindow(InflateState& s, uint16_t count) {
  s.Io.Flush(s.Io.context, s.Window, count);
  if (count == InflateWindowSize) s.WindowWrapped = true;
}

void PutWindowByte(InflateState& s, uint8_t b) {
  s.Window[s.WindowPos++] = b;
  if (s.WindowPos == InflateWindowSize) {
    FlushWindow(s, InflateWindowSize);
    s.WindowPos = 0;
  }
}
