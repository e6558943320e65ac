// The exchange of a character that the code tables do not cover: a GB18030
// character beyond GB2312 on its way to BIG5 or to HZ, and a Big5-HKSCS
// character on its way to GB or HZ. What is written stays within the BIG5
// and GB2312 that hanswap writes.
#pragma once

#include <cstdint>

#include "engine/encoding.h"

// The BIG5 code for a character read from GB where gb_to_big5's range does
// not cover its code: its own code where BIG5 holds it, else the BIG5 code
// of its traditional form in the code tables' data (OpenCC, Unihan), else
// the blank 0xA140. Any code point up to U+10FFFF.
DbcsCode exchange_to_big5(uint32_t code_point);

// The GB2312 code for a character on its way to GB or HZ where the code
// tables do not cover it: its own code where GB2312 holds it, else
// big5_to_gb of its BIG5 code where BIG5 holds it (經 is 经), else the
// GB2312 code of its simplified form in the code tables' data, else the
// blank 0xA1A1. Any code point up to U+10FFFF.
DbcsCode exchange_to_gb(uint32_t code_point);
