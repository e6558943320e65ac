// Types shared by the detector, the converter and the driver.
#pragma once

#include <cstdint>

// The encodings as small integers. ENC_AUTO is only a target that the command
// line leaves open; ENC_PLAIN only comes from detection (nothing to convert).
enum EncodingType : int {
  ENC_HZ = 1,
  ENC_GB = 2,
  ENC_BIG5 = 3,
  ENC_AUTO = 4,
  ENC_PLAIN = 5,
};

// A double-byte character code: lead byte in the high 8 bits, trail byte in
// the low 8 bits. GB2312 codes are always in their eight-bit (EUC) form.
using DbcsCode = uint16_t;
