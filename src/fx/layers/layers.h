// The particle layers: the game's front end of the particle core. One list
// holds the groups of the game file, then those of the level file, then the
// groups of the current segment's file; segment files wait in 20 named slots
// until their segment is made current. Layers are dropped by moving particle
// memory back to a reserve mark (the upper one for segment data, the lower
// one for level data), so a drop also forgets every slot, copy, collider and
// table that lay above the mark and gives back the texture references of
// the groups it drops.
//
// The module also keeps the 15 decal textures that killing moves, the FX
// helpers and enemies pick blood decals from.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

struct LocationBlock;

enum : int32_t {
  PART_HX_SLOTS = 20,
  PART_HX_DECALS = 15,
  // Segment names are location names; a slot holds any of them whole.
  PART_HX_SLOT_NAME = 64,
  PART_HX_FILE_NAME = 260,
};

// The particle memory that stands in when the start-up script sets up none:
// the size the game's own start-up script asks for.
inline constexpr uint32_t PART_HX_STAND_IN_MEMORY = 2u << 20;

struct SegmentSlot {
  PartGroup* data;  // the groups of one segment file, linked only while current
  char name[PART_HX_SLOT_NAME];  // empty: a free slot
};

// The list head, the frame counter and the pause flag are the particle
// core's (PART_groupList, PART_particleClock, PART_isPaused).
struct ParticleLayers {
  uint32_t gameLevelCount;  // groups at the head of the list from the game and level files
  uint32_t levelCount;      // how many of those came from level files
  SegmentSlot slots[PART_HX_SLOTS];
  int32_t segmentLinked;  // a segment was made current; cleared by shut-down
  int32_t started;
  char gameFile[PART_HX_FILE_NAME];  // the game file last asked for, for messages; empty none
  // A library asked for gave no groups (its loader named it), or the start-up
  // asked for no game file: an effect name that finds nothing may be one of
  // the missing ones. Cleared by shut-down.
  int32_t lacking;
};

// Entry k holds "$(FX)/Decal<k+1>".
extern HX_TEXTURE* PART_HX_decalTextures[PART_HX_DECALS];

ParticleLayers* PART_HX_layers();
// Whether no library the effects asked for is missing (see `lacking`): an
// effect name a script gives that finds nothing is then a slip of the
// script's, worth naming.
bool PART_HX_librariesWhole();

// Start-up: base path "$(FX)/", the tables, the decal textures, the dormant
// and activate location hooks, then "$(SCRIPTS)/SpecialFX.lua". A script
// that is missing, empty, stopped at an error or left them out is named with
// what it did not give: particle memory (PART_HX_STAND_IN_MEMORY bytes stand
// in), the game file, the weapon trails and lightning (left out; lightning's
// location hooks are added all the same). Once.
void PART_HX_init();
// Gives back every texture reference the layers hold and the decal
// textures, empties particle memory and forgets everything.
void PART_HX_shutdown();

// The first layer ("IVext.psy" for an empty name); fatal with "PARTICLE_HX:
// Game File not loaded first???" when groups are loaded already.
void PART_HX_loadGameFile(const char* file);
// Appends a level layer ("IVext.psy" for an empty name). Before any game
// groups (a game file that gave none, or none asked for) the level's groups
// begin the list and the game goes on without the game file's effects.
void PART_HX_loadLevelFile(const char* file);
// Drops the segment and the level layers back to the lower mark.
void PART_HX_removeLevelData();
// Loads a segment file ("RomeP1.psy" for an empty name) into the first slot
// that holds the name (compared whole, case-sensitive) or is free; answers
// the slot, or 20 when none can take it (the groups are then not kept).
int32_t PART_HX_loadSegmentFile(const char* file, const char* segment);
// Links the slot's groups after the game and level groups: 0 when no slot
// has the name, else 1. Fatal with "PART_HX_setCurrentData, already data
// initialised?" while segment groups are linked.
int32_t PART_HX_setCurrentData(const char* segment);
// Drops back to the upper mark and unlinks the segment groups: 1 when there
// were some, else 0.
int32_t PART_HX_removeSegmentData();
// Clears a group (and its copies, unless `forget`, which forgets them) for
// new particles.
void PART_resetGroup(PartGroup* group, int32_t forget);
// Creates the particles of every group and copy, or of the segment groups.
void PART_HX_createParticles();
void PART_HX_createSegParticles();
// Marks the system as a model system (render kind 3) when the entity and
// the system exist. No model record is made: model systems draw nothing of
// their own.
void PART_HX_addModel(const char* group, const char* system, const char* entity);

// The location hooks.
void PART_HX_onActivate(LocationBlock* block, void* userData);
void PART_HX_onDormant(LocationBlock* block, void* userData);
