// The generated UTF-8 tables, declared in engine/utf8_tables.h.
#include "engine/utf8_tables.h"

#include "engine/utf8_tables_data.h"
