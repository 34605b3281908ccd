// Least bodies of the functions declared in pending.h.
#include "game/player/pending.h"
