// Enemy sounds: a sound bank per type (referenced with the type's group 0),
// a bank shared by shade, flame and electric enemies, and per type two
// anim-sound lists (0 for normal enemies, 1 for shade, flame and electric
// ones) whose rows queue cues on animation frames. Rows own copies of the
// names scripts give them.
//
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;
struct SoundBank;

enum : int32_t {
  ENEMY_SHARED_BANK = 38,  // the bank of shade, flame and electric enemies
  ENEMY_SOUND_LISTS = 2,
};

// One row: an animation id (or a spawn animation's name hash with the spawn
// flag), the bank and sound names, the frame, a play count, the bank and cue
// it was bound to (none and -1 until bound), and the script file and line
// that added it (null and 0 when none gave it), which name a sound the bank
// does not hold when the row is bound.
struct EnemySoundRow {
  int32_t anim;
  char* bank;
  char* sound;
  int32_t frame;
  int32_t plays;
  uint32_t spawnHash;
  int32_t spawn;
  SoundBank* boundBank;
  int32_t boundCue;
  char* path;
  int32_t line;
};

struct EnemySoundList {
  EnemySoundRow* rows;
  int32_t capacity;
  int32_t count;
  int32_t value;
};

// The bank table index of a type, -1 for types without a bank.
int32_t ENEMY_typeBankIndex(int32_t type);
// References (group 0 loaded) and releases the type's bank and the shared
// bank.
void ENEMY_bankRefType(int32_t type);
void ENEMY_bankReleaseType(int32_t type);
SoundBank* ENEMY_typeBank(int32_t type);
SoundBank* ENEMY_sharedBank(int32_t type);

// A type's pair of lists (the type's instance init hands it to its
// enemies).
EnemySoundList** ENEMY_typeSoundLists(int32_t type);
// Creates list `index` (0 or 1) of the type with the capacity (nothing for
// 0); an older list of that index is freed first. 1 when made.
int ENEMY_initSoundList(int32_t type, int32_t index, int32_t capacity, int32_t value);
// Appends a row unless the list is missing or full or a name is missing; 1
// when added. `path` and `line` are the script's place that added it.
int ENEMY_addSoundRow(int32_t type, int32_t index, int32_t anim, uint32_t spawnHash, int32_t spawn, const char* bank,
                      const char* sound, int32_t frame, const char* path = nullptr, int32_t line = 0);

// The enemy's bank: the shared one for shade, flame and electric enemies,
// else its type's.
SoundBank* ENEMY_selectSoundBank(EntityRec* enemy);
// Selects the bank and binds every row of the enemy's list. A row whose
// bank is loaded, with the sound engine on, but holds no sound of its name
// is named once with the script line that added it: the clip plays no sound
// there.
void ENEMY_bindSounds(EntityRec* enemy);
// The entity's anim sounds emptied and filled with the bound rows of the
// animation id (the play operations), or of the spawn animation's hash.
void ENEMY_setAnimSounds(EntityRec* enemy, int32_t anim);
void ENEMY_setSpawnSounds(EntityRec* enemy, uint32_t spawnHash);
// Queues the cue on the entity's anim sounds at frame 0, from the enemy's
// own bank (the shared one for shade, flame and electric enemies): the roar
// of a roar attack that shrugs a hit off.
void ENEMY_queueRoarSound(EntityRec* enemy, const char* cue);
// Plays the cue at the model's root when the bank and cue exist.
void ENEMY_playSound(EntityRec* enemy, const char* bank, const char* sound);
// The same from a bank in hand; the voice key, -1 when nothing plays.
int32_t ENEMY_playBankSound(EntityRec* enemy, SoundBank* bank, const char* sound);

// Frees every list and forgets the banks (module start and tests).
void ENEMY_soundsClear();
