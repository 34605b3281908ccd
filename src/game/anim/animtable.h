// Character animation tables: each character kind lists its animations by
// small integer ids, each with a file under the character's folder, creation
// flags, a frame rate and optionally a partner animation blended under it.
// The tables preload and unload their files through the model database,
// make nodes for ids, play ids on entities (rebuilding their hit volumes),
// cross-fade partner blends, apply the root motion of an entity's animator
// and turn footstep notes into MESSAGE_FOOT_NOTE.
#pragma once
#include <cstdint>

struct AnimNode;
struct AnimOp;
struct Animator;
struct EntityRec;

struct AnimTableEntry {
  int32_t id;
  const char* name;  // relative to the base path, without extension
  uint32_t flags;    // node creation flags (1 loops)
  float rate;        // load rate and node speed
  int32_t partner;   // id blended under this one, 0 none
  uint32_t state;    // ANIMTAB_LOADED, ANIMTAB_OWNED
};

enum : uint32_t {
  ANIMTAB_LOADED = 0x1,
  ANIMTAB_OWNED = 0x2,  // the name belongs to the table
};

struct AnimTable {
  AnimTableEntry* entries;
  int32_t count;
  const char* basePath;
  const char* animSet;  // the model's animation-set file, or none
  uint32_t bindKey;     // its cache key once preloaded, else 0
  void* animSetInstance;
};

// An animation by name for ANIMTAB_playRecord.
struct AnimPlayRecord {
  const char* name;
  uint32_t flags;
  float rate;
};

#define MESSAGE_FOOT_NOTE "MESSAGE_FOOT_NOTE"

AnimTableEntry* ANIMTAB_find(AnimTable* table, int32_t id);
// The node's first operator made the given kind (added when it has none).
AnimOp* ANIMTAB_firstOp(AnimNode* node, int32_t kind);
// Loads the animation-set file and every entry not loaded yet; the entry
// count.
int32_t ANIMTAB_preload(AnimTable* table, int32_t keep);
// 1 when the entry's file is gone from the cache (or was never there), 0
// when it is still in use; the entry is marked unloaded either way.
int ANIMTAB_unload(AnimTable* table, int32_t index);
void ANIMTAB_unloadAll(AnimTable* table);
// The same for an animation file by its path without extension: dropped
// from the cache with every database reference when no node uses it (1),
// else left as it is (0).
int ANIMTAB_unloadFile(const char* path);
void ANIMTAB_setEntryName(AnimTable* table, int32_t index, const char* name, int32_t keep);
// A new unattached node of the id, or none (absent or not loaded).
AnimNode* ANIMTAB_makeNode(AnimTable* table, int32_t id);
// Makes the id's node (with its partner chain) the root of the entity's
// animator and rebuilds its hit volumes: 1, or 0 when it cannot.
int ANIMTAB_load(AnimTable* table, int32_t id, EntityRec* entity);
int ANIMTAB_play(AnimTable* table, int32_t id, EntityRec* entity);
int ANIMTAB_playRecord(const AnimPlayRecord* record, EntityRec* entity, int32_t id);
void ANIMTAB_clearBlends(EntityRec* entity);
void ANIMTAB_update(EntityRec* entity);
void ANIMTAB_crossFade(AnimNode* node, float fraction, float speedA, float speedB);
int ANIMTAB_unlinkBlend(AnimNode* node, EntityRec* entity);
int ANIMTAB_blendDone(AnimNode* node, void* entity);
int ANIMTAB_handOverDone(AnimNode* node, void* animator);
void ANIMTAB_rootMotion(EntityRec* entity);
void ANIMTAB_setOwner(EntityRec* entity);
AnimNode* ANIMTAB_instanceByName(const char* name);
void ANIMTAB_footNoteInit();
void ANIMTAB_footNoteShutdown();

// The player's tables by weapon kind (0 and 1 the sword, 2 the axe, 3 the
// gauntlets); none past them.
AnimTable* ANIMTAB_playerTable(int32_t weaponKind);
