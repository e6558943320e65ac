// The flat tables of the two mappers, computed by the compiler.
#include "engine/code_tables.h"

constinit const CodePairs GB_TO_BIG5_PAIRS = make_code_pairs(gb_to_big5);
constinit const CodePairs BIG5_TO_GB_PAIRS = make_code_pairs(big5_to_gb);
