// Segment resource lists: the arrays of resource entries with which level and
// segment scripts say which locations, enemy resource groups, breakable types
// and gate models are streamed, loaded, locked, reset or freed around them
// ("beLevelInfo.resources", "be<segment>SegmentInfo.resources" and
// "...resourcesDormant"), the constant tables `Res` scripts write entries
// with, the activation run, the segment-switch run in two passes and the
// level-change helpers; also the purge list of textures released in full when
// a level changes. Main thread only.
#pragma once
#include <cstdint>

struct LocationBlock;
struct LocationGameData;

enum : int32_t {
  RES_KIND_LEVEL = 2,    // beLevelInfo.resources
  RES_KIND_SEGMENT = 3,  // be<segment>SegmentInfo.resources / resourcesDormant
  RES_LIST_DORMANT = 0,
  RES_LIST_RESOURCES = 1,
  // Entry types.
  RES_TYPE_LOC = 1,
  RES_TYPE_ENEMY = 2,
  RES_TYPE_BREAKABLE = 3,
  RES_TYPE_FLAG = 4,
  RES_TYPE_FLAG_END = 5,
  RES_TYPE_GATE = 6,
  // Actions (bits).
  RES_LOCK = 1,
  RES_STREAM = 2,
  RES_LOAD = 4,
  RES_FREE = 8,
  RES_RESET = 16,
  RES_MASK_PC = 1,  // the platform bit entries must carry
  RES_NAME_CHARS = 32,
  RES_TEXT_CHARS = 128,
  RES_PURGE_NAMES = 239,
};

// One entry as read. names: loc world, level, segment; enemy class; gate
// model; flag name (empty: not given). action: loc, enemy, breakable and gate
// action, or a flag entry's value (0 or 1). extra: loc lock, enemy group.
// index: breakable type.
struct ResEntry {
  int32_t type;
  char filter[RES_NAME_CHARS];
  int32_t mask;
  char names[3][RES_TEXT_CHARS];
  int32_t action;
  int32_t extra;
  int32_t index;
};

// A segment switch: the skip word (the lists are not consulted and
// everything old is dropped), the restore word (the old segment's entities
// are killed when it goes dormant), the new world, level, segment and entry
// point, the old world, level and segment, and the name the switch leaves by
// (filters the old segment's dormant list; empty in a save restore).
struct ResSwitchRequest {
  int32_t skip;
  int32_t restore;
  char next[4][RES_NAME_CHARS];
  char previous[3][RES_NAME_CHARS];
  char leave[RES_NAME_CHARS];
};

// Clears the state and registers the six tables of the library `Res`.
void RES_init();
// Clears the state.
void RES_clear();

// Reads entry `index` (from 0) of the level's list (kind 2) or of the
// segment's (kind 3: list 1 resources, 0 resourcesDormant); 0 at the end of
// the list, at an entry whose items are missing or of another type, and for
// a segment name that is not an identifier (refused with a debug line).
int RES_readEntry(LocationBlock* location, int32_t index, ResEntry* out, int32_t kind, int32_t list,
                  const char* segment);
// The activation run of the level's (kind 2) or the segment's (kind 3) list.
void RES_run(LocationBlock* location, LocationGameData* data, int32_t kind);
// The segment-switch run: pass 1, then pass 0 on a later frame.
void RES_segmentSwitch(LocationBlock* current, LocationGameData* data, int32_t pass, const ResSwitchRequest* request);
// Reads the new segment's applicable entries ahead of the switch (running its
// segment file first when its table is not there); 0 for "CHAL1" and
// "DEATH1" and when the list cannot be had.
int RES_readSwitchList(LocationBlock* current, const ResSwitchRequest* request);
// The entries RES_readSwitchList kept.
int32_t RES_switchEntryCount();
const ResEntry* RES_switchEntry(int32_t index);
// Sends ET_KILL to every helper of the location and to every game entity but
// players and weapons; then no longer runs as a dormant hook.
void RES_killLocationEntities(LocationBlock* location, void* userData = nullptr);
// When the old segment's entities are to be killed: its entity lists are
// swapped out and its script object table made anew.
void RES_resetSegmentObjects(const ResSwitchRequest* request);
// be<segment>SegmentInfo.objects := nil, beGameInfo.currSeg and
// beGameInfo.currObjList := nil, the objects := a new table, by table
// look-ups and raw sets; 0 (nothing done, a debug line) for a name that is not
// an identifier.
int RES_resetSegmentTable(const char* segment);
// Releases the textures of the purge list in full.
void RES_purgeTextures();
// Name i of the purge list, null outside it.
const char* RES_purgeName(int32_t index);
