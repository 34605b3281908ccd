// The enemy types' compiled-in tuning: the tables made at build time from the
// texts of src/enemies/types/tuning/ (one per type).
#pragma once
#include "enemies/core/tuning.h"

// The compiled-in block of a type's short name (any case), none for a name
// without a text.
EnemyTypeTuning* ENEMY_compiledTuning(const char* shortName);
