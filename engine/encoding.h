// Types shared by the detector, the converter and the driver.
#pragma once

#include <cstddef>
#include <cstdint>

// The encodings as small integers. ENC_AUTO is only a target that the command
// line leaves open; ENC_PLAIN only comes from detection (nothing to convert).
// ENC_UTF8 is UTF-8 text, a source and a target beside the three of the
// code tables.
enum EncodingType : int {
  ENC_HZ = 1,
  ENC_GB = 2,
  ENC_BIG5 = 3,
  ENC_AUTO = 4,
  ENC_PLAIN = 5,
  ENC_UTF8 = 6,
};

// The converter and the detector take a line in pieces of at most this many
// bytes, counted from its start, and a zero byte ends what is seen of its
// piece. The text used to be read a line at a time into a 1024-byte buffer
// that a zero byte ended: a longer line came in pieces of 1023 bytes, and a
// zero byte read with the text ended its piece's string, so the bytes after
// it up to the piece's end were dropped. The count keeps which bytes a zero
// byte drops, and so the output, as it was. The detector reads the same
// pieces, so that it judges the bytes the converter keeps.
constexpr size_t LINE_PIECE_SIZE = 1023;

// A double-byte character code: lead byte in the high 8 bits, trail byte in
// the low 8 bits. GB2312 codes are always in their eight-bit (EUC) form.
using DbcsCode = uint16_t;
