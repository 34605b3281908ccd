/*
 * Plays spoken lines one at a time, with room for one more that waits. The public calls turn a
 * point, an entity or nothing into a Where, and all of them end in play(), which finds the cue,
 * settles what happens to a line already playing and starts the voice. Calls by kind first choose
 * a group, then a random id within it. The frame handler starts the waiting line once the current
 * voice has ended. Voice, pause flag and queue live in g_vo, and VO_init must run before a queued
 * line can be started by the frame message.
 */
#include "frontend/audio/vo.h"

#include <cstring>
#include <strings.h>

#include "frontend/audio/audio.h"
#include "frontend/audio/banks.h"
#include "script/se/command.h"
#include "script/se/enumeration.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

namespace {

// The position in this table is the id, and the same text is the cue name looked up in the bank.
// Names before "_marker" are searched in bank A, those after it in bank B. Inserting or moving a
// name shifts the ids that kAliases, kGroups and isCrowdLine hold as plain numbers.
const char* const kIds[VO_IDS] = {
    "_none", "AJAXV1", "AJAXV2", "AJAXV3", "ARGOSV1", "ARGOSV2", "ARGOSV3", "ARRUNTIUSV01", "ARRUNTIUSV02",
    "ARRUNTIUSV03", "ARRUNTIUSV04", "ARRUNTIUSV05", "ARRUNTIUSV06", "ARRUNTIUSV07", "ARRUNTIUSV08",
    "ARRUNTIUSV09", "ARRUNTIUSV10", "ARRUNTIUSV11", "ARRUNTIUSV12", "ARRUNTIUSV13", "ARRUNTIUSV14",
    "ARRUNTIUSV15", "ARRUNTIUSV16", "ARRUNTIUSV17", "ARRUNTIUSV18", "ARRUNTIUSV19", "ARRUNTIUSV20",
    "ARRUNTIUSV21", "ARRUNTIUSV22", "ARRUNTIUSV23", "ARRUNTIUSV24", "ARRUNTIUSV25", "ARRUNTIUSV26",
    "ARRUNTIUSV27", "ARRUNTIUSV28", "ARRUNTIUSV29", "ARRUNTIUSV30", "ARRUNTIUSV31", "ARRUNTIUSV32",
    "ARRUNTIUSV33", "ARRUNTIUSV34", "ARRUNTIUSV35", "ARRUNTIUSV36", "ARRUNTIUSV37", "ARRUNTIUSV38",
    "ARRUNTIUSV39", "ARRUNTIUSV40", "ARRUNTIUSV41", "ARRUNTIUSV42", "AUCUSV1", "AUCUSV2", "AUCUSV3",
    "CARCUSV1", "CARCUSV2", "CARCUSV3", "CS3V27REMUS", "CS3V28ROMULUS", "DEIMOSV1", "DEIMOSV10", "DEIMOSV11",
    "DEIMOSV2", "DEIMOSV3", "DEIMOSV4", "DEIMOSV5", "DEIMOSV6", "DEIMOSV7", "DEIMOSV8", "DEIMOSV9", "DELOSV1",
    "DELOSV2", "DELOSV3", "FEMALEV1", "FEMALEV10", "FEMALEV11", "FEMALEV12", "FEMALEV13", "FEMALEV14",
    "FEMALEV2", "FEMALEV3", "FEMALEV6", "FEMALEV8", "FEMALEV9", "KOPISV1", "KOPISV2", "KOPISV3", "MALEV1",
    "MALEV10", "MALEV11", "MALEV12", "MALEV13", "MALEV14", "MALEV2", "MALEV3", "MALEV6", "MALEV8", "MALEV9",
    "MYRINEAV1", "MYRINEAV2", "MYRINEAV3", "OPTIOV1", "OPTIOV10", "OPTIOV11", "OPTIOV12", "OPTIOV13",
    "OPTIOV14", "OPTIOV15", "OPTIOV16", "OPTIOV17", "OPTIOV18", "OPTIOV19", "OPTIOV2", "OPTIOV20", "OPTIOV21",
    "OPTIOV22", "OPTIOV23", "OPTIOV24", "OPTIOV25", "OPTIOV26", "OPTIOV27", "OPTIOV28", "OPTIOV29", "OPTIOV3",
    "OPTIOV30", "OPTIOV31", "OPTIOV32", "OPTIOV33", "OPTIOV34", "OPTIOV35", "OPTIOV36", "OPTIOV37",
    "OPTIOV38", "OPTIOV39", "OPTIOV4", "OPTIOV40", "OPTIOV41", "OPTIOV42", "OPTIOV43", "OPTIOV44", "OPTIOV45",
    "OPTIOV46", "OPTIOV47", "OPTIOV48", "OPTIOV49", "OPTIOV5", "OPTIOV50", "OPTIOV6", "OPTIOV7", "OPTIOV8",
    "OPTIOV9", "PHOBOSV1", "PHOBOSV10", "PHOBOSV11", "PHOBOSV12", "PHOBOSV13", "PHOBOSV2", "PHOBOSV3",
    "PHOBOSV4", "PHOBOSV5", "PHOBOSV6", "PHOBOSV7", "PHOBOSV8", "PHOBOSV9", "REMUSV1", "REMUSV10", "REMUSV11",
    "REMUSV12", "REMUSV13", "REMUSV14", "REMUSV15", "REMUSV16", "REMUSV17", "REMUSV18", "REMUSV19", "REMUSV2",
    "REMUSV20", "REMUSV21", "REMUSV22", "REMUSV23", "REMUSV24", "REMUSV25", "REMUSV26", "REMUSV27",
    "REMUSV28", "REMUSV29", "REMUSV3", "REMUSV30AUDIO", "REMUSV31", "REMUSV4", "REMUSV5", "REMUSV6",
    "REMUSV7", "REMUSV8", "REMUSV9", "ROMANUSV1", "ROMANUSV2", "ROMANUSV3", "ROMANUSV4", "ROMULUSV1",
    "ROMULUSV10", "ROMULUSV11", "ROMULUSV12", "ROMULUSV13", "ROMULUSV14", "ROMULUSV15", "ROMULUSV16",
    "ROMULUSV17", "ROMULUSV18", "ROMULUSV19", "ROMULUSV2", "ROMULUSV20", "ROMULUSV21", "ROMULUSV22",
    "ROMULUSV23", "ROMULUSV24", "ROMULUSV25", "ROMULUSV26", "ROMULUSV27", "ROMULUSV28", "ROMULUSV29",
    "ROMULUSV3", "ROMULUSV30", "ROMULUSV31", "ROMULUSV32", "ROMULUSV33", "ROMULUSV34", "ROMULUSV35",
    "ROMULUSV36", "ROMULUSV37", "ROMULUSV39", "ROMULUSV4", "ROMULUSV40", "ROMULUSV41", "ROMULUSV42",
    "ROMULUSV43", "ROMULUSV44", "ROMULUSV45", "ROMULUSV46", "ROMULUSV47", "ROMULUSV48", "ROMULUSV49",
    "ROMULUSV5", "ROMULUSV50", "ROMULUSV6", "_marker", "ROMULUSV7", "ROMULUSV8", "ROMULUSV9",
    "SECUTORETAUNT1", "SECUTORETAUNT2", "SECUTORETAUNT3", "DORRAN33", "DORRAN35", "DORRAN38", "DORRANV1",
    "DORRANV10", "DORRANV11", "DORRANV12", "DORRANV13", "DORRANV14", "DORRANV15", "DORRANV16", "DORRANV17",
    "DORRANV18", "DORRANV19", "DORRANV2", "DORRANV20", "DORRANV21", "DORRANV22", "DORRANV23", "DORRANV24",
    "DORRANV25", "DORRANV26", "DORRANV27", "DORRANV28", "DORRANV29", "DORRANV3", "DORRANV30", "DORRANV31",
    "DORRANV32", "DORRANV34", "DORRANV36", "DORRANV37", "DORRANV39", "DORRANV4", "DORRANV40", "DORRANV41",
    "DORRANV42", "DORRANV43", "DORRANV44", "DORRANV45", "DORRANV46", "DORRANV47", "DORRANV48", "DORRANV49",
    "DORRANV5", "DORRANV50", "DORRANV51", "DORRANV52", "DORRANV53", "DORRANV54", "DORRANV55", "DORRANV56",
    "DORRANV57", "DORRANV58", "DORRANV59", "DORRANV6", "DORRANV60", "DORRANV61", "DORRANV62", "DORRANV63",
    "DORRANV64", "DORRANV65", "DORRANV7", "DORRANV8", "DORRANV9", "TIGRISV1", "TIGRISV2", "TIGRISV3",
    "V01ARRUNTIUS", "V02ARRUNTIUS", "V03ARRUNTIUS", "V04ARRUNTIUS", "V05ARRUNTIUS", "V06ROMULUS", "V07REMUS",
    "V08REMUS", "V08ROMULUS", "V09ROMULUS", "V10ROMULUS", "V11REMUS", "V12ROMULUS", "V13REMUS", "V14ROMULUS",
    "V15ROMULUS", "V16ROMULUS", "V17REMUS", "V18ROMULUS", "V19ARRUNTIUS", "V20ARRUNTIUS", "V21ARRUNTIUS",
    "V22ARRUNTIUS", "V23ARRUNTIUS", "V24ARRUNTIUS", "V25ARRUNTIUS", "V26ARRUNTIUS", "V27ARRUNTIUS",
    "V28ARRUNTIUS", "V29ARRUNTIUS", "V30ARRUNTIUS", "V31ARRUNTIUS", "V32ARRUNTIUS", "V33ROMULUS", "V34REMUS",
    "V35ROMULUS", "V36ROMULUS", "V37ROMULUS", "V38ROMULUS", "V39ROMULUS", "V40REMUS", "V41ROMULUS",
    "V42REMUS", "V43ROMULUS", "V44ARRUNTIUS", "V45ARRUNTIUS", "V46ARRUNTIUS", "V47ARRUNTIUS", "V48ARRUNTIUS",
    "V49ARRUNTIUS", "V50ARRUNTIUS", "V51ARRUNTIUS", "V52ARRUNTIUS", "V53ARRUNTIUS", "V54ARRUNTIUS",
    "V55ARRUNTIUS", "V56ARRUNTIUS", "V57ARRUNTIUS", "V58ARRUNTIUS", "V59ARRUNTIUS", "V60ARRUNTIUS",
    "V61ARRUNTIUS", "V61REMUS", "V62ROMULUS", "V63REMUS", "V64ROMULUS", "V65ARRUNTIUS", "V65ROMULUS",
    "V66ARRUNTIUS", "V66PHOBOS", "V67ARRUNTIUS", "V67DEIMOS", "V68ARRUNTIUS",
};

// The order must match the line kinds in the header, because VO_init registers each name with its
// index as the value.
const char* const kTypes[VO_TYPES] = {"DORRAN_DEATH",  "DORRAN_VICTORY", "RR_ENCOUNTER",
                                      "RR_CHAL_FAIL",  "CROWD_GENERIC",  "RR_CHAL_INIT",
                                      "RR_CHAL_REPLAY", "RR_ITEM_COLL_INCOMPLETE", "RR_INFO_INIT"};

struct Alias {
  const char* name;
  int32_t id;
};
// Second names for ids of kIds: 101, for example, is the entry "OPTIOV11". The table is sorted as
// text there, so V10 to V19 come before V2 and the ids do not follow the numbers in the names.
const Alias kAliases[VO_ALIASES] = {
    {"VEXTARIONS_ATTACK", 101}, {"RELEASE_VEXTARIONS", 102}, {"SECUTORES_ATTACK", 103},
    {"HOPLOMACHUS_ATTACK", 104}, {"RETIARRI_ATTACK", 105},   {"DIMACHAERI_ATTACK", 106},
    {"SEND_IN_THE_SECUTORES", 107}, {"NAME_OF_EMPEROR", 112}, {"SALUTANT_IMPERATOR", 113},
    {"HAIL_CAESAR", 115},        {"FIGHT_HARDER", 123},      {"OPEN_GATES", 133},
    {"CLOSE_GATES", 134},        {"LOWER_GATE", 138},        {"RAISE_GATE", 139},
};

// A run of neighbouring ids, from `first` to `first + count - 1`. The entry {204, 4} covers ids
// 204 to 207, which are "ROMULUSV16" to "ROMULUSV19".
struct Group {
  int32_t first;
  int32_t count;
};
const Group kGroups[VO_GROUPS] = {{7, 42},  {149, 13}, {154, 1}, {158, 1}, {150, 1}, {57, 11}, {253, 28},
                                  {204, 4}, {164, 3},  {85, 11}, {71, 11}, {209, 10}, {167, 7}, {220, 4},
                                  {175, 3}, {224, 1},  {228, 5}, {180, 6}, {234, 6}};

// The groups of kinds 1 to 8: one or two (equal chance), -1 for none.
const int32_t kKindGroups[VO_TYPES][2] = {{-1, -1}, {6, -1}, {-1, -1}, {7, 8}, {9, 10},
                                          {11, 12}, {15, -1}, {16, 17}, {18, -1}};

// Where a line plays.
struct Where {
  // Kind 2 fills `point` as well, which lets a line that does not follow fall back to the place
  // where it was asked for.
  int32_t kind;  // 0 2-D, 1 at the point, 2 following the entity
  float point[3];
  EntityRec* entity;
};

struct VoState {
  bool started;
  int32_t voice;  // 0: none
  bool paused;
  int32_t queuedId;  // 0: none
  Where queuedAt;    // a point or 2-D, never an entity
  // The id last drawn for each group, noted even when the line was then refused.
  int32_t last[VO_GROUPS];
};

VoState g_vo = {};

// The two ranges are the "FEMALE" and "MALE" entries, the same ids as groups 10 and 9; ids 82 to
// 84 between them are "KOPIS" lines and do follow their entity. Change this together with kGroups.
bool isCrowdLine(int32_t id) { return (id >= 71 && id <= 81) || (id >= 85 && id <= 95); }

// Compares without regard to case. Only `a` may be null, which matches nothing; that covers a
// location step without a name.
bool same(const char* a, const char* b) { return a && strcasecmp(a, b) == 0; }

// Gives 0 to n - 1. For n of 1 or less the answer is 0 and no random number is used up.
int32_t pickIn(int32_t n) { return n > 1 ? static_cast<int32_t>(RAND_next() % static_cast<uint32_t>(n)) : 0; }

// The coordinates are copied, so the caller's array need not outlive the call. A null position
// leaves the zeroed Where, which is kind 0, a 2-D voice.
Where wherePoint(const float* position) {
  Where w = {};
  if (position) {
    w.kind = 1;
    std::memcpy(w.point, position, sizeof w.point);
  }
  return w;
}

// At the entity (its position now kept too, for the lines that do not
// follow); 2-D without an entity or model.
Where whereEntity(EntityRec* entity) {
  const float* at = entity ? AUDIO_entityPosition(entity) : nullptr;
  Where w = wherePoint(at);
  if (at) {
    w.kind = 2;
    w.entity = entity;
  }
  return w;
}

// The bank and cue of an id, false for ids that play nothing.
bool findLine(int32_t id, SoundBank** bank, int32_t* cue) {
  if (id <= VO_NONE || id >= VO_IDS || id == VO_MARKER) return false;
  *bank = id < VO_MARKER ? AUDIO_voBankA() : AUDIO_voBankB();
  *cue = *bank ? SOUND_findCue(*bank, kIds[id]) : -1;
  // A bank that is not there leaves the cue at -1, so the line is refused like an unknown id.
  return *cue >= 0;
}

// The cue is looked up before anything else, so an id that cannot play neither stops the current
// line nor takes the queue's place. `replace` wins when both flags are set. A return of 1 means
// started or queued, 0 means refused or not started.
int32_t play(const Where& at, int32_t id, int32_t queue, int32_t replace) {
  SoundBank* bank = nullptr;
  int32_t cue = -1;
  if (!findLine(id, &bank, &cue)) return 0;
  if (VO_isPlaying()) {
    if (!replace) {
      // The first line to wait keeps its place; a second request is turned down, not swapped in.
      if (!queue || g_vo.queuedId) return 0;
      g_vo.queuedId = id;
      // A queued line keeps where it was asked for, not the entity.
      g_vo.queuedAt = at;
      // By the time the line starts the entity may be gone, so its pointer is dropped and kind 2
      // becomes kind 1, which needs only the copied point.
      g_vo.queuedAt.entity = nullptr;
      if (at.kind == 2) g_vo.queuedAt.kind = 1;
      return 1;
    }
    // The old line fades out while the new one starts, and a line already waiting stays queued
    // behind the new one.
    VO_stop();
  }
  int32_t key = 0;
  // The crowd's lines stay where they started.
  if (at.kind == 2 && !isCrowdLine(id))
    key = AUDIO_playFollowing(bank, cue, at.entity);
  else if (at.kind != 0)
    key = SOUND_play3D(bank, cue, at.point, 0);
  else
    key = SOUND_play2D(bank, cue);
  g_vo.voice = key > 0 ? key : 0;
  g_vo.paused = false;
  return g_vo.voice ? 1 : 0;
}

int32_t playGroup(const Where& at, int32_t group) {
  const Group& g = kGroups[group];
  // Group 7 is {204, 4}: pickIn(4) gives 0 to 3, so the id is 204 to 207.
  const int32_t id = g.first + pickIn(g.count);
  g_vo.last[group] = id;
  // No queue and no replace: a line drawn by kind is dropped when another one is still playing.
  return play(at, id, 0, 0);
}

// The group of kind 0 from the location's names, -1 for none.
int32_t locationGroup() {
  // The order of the tests matters, as the first match decides. "Challenge" comes first and so
  // silences a segment even in "Rome"; "City" comes before the segment names, so a "Cavern" inside
  // it would not reach group 1.
  const char* world = BE_getLocStepName(1);
  const char* level = BE_getLocStepName(2);
  const char* segment = BE_getLocStepName(3);
  if (same(segment, "Challenge")) return -1;
  if (same(world, "Rome")) return 0;
  if (same(level, "SoR") && same(segment, "Boss")) return pickIn(2) ? 1 : 5;
  // A draw of 0.15 or more means silence. Below that one of groups 2, 3 and 4 is picked, and as
  // each holds a single id the line is 154, 158 or 150.
  if (same(level, "City")) return AUDIO_randomUnit() < 0.15f ? 2 + pickIn(3) : -1;
  if (same(segment, "Greenhouse") || same(segment, "Cavern")) return 1;
  if (same(segment, "throneroom") || (same(level, "Orvel2") && same(segment, "Boss"))) return 5;
  return -1;
}

void playByType(const Where& at, int32_t kind) {
  int32_t group = -1;
  if (kind == 0) {
    group = locationGroup();
  } else if (kind > 0 && kind < VO_TYPES) {
    const int32_t* pair = kKindGroups[kind];
    // The coin is tossed only when there is a second group. Kind 4 has {9, 10} and gets either;
    // kind 1 has {6, -1} and gets 6; kind 2 has -1 twice and plays nothing.
    group = pair[1] >= 0 && pickIn(2) ? pair[1] : pair[0];
  }
  if (group >= 0) playGroup(at, group);
}

int frameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  VO_frame();
  return 0;
}

// --- Commands ---------------------------------------------------------------------

EntityRec* entityArg(const SeArg& a) { return static_cast<EntityRec*>(a.v.p); }

void cmdPlay(const SeArg* a, int32_t n) { if (n >= 1) VO_play(nullptr, a[0].v.i, 0, 0); }
void cmdPlayQueue(const SeArg* a, int32_t n) { if (n >= 1) VO_play(nullptr, a[0].v.i, 1, 0); }
void cmdPlayReplace(const SeArg* a, int32_t n) { if (n >= 1) VO_play(nullptr, a[0].v.i, 0, 1); }
void cmdPlayEntity(const SeArg* a, int32_t n) { if (n >= 2) VO_playEntity(entityArg(a[0]), a[1].v.i, 0, 0); }
void cmdPlayEntityQueue(const SeArg* a, int32_t n) { if (n >= 2) VO_playEntity(entityArg(a[0]), a[1].v.i, 1, 0); }
void cmdPlayEntityReplace(const SeArg* a, int32_t n) { if (n >= 2) VO_playEntity(entityArg(a[0]), a[1].v.i, 0, 1); }
void cmdPlayByType(const SeArg* a, int32_t n) { if (n >= 1) VO_playByType(a[0].v.i); }
void cmdPlayEntityByType(const SeArg* a, int32_t n) { if (n >= 2) VO_playByTypeEntity(entityArg(a[0]), a[1].v.i); }

// The command asks to be repeated for as long as a line plays. Only the current voice counts, not
// a queued line.
void cmdWait(const SeArg*, int32_t) { SE_setResult(VO_isPlaying() ? SE_RESULT_REPEAT : SE_RESULT_NEXT); }

// Without a jump no result is set at all; the target is the command's first argument.
void jumpWhen(const SeArg* a, int32_t n, bool when) {
  if (n < 1 || !when) return;
  SE_setJumpTarget(a[0].v.i);
  SE_setResult(SE_RESULT_JUMP);
}
void cmdIfPlaying(const SeArg* a, int32_t n) { jumpWhen(a, n, VO_isPlaying() != 0); }
void cmdIfNotPlaying(const SeArg* a, int32_t n) { jumpWhen(a, n, VO_isPlaying() == 0); }
void cmdStop(const SeArg*, int32_t) { VO_stop(); }

// The letters list the arguments in the order the handlers read them: with "EI" the entity is a[0]
// and the id or kind a[1]. A change to one needs the same change in the other.
const SeCommandDef kCommands[] = {
    {"playByID", "I", cmdPlay, 0},
    {"playByIDQueue", "I", cmdPlayQueue, 0},
    {"playByIDReplace", "I", cmdPlayReplace, 0},
    {"playEntityByID", "EI", cmdPlayEntity, 0},
    {"playEntityByIDQueue", "EI", cmdPlayEntityQueue, 0},
    {"playEntityByIDReplace", "EI", cmdPlayEntityReplace, 0},
    {"playByType", "I", cmdPlayByType, 0},
    {"playEntityByType", "EI", cmdPlayEntityByType, 0},
    {"waitVOFinish", "", cmdWait, 0},
    {"ifPlayingGoto", "L", cmdIfPlaying, 0},
    {"ifNotPlayingGoto", "L", cmdIfNotPlaying, 0},
    {"stop", "", cmdStop, 0},
};

}  // namespace

void VO_init() {
  // A second call before VO_shutdown does nothing, which keeps the commands, the enumerations and
  // the handler from being added twice.
  if (g_vo.started) return;
  g_vo = VoState();
  g_vo.started = true;
  for (int32_t g = 0; g < VO_GROUPS; ++g) g_vo.last[g] = kGroups[g].first;
  SE_addCommands("vo.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
  const int32_t ids = SE_createEnum("vo_id", VO_IDS);
  // The value of an entry is its index, so what a script passes can be used as the id without
  // conversion.
  for (int32_t i = 0; i < VO_IDS; ++i) SE_addEnumEntry(ids, kIds[i], i);
  const int32_t types = SE_createEnum("vo_type", VO_TYPES);
  for (int32_t i = 0; i < VO_TYPES; ++i) SE_addEnumEntry(types, kTypes[i], i);
  const int32_t aliases = SE_createEnum("vo_alias", VO_ALIASES);
  for (const Alias& a : kAliases) SE_addEnumEntry(aliases, a.name, a.id);
  MSG_addHandler(frameHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
}

void VO_shutdown() {
  // The handler is removed only if VO_init added it; clearing the state afterwards also resets
  // `started`.
  if (g_vo.started) MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  if (g_vo.voice) SOUND_stopNow(g_vo.voice);
  g_vo = VoState();
}

int32_t VO_play(const float* position, int32_t id, int32_t queue, int32_t replace) {
  return play(wherePoint(position), id, queue, replace);
}

int32_t VO_playEntity(EntityRec* entity, int32_t id, int32_t queue, int32_t replace) {
  return play(whereEntity(entity), id, queue, replace);
}

void VO_playEntityLine(EntityRec* entity, int32_t id) { VO_playEntity(entity, id, 0, 0); }

void VO_playByTypeAt(const float* position, int32_t kind) { playByType(wherePoint(position), kind); }

void VO_playByTypeEntity(EntityRec* entity, int32_t kind) { playByType(whereEntity(entity), kind); }

void VO_playByType(int32_t kind) { playByType(Where(), kind); }

void VO_playCrowd(int32_t kind) {
  const float range = static_cast<float>(VO_CROWD_RANGE);
  // Maps a draw u to (u * 2 - 1) * 8, so 0.25 gives -4 and 0.5 gives 0. Both axes are drawn
  // separately and the height is 0.
  const float at[3] = {(AUDIO_randomUnit() * 2.0f - 1.0f) * range, (AUDIO_randomUnit() * 2.0f - 1.0f) * range, 0.0f};
  VO_playByTypeAt(at, kind);
}

int32_t VO_isPlaying() {
  // Asking also tidies up: a voice that has ended is forgotten here, and this is how play() and
  // VO_frame learn that the way is free.
  if (g_vo.voice && !SOUND_isPlaying(g_vo.voice)) g_vo.voice = 0;
  return g_vo.voice ? 1 : 0;
}

void VO_stop() {
  if (g_vo.voice) AUDIO_fadeVoice(g_vo.voice);
  // The key is forgotten at once although the voice is still fading, so VO_isPlaying answers 0 and
  // a queued line can start on the next frame.
  g_vo.voice = 0;
  g_vo.paused = false;
}

void VO_pause() {
  // Pausing twice or without a voice does nothing, so SOUND_pause and SOUND_resume are called in
  // pairs for a voice.
  if (!g_vo.voice || g_vo.paused) return;
  SOUND_pause(g_vo.voice);
  g_vo.paused = true;
}

void VO_resume() {
  if (!g_vo.voice || !g_vo.paused) return;
  SOUND_resume(g_vo.voice);
  g_vo.paused = false;
}

void VO_frame() {
  if (!g_vo.queuedId || VO_isPlaying()) return;
  const int32_t id = g_vo.queuedId;
  const Where at = g_vo.queuedAt;
  // The queue is emptied before the line is played, so a line that fails to start is not tried
  // again on every frame.
  g_vo.queuedId = 0;
  play(at, id, 0, 0);
}

// Reads the key without checking the voice, so a finished one still shows until VO_isPlaying is
// called.
int32_t vo_currentVoice() { return g_vo.voice; }
int32_t vo_queuedId() { return g_vo.queuedId; }
int32_t vo_lastId(int32_t group) { return group >= 0 && group < VO_GROUPS ? g_vo.last[group] : 0; }
const char* vo_idName(int32_t id) { return id >= 0 && id < VO_IDS ? kIds[id] : nullptr; }
