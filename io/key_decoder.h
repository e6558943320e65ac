// Placeholder: the decoder of terminal key sequences lands with the console work.
#pragma once
