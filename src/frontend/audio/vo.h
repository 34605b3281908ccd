// Voice-over: spoken lines from the two voice-over banks of the current
// language, one line at a time with a one-line queue, positioned at an
// entity (following it), at a fixed point or as a 2-D voice. Lines are named
// by an id of the enumeration `vo_id` (the id's name is the cue name in the
// bank) or picked at random from a group by a line kind (`vo_type`).
//
// A line that follows an entity goes through game audio's followed voices:
// the audio thread never reads the entity. A queued line keeps a copy of its
// position, not the entity.
//
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;

enum {
  VO_IDS = 391,
  VO_NONE = 0,
  VO_MARKER = 243,  // between bank "a" (1 to 242) and bank "b" (244 to 390)
  VO_TYPES = 9,
  VO_ALIASES = 15,
  VO_GROUPS = 19,
  VO_CROWD_RANGE = 8,  // crowd lines play at x and y in -8..8
};

// Line kinds.
enum {
  VO_DORRAN_DEATH = 0,
  VO_DORRAN_VICTORY = 1,
  VO_RR_ENCOUNTER = 2,
  VO_RR_CHAL_FAIL = 3,
  VO_CROWD_GENERIC = 4,
  VO_RR_CHAL_INIT = 5,
  VO_RR_CHAL_REPLAY = 6,
  VO_RR_ITEM_COLL_INCOMPLETE = 7,
  VO_RR_INFO_INIT = 8,
};

// The last ids to the groups' first ids, the `vo.` commands, the three
// enumerations and the frame handler that plays the queued line.
void VO_init();
// The handler removed, the current voice stopped at once, the state cleared.
void VO_shutdown();

// Plays a line at a fixed point (null: 2-D). With `queue` a line asked for
// while one plays waits for it (one line at most); with `replace` it stops
// the playing one. 1 when the line was played or queued.
int32_t VO_play(const float* position, int32_t id, int32_t queue, int32_t replace);
// The same at the entity: following it, except the crowd's lines, which
// stay where they started; a null entity plays 2-D.
int32_t VO_playEntity(EntityRec* entity, int32_t id, int32_t queue, int32_t replace);
// The player's context line: at the entity, no queue, no replace.
void VO_playEntityLine(EntityRec* entity, int32_t id);
// A random line of the kind's group (0: chosen by the location).
void VO_playByTypeAt(const float* position, int32_t kind);
void VO_playByTypeEntity(EntityRec* entity, int32_t kind);
void VO_playByType(int32_t kind);
// A line of the kind at a random point of the arena.
void VO_playCrowd(int32_t kind);

int32_t VO_isPlaying();
// Fades the current line out; a queued line stays queued.
void VO_stop();
void VO_pause();
void VO_resume();

// The frame handler's work.
void VO_frame();

// Tests: the current voice key (0 none), the queued id (0 none), a group's
// last id, an id's name (null out of range).
int32_t vo_currentVoice();
int32_t vo_queuedId();
int32_t vo_lastId(int32_t group);
const char* vo_idName(int32_t id);
