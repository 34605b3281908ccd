/*
 * Chooses and plays the music and ambience of the current location. An activated location comes in
 * through MUSIC_onActivate, is matched to a row by MUSIC_findRow, and the row's cues go to
 * MUSIC_playMusic and MUSIC_playAmbience, where an absent ambience hands over to the arena crowd.
 * Script commands can override the music and save it on a stack; MUSIC_frame notices when music
 * marked for auto-return has ended and goes back to the stack or to the location's own music.
 * Everything shares g_music, in which a voice of 0 means none.
 */
#include "frontend/audio/music.h"

#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "frontend/audio/audio.h"
#include "frontend/audio/banks.h"
#include "frontend/audio/mood.h"
#include "game/main/gamestate.h"
#include "script/se/command.h"
#include "script/se/enumeration.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "world/loc/location.h"

namespace {

constexpr char kPoolName[] = "MUSIC: locs";
constexpr int32_t kMusicRow = 0;
constexpr int32_t kAmbienceRow = 1;
constexpr char kKillingMove[] = "Killing Move";

// A compiled row; null is an absent name, "" an empty one.
struct LocationDef {
  const char* world;
  const char* level;
  const char* location;
  int32_t flag;
  const char* music;
  const char* ambience;
};

// The order matters to MUSIC_findRow: a row with only a location name wins at once, and a later
// row led by a level replaces an earlier candidate. A flag of 1 makes activation play the row;
// with 0 its cues wait for a command such as playLocMusic, which does not look at the flag.
const LocationDef kLocations[MUSIC_LOCATIONS] = {
    {"Rome", nullptr, nullptr, 1, "StreetsOfRome", nullptr},
    {nullptr, nullptr, "CX00", 0, nullptr, ""},
    {nullptr, nullptr, "CX01", 0, "StreetsOfRome", nullptr},
    {nullptr, "SoR", "Colosseum", 0, "StreetsOfRome2", nullptr},
    {nullptr, nullptr, "U04", 1, "UnderworldAmbience", nullptr},
    {nullptr, nullptr, "U01", 0, "UnderworldAmbience", nullptr},
    {nullptr, nullptr, "U02", 1, "UnderworldAmbience", "MachineryLoop"},
    {nullptr, nullptr, "U05", 1, "UnderworldAmbience", nullptr},
    {nullptr, nullptr, "U03", 1, "UnderworldAmbience", nullptr},
    {nullptr, nullptr, "U09", 1, "UnderworldAmbience", nullptr},
    {nullptr, "Orvel2", "CHAL1", 1, "UnderworldFight", nullptr},
    {"Deroriz", nullptr, nullptr, 0, "DerorizAmbience", "Deroriz"},
    {"Island", "Caves", nullptr, 1, "IslandAmbience", "Caves"},
    {nullptr, nullptr, "CA1A", 1, "IslandAmbience", "Beach"},
    {nullptr, nullptr, "CA1B", 1, "IslandAmbience", "Beach"},
    {nullptr, nullptr, "CA2", 1, "IslandAmbience", "CaveCrates"},
    {nullptr, nullptr, "CB2", 1, "IslandAmbience", "CaveWind"},
    {nullptr, nullptr, "CB1", 1, "IslandAmbience", "Caves"},
    {nullptr, nullptr, "CC1", 1, "IslandAmbience", "Beach"},
    {nullptr, nullptr, "CC2", 1, "IslandAmbience", "ClifftopWind"},
    {nullptr, nullptr, "CD2", 1, "IslandAmbience", "Cage"},
    {nullptr, nullptr, "CD3", 1, "IslandAmbience", "Cage"},
    {nullptr, "Caves", "CHAL1", 1, "IslandFight", "Caves"},
    {nullptr, "City", nullptr, 1, "CityAmbience", "Jungle"},
    {nullptr, nullptr, "TC01", 1, "CityAmbience", "ClifftopWind"},
    {nullptr, nullptr, "TC11", 1, "CityAmbience", "ClifftopWind"},
    {nullptr, "City", "CHAL1", 1, "StrongholdFight", "Caves"},
    {nullptr, "Swamp", nullptr, 1, "AbodeOfLostAmbience", "Rain"},
    {nullptr, "Swamp", "SA5", 1, "AbodeOfLostAmbience", "VolcanicCave"},
    {nullptr, "Swamp", "CHAL1", 1, "AbodeOfLostFight", "Caves"},
    {nullptr, "Grotto", nullptr, 1, "AbodeOfLostAmbience", "Rain"},
    {nullptr, "Grotto", "Boss", 1, "AbodeOfLostAmbience", "VolcanicCave"},
    {nullptr, "Grotto", "CHAL1", 1, "AbodeOfLostFight", "Caves"},
    {nullptr, nullptr, "G01", 1, "AbodeOfLostAmbience", "VolcanicCave"},
    {nullptr, nullptr, "G02", 1, "AbodeOfLostAmbience", "Rain"},
    {nullptr, nullptr, "G08", 1, "AbodeOfLostAmbience", "Cage"},
    {nullptr, nullptr, "G09", 1, "AbodeOfLostAmbience", "VolcanicCave"},
    {nullptr, nullptr, "G10", 1, "AbodeOfLostAmbience", "VolcanicCave"},
    {nullptr, nullptr, "G05", 1, "AbodeOfLostAmbience", "VolcanicCave"},
    {"Island", "Boss", "Greenhouse", 0, "UnderworldFight", "Caves"},
    {"Edge", "Boss", "Cavern", 0, "UnderworldFight", "Hub"},
    {"Edge", "Boss", "Throneroom", 0, "StrongholdFight", "DiemosStream"},
    {"Rome", "Orvel2", "Boss", 0, "StrongholdFight", "DiemosStream"},
    {"Rome", "SoR", "Boss", 0, "UnderworldFight", nullptr},
    {nullptr, nullptr, "CHAL1", 1, "UnderworldFight", ""},
    {nullptr, nullptr, "DEATH1", 0, "", ""},
};

struct ActionMusic {
  const char* level;
  const char* music;
};
// Level names are compared without regard to case, so "SOR" also matches "SoR".
const ActionMusic kAction[] = {{"SOR", "StreetsOfRome"},     {"Orvel2", "UnderworldFight"},
                               {"Caves", "IslandFight"},     {"City", "StrongholdFight"},
                               {"Swamp", "AbodeOfLostFight"}, {"Grotto", "AbodeOfLostFight"}};

// Bits of MusicLocation's present field. They keep the difference between an absent name and an
// empty one, which copyName loses by storing both as "".
constexpr uint32_t kWorld = 1, kLevel = 2, kLocation = 4, kMusic = 8, kAmbience = 16;

struct StackEntry {
  char music[MUSIC_NAME_CHARS];  // "" none
  char ambience[MUSIC_NAME_CHARS];
  int32_t crowd;
  // Filled by MUSIC_stopMusic, not by the push itself: the voice is paused and kept here only when
  // the music first changes after the push.
  int32_t savedVoice;           // 0 none
  uint32_t savedGeneration;     // the music row's generation when it was saved
};

struct MusicState {
  bool started;
  bool commands;
  AudioBankHold music;
  AudioBankHold ambience;
  int32_t musicVoice;  // 0 none
  char musicCue[MUSIC_NAME_CHARS];
  int32_t ambienceVoice;
  char ambienceCue[MUSIC_NAME_CHARS];
  int32_t crowd;
  // Set when the music is a temporary one that MUSIC_frame should follow up once it ends.
  // MUSIC_playMusic clears it, so callers set it after the play.
  int32_t autoReturn;
  // While set, activation starts only the row's ambience and leaves the music, the mood's mode and
  // currentRow untouched.
  int32_t dontAutoPlay;
  int32_t currentRow;  // -1 none
  int32_t ambiencePaused;
  int32_t pauseVoice;
  StackEntry stack[MUSIC_STACK];
  int32_t depth;
  void* poolBlock;
  MusicLocation* rows;
};

MusicState g_music = {};

// A null matches nothing, not even another null, so a location step without a name cannot match a
// row.
bool same(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

void copyName(char* to, const char* from) { STR_copyN(to, from ? from : "", MUSIC_NAME_CHARS); }

const MusicLocation* rowAt(int32_t row) {
  return g_music.rows && row >= 0 && row < MUSIC_LOCATIONS ? &g_music.rows[row] : nullptr;
}

bool has(const MusicLocation& r, uint32_t bit, const char* name) { return (r.present & bit) && name[0]; }

// Copies the compiled rows into a pool of their own, inside a block 4096 bytes larger than the
// rows. Each failure undoes the steps before it and leaves rows null; lookups then answer -1 and
// no location plays music.
void makeLocations() {
  if (g_music.rows) return;
  const uint32_t bytes = static_cast<uint32_t>(sizeof(MusicLocation) * MUSIC_LOCATIONS) + 4096;
  void* block = MEM_alloc(bytes, MEM_ZERO_FILL);
  if (!block) return;
  if (!MEM_poolCreate(block, bytes, MEM_POOL_ZEROED, kPoolName)) {
    MEM_free(block);
    return;
  }
  auto* rows = static_cast<MusicLocation*>(
      MEM_allocPool(static_cast<uint32_t>(sizeof(MusicLocation) * MUSIC_LOCATIONS), MEM_ZERO_FILL, kPoolName));
  if (!rows) {
    MEM_poolDestroy(kPoolName);
    MEM_free(block);
    return;
  }
  for (int32_t i = 0; i < MUSIC_LOCATIONS; ++i) {
    const LocationDef& d = kLocations[i];
    MusicLocation& r = rows[i];
    copyName(r.world, d.world);
    copyName(r.level, d.level);
    copyName(r.location, d.location);
    copyName(r.music, d.music);
    copyName(r.ambience, d.ambience);
    r.flag = d.flag;
    r.present = (d.world ? kWorld : 0u) | (d.level ? kLevel : 0u) | (d.location ? kLocation : 0u) |
                (d.music ? kMusic : 0u) | (d.ambience ? kAmbience : 0u);
  }
  g_music.poolBlock = block;
  g_music.rows = rows;
}

// A cue of a held row, -1 when the row or cue is missing.
int32_t cueOf(AudioBankHold* hold, const char* name, SoundBank** bank) {
  *bank = AUDIO_bankHoldGet(hold, nullptr);
  return *bank && name && name[0] ? SOUND_findCue(*bank, name) : -1;
}

bool playing(int32_t key) { return key && SOUND_isPlaying(key); }

void startCrowd() {
  // Outside the game loop nothing changes at all: the ambience already playing is not stopped
  // either.
  if (g_music.crowd || !IV_mainState.inGameLoop) return;
  // Has to run before crowd is set, since with the flag up it would reset the mood module again.
  MUSIC_stopAmbience();
  MOOD_enable();
  g_music.crowd = 1;
}

// The row's ambience: absent runs the crowd.
void playRowAmbience(const MusicLocation& r) { MUSIC_playAmbience((r.present & kAmbience) ? r.ambience : nullptr); }

// Works from the current location's names and not from currentRow, so it also serves when
// activation has not recorded the row.
void playLocMusic() {
  const MusicLocation* r = rowAt(MUSIC_findRow(BE_getLocStepName(1), BE_getLocStepName(2), BE_getLocStepName(3)));
  if (r && has(*r, kMusic, r->music))
    MUSIC_playMusic(r->music);
  else
    MUSIC_stopMusic();
}

void playLocAmbience() {
  const MusicLocation* r = rowAt(MUSIC_findRow(BE_getLocStepName(1), BE_getLocStepName(2), BE_getLocStepName(3)));
  if (r)
    playRowAmbience(*r);
  else
    MUSIC_stopAmbience();
  g_music.ambiencePaused = 0;
}

int frameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  MUSIC_frame();
  return 0;
}

void activateHook(LocationBlock* block, void*) { MUSIC_onActivate(block); }

// --- Commands ---------------------------------------------------------------------

void cmdPauseAmbience(const SeArg*, int32_t) { MUSIC_pauseAmbience(); }
void cmdNothing(const SeArg*, int32_t) {}
void cmdResumeAmbience(const SeArg*, int32_t) { MUSIC_resumeAmbience(); }
// Stopping keeps the voice only if a pushed entry is free to hold it; otherwise it fades out. The
// matching resumeMusic command looks up the location's music and does not bring back the old cue.
void cmdPauseMusic(const SeArg*, int32_t) { MUSIC_stopMusic(); }
void cmdLocMusic(const SeArg*, int32_t) { playLocMusic(); }
void cmdLocAmbience(const SeArg*, int32_t) { playLocAmbience(); }
void cmdOverride(const SeArg* a, int32_t n) {
  MUSIC_playMusic(n >= 1 ? a[0].v.s : nullptr);
  // After the play, which clears it: when the override ends, MUSIC_frame pops the stack or returns
  // to the location's music.
  g_music.autoReturn = 1;
}
void cmdOverrideNoPop(const SeArg* a, int32_t n) { MUSIC_playMusic(n >= 1 ? a[0].v.s : nullptr); }
// A level without a row here leaves the music as it is.
void cmdPlayAction(const SeArg*, int32_t) {
  const char* level = BE_getLocStepName(2);
  for (const ActionMusic& m : kAction) {
    if (!same(level, m.level)) continue;
    MUSIC_playMusic(m.music);
    g_music.autoReturn = 1;
    return;
  }
}
void cmdPush(const SeArg*, int32_t) { MUSIC_push(); }
void cmdPop(const SeArg*, int32_t) { MUSIC_pop(); }
void cmdDontAutoPlay(const SeArg*, int32_t) { g_music.dontAutoPlay = 1; }
// Only silences the music and ambience. The module keeps its banks, rows and frame handler, and
// the next activation can play again.
void cmdStop(const SeArg*, int32_t) { MUSIC_shutdown(); }

const SeCommandDef kMusicCommands[] = {
    {"pauseAmbience", "", cmdPauseAmbience, 0},
    {"pausePS2Ambience", "", cmdNothing, 0},
    {"resumeAmbience", "", cmdResumeAmbience, 0},
    {"pauseMusic", "", cmdPauseMusic, 0},
    {"resumeMusic", "", cmdLocMusic, 0},
    {"overrideMusic", "S", cmdOverride, 0},
    {"overrideMusicNoPop", "S", cmdOverrideNoPop, 0},
    {"overrideAmbience", "S", cmdNothing, 0},
    {"playAction", "", cmdPlayAction, 0},
    {"playLocMusic", "", cmdLocMusic, 0},
    {"playLocAmbience", "", cmdLocAmbience, 0},
    {"push", "", cmdPush, 0},
    {"pop", "", cmdPop, 0},
    {"dontAutoPlay", "", cmdDontAutoPlay, 0},
    {"stop", "", cmdStop, 0},
};

void cmdMoodNone(const SeArg*, int32_t) { MOOD_setAutomatic(); }
void cmdMoodForced(const SeArg* a, int32_t n) {
  if (n >= 1) MOOD_setForced(a[0].v.f);
}
void cmdMoodTimed(const SeArg* a, int32_t n) {
  if (n >= 2) MOOD_setTimed(a[0].v.f, a[1].v.f);
}

const SeCommandDef kMoodCommands[] = {
    {"setNone", "", cmdMoodNone, 0},
    {"setForced", "F", cmdMoodForced, 0},
    {"setTimed", "FF", cmdMoodTimed, 0},
};

}  // namespace

// Wipes the whole state, the commands flag included, so MUSIC_registerCommands belongs after it. A
// second call while started does nothing.
void MUSIC_init() {
  if (g_music.started) return;
  g_music = MusicState();
  g_music.started = true;
  // Needed because a zeroed state would name row 0, which is a real row.
  g_music.currentRow = -1;
  AUDIO_bankHoldTake(&g_music.music, kMusicRow);
  AUDIO_bankHoldTake(&g_music.ambience, kAmbienceRow);
  makeLocations();
  MSG_addHandler(frameHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
}

void MUSIC_registerCommands() {
  if (g_music.commands) return;
  g_music.commands = true;
  // The activation hook is asked for only when its message already exists; without it locations
  // are not followed, though the commands still work.
  if (MSG_find(BE_HOOK_ACTIVATE)) {
    const intptr_t any = -1;
    MSG_send(BE_HOOK_ACTIVATE, reinterpret_cast<void*>(activateHook), any, any, any);
  }
  SE_addCommands("music.", static_cast<int32_t>(sizeof kMusicCommands / sizeof kMusicCommands[0]), kMusicCommands);
  // Room for the three modes added below, whose values are those the mood module uses.
  const int32_t states = SE_createEnum("moodState", 3);
  SE_addEnumEntry(states, "none", MOOD_AUTOMATIC);
  SE_addEnumEntry(states, "forced", MOOD_FORCED);
  SE_addEnumEntry(states, "timed", MOOD_TIMED);
  SE_addCommands("mood.", static_cast<int32_t>(sizeof kMoodCommands / sizeof kMoodCommands[0]), kMoodCommands);
}

void MUSIC_shutdown() {
  MUSIC_stopMusic();
  MUSIC_stopAmbience();
}

void MUSIC_freeLocations() {
  if (g_music.rows) {
    // The reverse of the making: the rows go back to the pool, then the pool goes, then the block
    // it lies in.
    MEM_free(g_music.rows);
    MEM_poolDestroy(kPoolName);
    MEM_free(g_music.poolBlock);
  }
  g_music.rows = nullptr;
  g_music.poolBlock = nullptr;
  g_music.currentRow = -1;
}

// Stops the saved voices for good, since a paused voice would have no owner once the depth is 0.
// Forgetting currentRow makes the next activation treat its row as new.
void MUSIC_resetStack() {
  for (int32_t i = 0; i < g_music.depth; ++i)
    if (g_music.stack[i].savedVoice) SOUND_stopNow(g_music.stack[i].savedVoice);
  g_music.depth = 0;
  g_music.currentRow = -1;
}

void MUSIC_stopMusic() {
  StackEntry* top = g_music.depth ? &g_music.stack[g_music.depth - 1] : nullptr;
  // The first stop after a push pauses the voice and leaves it in the top entry; later ones fade.
  // With "StreetsOfRome" playing, a push and an override to "StrongholdFight" keep the former
  // paused, and a further override fades the latter.
  if (top && !top->savedVoice && playing(g_music.musicVoice)) {
    SOUND_pause(g_music.musicVoice);
    top->savedVoice = g_music.musicVoice;
    const AudioBank* b = AUDIO_bankRow(kMusicRow);
    // Lets MUSIC_pop tell whether the bank was unloaded or reloaded while the voice waited.
    top->savedGeneration = b ? b->generation : 0;
  } else if (g_music.musicVoice) {
    AUDIO_fadeVoice(g_music.musicVoice);
  }
  g_music.musicVoice = 0;
  g_music.musicCue[0] = 0;
}

void MUSIC_stopAmbience() {
  // The crowd counts as an ambience, so it ends here too, through a reset that stops its voices
  // and switches it off.
  if (g_music.crowd) {
    MOOD_reset();
    g_music.crowd = 0;
  }
  if (g_music.ambienceVoice) SOUND_stopNow(g_music.ambienceVoice);
  g_music.ambienceVoice = 0;
  g_music.ambienceCue[0] = 0;
}

void MUSIC_playMusic(const char* cue) {
  g_music.autoReturn = 0;
  SoundBank* bank = nullptr;
  const int32_t index = cueOf(&g_music.music, cue, &bank);
  // Null, empty and unknown cues all end here and silence the music.
  if (index < 0) {
    MUSIC_stopMusic();
    return;
  }
  // Keeps the music running across rows that share a cue: going from U04 to U05 does not restart
  // "UnderworldAmbience".
  if (playing(g_music.musicVoice) && same(g_music.musicCue, cue)) return;
  MUSIC_stopMusic();
  const int32_t key = SOUND_play2D(bank, index);
  g_music.musicVoice = key > 0 ? key : 0;
  if (g_music.musicVoice) copyName(g_music.musicCue, cue);
}

void MUSIC_playAmbience(const char* cue) {
  // Null and "" differ: null asks for the crowd, while "" finds no cue and stops the ambience.
  if (!cue) {
    startCrowd();
    return;
  }
  SoundBank* bank = nullptr;
  const int32_t index = cueOf(&g_music.ambience, cue, &bank);
  if (index < 0) {
    MUSIC_stopAmbience();
    return;
  }
  if (playing(g_music.ambienceVoice) && same(g_music.ambienceCue, cue)) return;
  MUSIC_stopAmbience();
  const int32_t key = SOUND_play2D(bank, index);
  g_music.ambienceVoice = key > 0 ? key : 0;
  if (g_music.ambienceVoice) copyName(g_music.ambienceCue, cue);
}

// Remembers only that a pause happened, not the cue. Resuming plays the ambience of whatever row
// is current by then, or nothing when there is none.
void MUSIC_pauseAmbience() {
  MUSIC_stopAmbience();
  g_music.ambiencePaused = 1;
}

void MUSIC_resumeAmbience() {
  if (g_music.ambiencePaused)
    if (const MusicLocation* r = rowAt(g_music.currentRow)) playRowAmbience(*r);
  g_music.ambiencePaused = 0;
}

void MUSIC_clearAmbiencePause() { g_music.ambiencePaused = 0; }

int32_t MUSIC_push() {
  // A full stack refuses the push and answers 0, with the entries already there untouched.
  if (g_music.depth >= MUSIC_STACK) return 0;
  StackEntry& e = g_music.stack[g_music.depth++];
  e = StackEntry();
  // Only the names are noted and the sound plays on; the voice joins the entry when
  // MUSIC_stopMusic next runs.
  copyName(e.music, g_music.musicCue);
  copyName(e.ambience, g_music.ambienceCue);
  e.crowd = g_music.crowd;
  return 1;
}

void MUSIC_pop() {
  if (!g_music.depth) return;
  const StackEntry e = g_music.stack[--g_music.depth];
  if (e.music[0]) {
    MUSIC_stopMusic();
    const AudioBank* b = AUDIO_bankRow(kMusicRow);
    // A voice saved from a bank released since is not resumed: its cue is
    // played anew.
    if (e.savedVoice && b && b->loaded && b->generation == e.savedGeneration && SOUND_isPlaying(e.savedVoice)) {
      // The test above counts on a paused voice still answering as playing; one that does not is
      // replaced by a fresh start of its cue.
      SOUND_resume(e.savedVoice);
      g_music.musicVoice = e.savedVoice;
      copyName(g_music.musicCue, e.music);
    } else {
      // Stopped before the cue starts anew, or the paused voice would be left behind with nothing
      // pointing to it.
      if (e.savedVoice) SOUND_stopNow(e.savedVoice);
      MUSIC_playMusic(e.music);
    }
  } else if (e.savedVoice) {
    // The entry was pushed in silence, but music started later was saved into it. That voice is
    // dropped, and the music playing now goes on.
    SOUND_stopNow(e.savedVoice);
  }
  if (e.crowd)
    startCrowd();
  else
    MUSIC_playAmbience(e.ambience[0] ? e.ambience : "");
  // Set last because MUSIC_playMusic clears it. When the restored music ends, the next entry or
  // the location's music follows.
  g_music.autoReturn = 1;
}

void MUSIC_playPauseSound(const char* cue) {
  // The pause sound uses the music bank but has its own voice, so the music and the stack are not
  // touched. The old one is cut before the lookup, so an unknown cue leaves silence.
  if (playing(g_music.pauseVoice)) SOUND_stopNow(g_music.pauseVoice);
  g_music.pauseVoice = 0;
  SoundBank* bank = nullptr;
  const int32_t index = cueOf(&g_music.music, cue, &bank);
  if (index < 0) return;
  const int32_t key = SOUND_play2D(bank, index);
  g_music.pauseVoice = key > 0 ? key : 0;
}

void MUSIC_stopPauseSound() {
  if (g_music.pauseVoice) AUDIO_fadeVoice(g_music.pauseVoice);
  g_music.pauseVoice = 0;
}

int32_t MUSIC_findRow(const char* world, const char* level, const char* location) {
  if (!g_music.rows) return -1;
  int32_t candidate = -1;
  for (int32_t i = 0; i < MUSIC_LOCATIONS; ++i) {
    const MusicLocation& r = g_music.rows[i];
    const bool w = has(r, kWorld, r.world), l = has(r, kLevel, r.level), p = has(r, kLocation, r.location);
    if (!w && !l && !p) break;  // the table's end
    if (w) {
      // The first world match is kept unless a level row below replaces it. "Rome" with level
      // "Orvel2" and location "U02" first takes the "Rome" row as candidate, then returns the U02
      // row.
      if (candidate < 0 && same(world, r.world) && (!l || same(level, r.level)) && (!p || same(location, r.location)))
        candidate = i;
    } else if (l) {
      // Overwrites any candidate, so the later level row wins: "Swamp" with "SA5" first takes the
      // general "Swamp" row, then the one with "VolcanicCave".
      if (same(level, r.level) && (!p || same(location, r.location))) candidate = i;
    } else if (same(location, r.location)) {
      return i;
    }
  }
  return candidate;
}

void MUSIC_onActivate(LocationBlock* block) {
  // Such a step leaves everything as it is, currentRow included, so the sound carries on through
  // it.
  if (!block || same(block->stepNames[3], kKillingMove)) return;
  auto name = [&](int32_t i) -> const char* { return block->stepNames[i][0] ? block->stepNames[i] : nullptr; };
  const int32_t found = MUSIC_findRow(name(1), name(2), name(3));
  const MusicLocation* r = rowAt(found);
  if (g_music.dontAutoPlay) {
    if (r) playRowAmbience(*r);
    return;
  }
  MOOD_setAutomatic();
  if (!r) {
    MUSIC_stopMusic();
    MUSIC_stopAmbience();
  } else if (r->flag == 1) {
    // A row without a music name passes null, which stops the music.
    MUSIC_playMusic((r->present & kMusic) ? r->music : nullptr);
    playRowAmbience(*r);
    g_music.ambiencePaused = 0;
  } else if (found != g_music.currentRow && !((r->present & kMusic) && !r->music[0])) {
    // A row with flag 0 starts nothing but clears what the last row left. Its own repeated
    // activation changes nothing, so music started by a command survives. A row whose music is
    // present but empty, like DEATH1, lets the old sound play on.
    MUSIC_stopMusic();
    MUSIC_stopAmbience();
  }
  g_music.currentRow = found;
}

void MUSIC_frame() {
  if (!g_music.autoReturn || !g_music.musicVoice || SOUND_isPlaying(g_music.musicVoice)) return;
  // Forgotten before the return, so MUSIC_stopMusic does not fade or save a voice that has already
  // ended.
  g_music.musicVoice = 0;
  g_music.musicCue[0] = 0;
  if (g_music.depth)
    MUSIC_pop();
  else
    playLocMusic();
}

// Voices and saved voices stop before the bank references are dropped, and the rows are freed
// before the state is wiped, which would lose their pointers.
void music_clear() {
  for (int32_t key : {g_music.musicVoice, g_music.ambienceVoice, g_music.pauseVoice})
    if (key) SOUND_stopNow(key);
  MUSIC_resetStack();
  if (g_music.started) MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  AUDIO_bankHoldRelease(&g_music.music);
  AUDIO_bankHoldRelease(&g_music.ambience);
  MUSIC_freeLocations();
  g_music = MusicState();
  g_music.currentRow = -1;
}

const MusicLocation* music_locations() { return g_music.rows; }
int32_t music_voice() { return g_music.musicVoice; }
// Points into g_music, so the text changes with the next change of music; empty when none plays.
const char* music_cue() { return g_music.musicCue; }
int32_t music_ambienceVoice() { return g_music.ambienceVoice; }
const char* music_ambienceCue() { return g_music.ambienceCue; }
int32_t music_currentRow() { return g_music.currentRow; }
int32_t music_stackDepth() { return g_music.depth; }
int32_t music_crowdAsAmbience() { return g_music.crowd; }
int32_t music_pauseVoice() { return g_music.pauseVoice; }
