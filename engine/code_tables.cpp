// The two CodeMappers, exactly as their algorithms read: bounds tests first,
// then the row and column of the cell. The converter uses the inline forms of
// code_tables.h, which give the same results (checked for every code).
#include "engine/code_tables.h"

DbcsCode gb_to_big5(DbcsCode code) {
  unsigned lead = code >> 8;
  unsigned trail = code & 0xFF;
  if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return BIG5_IDEOGRAPHIC_SPACE;
  return gb_to_big5_table[(lead - 0xA1) * GB_TABLE_COLUMNS + (trail - 0xA1)];
}

DbcsCode big5_to_gb(DbcsCode code) {
  unsigned lead = code >> 8;
  unsigned trail = code & 0xFF;
  if (lead < 0xA1 || lead > 0xF9 || trail < 0x40 || trail > 0xFE) return GB_IDEOGRAPHIC_SPACE;
  if (lead == 0xC7 || lead == 0xC8) return GB_IDEOGRAPHIC_SPACE;
  if (trail >= 0x7F && trail <= 0xA0) return GB_IDEOGRAPHIC_SPACE;
  unsigned row = lead <= 0xC6 ? lead - 0xA1 : lead - 0xA3;
  unsigned column = trail <= 0x7E ? trail - 0x40 : trail - 0x62;
  return big5_to_gb_table[row * BIG5_TABLE_COLUMNS + column];
}
