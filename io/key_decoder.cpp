#include "io/key_decoder.h"
