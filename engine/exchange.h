// The exchange of a character that the code tables do not cover: a GB18030
// character beyond GB2312 on its way to BIG5 or to HZ, and a Big5-HKSCS
// character on its way to GB or HZ. What is written stays within the BIG5
// and GB2312 that hanswap writes.
#pragma once

#include <cstdint>

#include "engine/encoding.h"
#include "engine/text_units.h"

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

// ---- The exchange on units (engine/character_path.h) ----------------------

// How the units of one conversion are exchanged. TO_UTF8: the identity,
// UNDEFINED made U+FFFD. FROM_UTF8_TO_GB, FROM_UTF8_TO_BIG5: each
// character's unicode_to_gb or unicode_to_big5 code, UNDEFINED the blank.
// The legacy conversions go by the codes read where the code tables cover
// them, and by the character elsewhere: GB_TO_BIG5 (GB and HZ text to
// BIG5), GB_TO_GB2312 (GB text to HZ), BIG5_TO_GB (BIG5 text to GB and HZ),
// GB_KEEP (HZ text to GB: every code as it is).
enum class ExchangeRoute : uint8_t { TO_UTF8, FROM_UTF8_TO_GB, FROM_UTF8_TO_BIG5, GB_TO_BIG5, GB_TO_GB2312,
                                     BIG5_TO_GB, GB_KEEP };

// The route between two different encodings of HZ, GB, BIG5 and UTF-8.
ExchangeRoute exchange_route(EncodingType source, EncodingType target);

// The unit the target writes for a unit read. ASCII, plain bytes and the
// input's passages stay as they are. Of the legacy routes: a pair in the
// code tables' range gets its cell (gb_to_big5; big5_to_gb; for
// GB_TO_GB2312 the GB2312 box's codes themselves), and so does a pair of
// an HZ passage (gb_to_big5 for BIG5, itself for GB); any other character
// its exchange (exchange_to_big5, exchange_to_gb; from BIG5 beyond the
// table, only a character of Big5-HKSCS's); an undefined pair the
// blank, but to HZ from GB it stays itself; a lone lead byte cut by the end
// a code of no bytes. Every result is a TARGET_CODE but for what stays.
TextUnit exchange_unit(ExchangeRoute route, const TextUnit& unit);
