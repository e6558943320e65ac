#include "engine/code_tables.h"

DbcsCode gb_to_big5(DbcsCode code) { return lookup_gb_to_big5(code); }

DbcsCode big5_to_gb(DbcsCode code) { return lookup_big5_to_gb(code); }
