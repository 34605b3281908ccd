// The whole game played headless along its road: the program in-process on
// the demo tree (written once for the test program into a temporary folder),
// on the manual clock moved a thirtieth of a second per frame, pad 0 (or the
// keyboard alone) driven by a script of presses beside this file (road.txt;
// road_german.txt for the German start, on a tree with the German voice).
// Each run goes in a child process; the child's exit status carries the
// checks: the screens the interface showed are exactly those the script
// waits for, in order; the script's named checks hold where it asks for them
// (the splashes' time, the title menu on new game with no saves, the
// start-up movies and init stages, the HUD's health and gauge, the vase's
// tablet, the pause's freeze and single audio pause, the options' music
// volume in the sound engine and in config.dat, the silent autosave into the
// first slot, the hall's blows shown by the HUD, the death's dying clip
// before Die, the continue and the loaded slot both restoring CX00 as the
// checkpoint saved it, the title's load item and the slot's summary, the
// switch opening the door, the arena's wave, END freeing the level and
// playing the credits; German picked: the German title and voice bank); and
// after the title's quit the program ends in order with status 0, every
// named pool back where it started, no player, particle engine or group,
// no voice playing and no screen left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "demo_settings.h"
#include "frontend/hud/fightgauge.h"
#include "frontend/hud/hud.h"
#include "frontend/save/saveflow.h"
#include "frontend/screens/loadgame.h"
#include "frontend/screens/pause.h"
#include "frontend/util/autosave.h"
#include "frontend/audio/banks.h"
#include "frontend/audio/vo.h"
#include "frontend/util/util.h"
#include "fx/particles/groups.h"
#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/keymouse.h"
#include "game/main/options.h"
#include "game/main/secommands.h"
#include "game/mainroad/whole_run.h"
#include "game/player/player.h"
#include "hxd_writer.h"
#include "level/entities/breakables.h"
#include "level/entities/gates.h"
#include "level/rules/pickups.h"
#include "level/rules/flags.h"
#include "level/rules/save.h"
#include "platform/clock.h"
#include "platform/headless/input.h"
#include "script/core/script.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "shell/sys/appinfo.h"
#include "shell/sys/startup.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/overlay.h"
#include "ui/objects/list.h"
#include "ui/objects/textobj.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"
#include "world/save/save.h"

namespace EMBER_TEST_FILE {

namespace {

const uint32_t kRoadFrameMs = 33;
const int32_t kRoadFrameLimit = 20000;
const int32_t kRoadRest = 32768;
const int32_t kRoadTitan = 4;  // the Titan Tablets' pickup type
const int32_t kRoadFadeToBlack = 2;  // the feedback key of the fades to black
const int32_t kRoadGerman = 2;       // the language code of German

// How a run presses: pad 0's buttons, or the keyboard's keys by scan code.
enum class Presser { kPad, kKeyboard };

struct RoadStep {
  std::string verb, what;
  int32_t count = 1;  // press: how many; wait, walk, until: frames
  float x = 0.0f, y = 0.0f;
  int32_t line = 0;
};

// A button of the script: pad 0's button (as the default bindings have
// them) and the key standing for it.
struct RoadButton {
  const char* name;
  int pad;
  int scan;
};
const RoadButton kRoadButtons[] = {
    {"confirm", 2, 0x2c}, {"back", 1, 0x2d},  {"start", 9, 0x35},  {"up", 12, 0xc8},
    {"down", 14, 0xd0},   {"left", 15, 0xcb}, {"right", 13, 0xcd}, {"attack", 3, 0x2e},
};
// The keyboard's steering keys (the arrows): free movement turns the
// heading with left and right and runs along it with forward.
const int kScanTurnLeft = 0xcb, kScanTurnRight = 0xcd, kScanForward = 0xc8;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Reads the script; a line it does not understand is a failure of its own.
std::vector<RoadStep> readRoad(const std::string& path, std::string* failures) {
  std::vector<RoadStep> steps;
  std::ifstream in(path);
  if (!in) *failures += "cannot read " + path + "\n";
  std::string text;
  for (int32_t line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    RoadStep s;
    s.line = line;
    words >> s.verb;
    bool ok = true;
    if (s.verb == "screen" || s.verb == "overlay" || s.verb == "check") {
      ok = static_cast<bool>(words >> s.what);
    } else if (s.verb == "swipe" || s.verb == "fight") {
      ok = static_cast<bool>(words >> s.what >> s.count);
    } else if (s.verb == "face") {
      ok = static_cast<bool>(words >> s.x >> s.y >> s.count);
    } else if (s.verb == "press") {
      ok = static_cast<bool>(words >> s.what);
      if (!(words >> s.count)) s.count = 1;
    } else if (s.verb == "wait") {
      ok = static_cast<bool>(words >> s.count);
    } else if (s.verb == "walk") {
      ok = static_cast<bool>(words >> s.x >> s.y >> s.count);
      std::string until;
      if (ok && words >> until) ok = until == "until" && static_cast<bool>(words >> s.what);
    } else if (s.verb == "until") {
      ok = static_cast<bool>(words >> s.what >> s.count);
    } else {
      ok = false;
    }
    if (!ok) *failures += "road line " + std::to_string(line) + " not understood: " + text + "\n";
    steps.push_back(s);
  }
  return steps;
}

struct Road {
  Presser presser = Presser::kPad;
  std::vector<RoadStep> steps;
  size_t step = 0;
  int32_t stepFrames = 0;
  int32_t pressPhase = 0;  // frames into the current press
  int32_t pressesDone = 0;
  int32_t frames = 0;
  std::vector<std::string> screens;  // each screen the interface made current, in order
  std::vector<int32_t> screenFrames;  // the frame each of them became current
  std::vector<std::string> movies;   // each movie the game asked for, in order
  std::vector<std::string> overlays;  // each overlay shown, in order
  bool opsWrapped = false;
  bool sawAutoSaving = false;
  // The checkpoints counted when the last wait for an autosave ended: the
  // count its slot holds.
  int32_t checkpointsSaved = 1;
  std::map<std::string, int32_t> fadeOutFrame;  // by screen: its first fade to black
  int32_t audioPauses = 0;       // the game audio paused, all told
  int32_t audioPausesBefore = 0;  // before the pause menu
  float pausedX = 0.0f, pausedY = 0.0f;  // where the player stood as the game paused
  int32_t hitFrame = 0;          // the first frame of a blow taken in the hall
  bool healthLossShown = false;  // the HUD's 'PHDN' seen after it
  bool overlayWhileSaving = false;  // an overlay shown during the autosave
  std::string savingOverlay;
  bool frozenWhileSaving = false;
  bool placeLost = false;  // the player's place seen not finite
  int32_t musicAtPlay = -1;
  float startX = 0.0f, startY = 0.0f;  // where the player stood in play first
  std::string failures;
  std::map<std::string, MemPoolInfo> poolsAtStart;
  std::string poolDifferences;
  // The death: the frames of the player's kill, of its dying clip's end and
  // of the Die screen's arrival.
  int32_t killedAt = 0, deathFinishedAt = 0, dieAt = 0;
  wholerun::WaveFight wave;  // the arena's wave
  int32_t endAt = 0;        // END's arrival
  bool freedInEnd = false;  // no location loaded and no player under END
  std::string leftAtEnd;    // what the shut-down left behind
  bool ended = false;
  // A line that must be on stderr when the road reaches the check step
  // `saidBy` (not later: during play, or by the level's end, not at the
  // game's), and the file stderr goes to.
  std::string says, saidBy, stderrPath;
};
Road g_road;

void roadCheck(bool ok, const std::string& what) {
  if (!ok) g_road.failures += "at road line " +
                              std::to_string(g_road.step < g_road.steps.size() ? g_road.steps[g_road.step].line : 0) +
                              ": " + what + "\n";
}

// A wait that ran out: the road cannot go on, the game is asked to end.
bool g_roadStopped = false;
void roadStop(const std::string& what) {
  roadCheck(false, what);
  g_roadStopped = true;
  IV_stopRunning();
}

std::string currentScreen() {
  const UiScreen* screen = UI_getCurrentScreen();
  return screen ? upper(screen->name) : "";
}

std::string shownOverlay() {
  const UiScreen* shown = ui_overlaySlots()->shown;
  return shown ? upper(shown->name) : "";
}

// The movies the game plays go through the utilities' call, recorded here
// and then played as the game would (none exists in the test's tree).
UtilOps g_realOps;
int32_t recordMovie(const char* name, uint32_t flags) {
  g_road.movies.push_back(name ? name : "");
  return g_realOps.playMovie ? g_realOps.playMovie(name, flags) : 0;
}
// The fades the screens start through the game's feedback hook: the frame
// each splash starts its fade to black.
void* (*g_realFeedback)(int32_t, void*, void*) = nullptr;
void* recordFeedback(int32_t key, void* done, void* user) {
  if (key == kRoadFadeToBlack) {
    const std::string screen = currentScreen();
    if (!g_road.fadeOutFrame.count(screen)) g_road.fadeOutFrame[screen] = g_road.frames;
  }
  return g_realFeedback(key, done, user);
}

// The game audio's pauses are counted too (the pause menu's among them).
void countAudioPause() {
  ++g_road.audioPauses;
  if (g_realOps.pauseAudio) g_realOps.pauseAudio();
}

// The player's kill and the end of its dying clip, as the game announces
// them.
int onRoadKilled(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (reinterpret_cast<EntityRec*>(args[0]) == IV_getPlayer() && !g_road.killedAt) g_road.killedAt = g_road.frames;
  return 0;
}
int onRoadDeathFinished(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (!g_road.deathFinishedAt) g_road.deathFinishedAt = g_road.frames;
  return 0;
}

void setButton(const char* name, int down) {
  for (const RoadButton& b : kRoadButtons) {
    if (std::strcmp(b.name, name) != 0) continue;
    if (g_road.presser == Presser::kPad)
      PF_headlessPadSetButton(0, b.pad, down);
    else
      PF_headlessKey(b.scan, down);
    return;
  }
  roadCheck(false, std::string("no button ") + name);
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += n + " ";
  return out;
}

// The named states the script waits for.
bool roadState(const std::string& what) {
  if (what == "play")
    return IV_mainState.inGameLoop && wholerun::segmentActive("CX00") && IV_getPlayer() && currentScreen() == "HUD";
  if (what == "choosing") return currentScreen() == "LOADGAME" && SCREEN_loadGameState() == LOADGAME_CHOOSING;
  if (what == "autosaved") {
    if (!g_road.sawAutoSaving || UTIL_isAutoSaving()) return false;
    g_road.checkpointsSaved = FLAG_getValue("checkpoints");
    return true;
  }
  if (what == "hall") return wholerun::segmentActive("EN00") && IV_getPlayer() && currentScreen() == "HUD";
  if (what == "cx01") return wholerun::segmentActive("CX01") && IV_getPlayer() && currentScreen() == "HUD";
  if (what == "end") return currentScreen() == "END";
  // Back in play at CX00's start (an activation that failed went back).
  if (what == "backAtStart")
    return wholerun::segmentActive("CX00") && IV_getPlayer() && currentScreen() == "HUD" &&
           wholerun::distanceTo(0.0f, 0.0f) < 1.0f;

  // The east switch under way (its loading screen shown).
  if (what == "switched") return currentScreen() == "BEQUICKLOADING";
  // Back in play in CX00 west of the east switch's box, where a switch that
  // could not go on puts the player (its start offset).
  if (what == "backAtTP1")
    return wholerun::segmentActive("CX00") && IV_getPlayer() && currentScreen() == "HUD" &&
           wholerun::distanceTo(17.5f, 2.0f) < 1.0f;
  if (what == "hit") return g_road.hitFrame != 0;
  roadCheck(false, "no state " + what);
  return true;
}

// The level left for the title, whose message says what could not be
// loaded.
void titleNotice(const std::string& expected) {
  roadCheck(!IV_mainState.inGameLoop && IV_getPlayer() == nullptr, "the level left");
  roadCheck(!wholerun::anyLeafLoaded(), "no location loaded at the title");
  const UiObject* text = UI_findObject(UI_objectId("TEXT"), UI_findOverlay("hudmessage"));
  const auto* data = text && text->type == 1 ? static_cast<const UiTextData*>(text->data) : nullptr;
  std::string said;
  for (const char16_t* c = data ? data->text : nullptr; c && *c; ++c) said += static_cast<char>(*c);
  roadCheck(said == expected, "the title's message: \"" + said + "\"");
}

// The named checks of the script.
const std::map<std::string, std::function<void()>>& roadChecks() {
  static const std::map<std::string, std::function<void()>> checks = {
      {"titleMenu",
       [] {
         // No saved game: the menu starts on its second item, new game.
         const UiObject* menu = UI_findObject(UI_objectId("menu"), UI_getCurrentScreen());
         roadCheck(menu && UI_getListValue(menu) == 1,
                   "the title menu on item " + std::to_string(menu ? UI_getListValue(menu) : -1));
         // Each splash stayed its limit (in thirtieths of a second of game
         // time, a frame each here) within one frame: from the frame it was
         // shown to the frame its fade to black started.
         for (const auto& [splash, limit] : {std::pair<std::string, float>{"LOGO", 120.0f}, {"LEGAL", 150.0f}}) {
           const auto shown = std::find(g_road.screens.begin(), g_road.screens.end(), splash);
           const auto faded = g_road.fadeOutFrame.find(splash);
           const int32_t expected = static_cast<int32_t>(limit);
           const int32_t stayed = shown == g_road.screens.end() || faded == g_road.fadeOutFrame.end()
                                      ? -1
                                      : faded->second - g_road.screenFrames[shown - g_road.screens.begin()];
           roadCheck(std::abs(stayed - expected) <= 1, splash + " stayed " + std::to_string(stayed) + " frames, not " +
                                                           std::to_string(expected));
         }
         // On the way: the legal notice's two movies, and every init stage.
         roadCheck(g_road.movies == std::vector<std::string>({"dorrannvidia", "intro"}),
                   "the start-up movies: " + joined(g_road.movies));
         for (int32_t stage = 0; stage < 9; ++stage)
           roadCheck(IV_mainState.initStageDone[stage] != 0, "init stage " + std::to_string(stage) + " not run");
       }},
      {"creditsMovie",
       [] {
         roadCheck(!g_road.movies.empty() && g_road.movies.back() == "cred", "the credits movie played");
         roadCheck(currentScreen() == "TITLE", "the title after the credits");
       }},
      {"inPlay",
       [] {
         const HudState* hud = HUD_state();
         roadCheck(hud && hud->healthUnits == 3,
                   "HUD health units " + std::to_string(hud ? static_cast<int>(hud->healthUnits) : -1));
         for (const char* name : {"vase1", "Switch", "door1", "checkpoint1", "arena1", "wave1"})
           roadCheck(ENTITY_findGlobal(name) != nullptr, std::string(name) + " made");
         roadCheck(!IV_mainState.frozen, "not frozen in play");
         const FightGaugeHud* gauge = HUD_fightGauge();
         // The gauge is made and not hidden by the game; it shows while the
         // weapon's gauge level has a maximum above 0, and no placeholder
         // stage text stands over the play.
         roadCheck(gauge && gauge->built && !gauge->hidden, "the fight gauge made");
         roadCheck(gauge && gauge->text && !UI_isObjectVisible(gauge->text), "no stage text over the play");
         g_road.musicAtPlay = SOUND_getMusicVolume();
         if (const MTX* m = wholerun::playerMatrix()) g_road.startX = m->m[3][0], g_road.startY = m->m[3][1];
         g_road.audioPausesBefore = g_road.audioPauses;
       }},
      {"paused",
       [] {
         roadCheck(IV_mainState.frozen != 0, "the pause freezes the game");
         roadCheck(IV_mainState.inGameMenuUp != 0, "an in-game menu up");
         roadCheck(pause_audioPaused() != 0, "the game audio paused");
         roadCheck(g_road.audioPauses == g_road.audioPausesBefore + 1, "the game audio paused once");
         if (const MTX* m = wholerun::playerMatrix()) g_road.pausedX = m->m[3][0], g_road.pausedY = m->m[3][1];
       }},
      {"optionsAccepted",
       [] {
         const int32_t raised = g_road.musicAtPlay + 10 > 100 ? 100 : g_road.musicAtPlay + 10;
         roadCheck(SOUND_getMusicVolume() == raised, "the music volume " + std::to_string(SOUND_getMusicVolume()) +
                                                         ", from " + std::to_string(g_road.musicAtPlay));
         roadCheck(IV_appliedOptions.musicVolume == raised, "the game's options hold the music volume");
         // config.dat holds it: read back, it sets the engine's volume again.
         SOUND_setMusicVolume(0);
         roadCheck(IV_loadConfig() == 1 && SOUND_getMusicVolume() == raised, "config.dat holds the music volume");
         roadCheck(pause_audioPaused() != 0, "the audio still paused under the options");
         roadCheck(g_road.audioPauses == g_road.audioPausesBefore + 1,
                   "the game audio paused once across the options: " +
                       std::to_string(g_road.audioPauses - g_road.audioPausesBefore));
         // Frozen: the player has not moved since the pause, on the pad and
         // on the keyboard, whose arrows pressed in the menus also steer in
         // play.
         const MTX* m = wholerun::playerMatrix();
         roadCheck(m && m->m[3][0] == g_road.pausedX && m->m[3][1] == g_road.pausedY,
                   "the player moved while paused: from (" + std::to_string(g_road.pausedX) + ", " +
                       std::to_string(g_road.pausedY) + ") to (" + std::to_string(m ? m->m[3][0] : 0.0f) + ", " +
                       std::to_string(m ? m->m[3][1] : 0.0f) + ")");
       }},
      {"resumed",
       [] {
         roadCheck(!IV_mainState.frozen && !IV_mainState.inGameMenuUp, "play resumed");
         roadCheck(pause_audioPaused() == 0, "the game audio resumed");
         // The checkpoint's autosave is watched from here on: one the data
         // asks for earlier (at the game's entry) may run under the pause.
         g_road.sawAutoSaving = false;
         g_road.overlayWhileSaving = false;
         g_road.frozenWhileSaving = false;
         g_road.savingOverlay.clear();
       }},
      {"autosaved",
       [] {
         // The first slot's file, whole, written without a word to the player.
         std::error_code ec;
         roadCheck(std::filesystem::file_size("data/global/save/Game1", ec) > 0 && !ec,
                   "the autosave wrote the first slot");
         roadCheck(!g_road.overlayWhileSaving, "the overlay " + g_road.savingOverlay + " shown during the autosave");
         roadCheck(!g_road.frozenWhileSaving, "the game frozen during the autosave");
         roadCheck(FLAG_getValue("checkpoints") == 1, "the checkpoint counted");
       }},
      {"attacked",
       [] {
         // A bay's enemy struck, and the HUD showed the health lost.
         roadCheck(g_road.healthLossShown, "the HUD's health-loss effect after the blow");
         roadCheck(wholerun::segmentActive("EN00"), "the hall active");
       }},
      {"tablet",
       [] {
         EntityRec* vase = ENTITY_findGlobal("vase1");
         roadCheck(vase && BRK_state(vase) != BRK_IDLE, "vase1 broken");
         roadCheck(PUP_isOwned(kRoadTitan, 0, IV_getPlayer()) != 0, "the vase's tablet owned");
       }},
      {"slotSummary",
       [] {
         // The first slot holds the game: its four counts and play time
         // shown, and nothing of the empty slots.
         SaveSlotSummary summary = {};
         roadCheck(SAVEUI_readSlotSummary(0, 0, &summary, nullptr) != 0 && summary.seconds + summary.minutes > 0 &&
                       summary.titanTablets == 1,
                   "the first slot's summary: its play time and the tablet");
         int32_t shown = 0;
         for (uint32_t row = 0; row < LOADGAME_ROWS; ++row) {
           const UiObject* o = UI_findObject(LOADGAME_TEXT_ID_BASE + row, UI_getCurrentScreen());
           if (o && UI_isObjectVisible(o)) ++shown;
         }
         roadCheck(shown == 5, "summary texts shown: " + std::to_string(shown));
       }},
      {"atCheckpoint",
       [] {
         const MTX* m = wholerun::playerMatrix();
         roadCheck(!SAVE_hasLoadedPackets(), "the slot's packets restored");
         roadCheck(FLAG_getValue("checkpoints") == g_road.checkpointsSaved,
                   "the checkpoint's count restored: " + std::to_string(FLAG_getValue("checkpoints")) + " of " +
                       std::to_string(g_road.checkpointsSaved));
         EntityRec* vase = ENTITY_findGlobal("vase1");
         roadCheck(vase && BRK_state(vase) == BRK_BROKEN, "vase1 broken as saved");
         roadCheck(PUP_isOwned(kRoadTitan, 0, IV_getPlayer()) != 0, "the tablet owned as saved");
         roadCheck(m && std::hypot(m->m[3][0] - g_road.startX, m->m[3][1] - g_road.startY) < 0.5f,
                   "the player where the game started: x " + std::to_string(m ? m->m[3][0] : 0.0f));
         // Alive and whole, the switch whole and the door shut, as saved.
         const GameEntityExt* player = IV_getPlayer() ? GAME_ext(IV_getPlayer()) : nullptr;
         roadCheck(player && player->health == player->maxHealth && !(player->gameFlags & GAMEFLAG_DEAD),
                   "the player's health back");
         EntityRec* switchObject = ENTITY_findGlobal("Switch");
         EntityRec* door = ENTITY_findGlobal("door1");
         roadCheck(switchObject && BRK_state(switchObject) == BRK_IDLE && FLAG_getValue("switchThrown") == 0,
                   "Switch whole as saved");
         roadCheck(door && GATE_state(door) == GATE_CLOSED, "door1 shut as saved");
       }},
      {"died",
       [] {
         // The bay's blows killed the player; its dying clip ran to the end
         // before the death event showed Die.
         roadCheck(g_road.killedAt > g_road.hitFrame && g_road.hitFrame > 0, "the player killed in the hall");
         roadCheck(g_road.deathFinishedAt > g_road.killedAt, "the dying clip ended after the kill: at " +
                                                                 std::to_string(g_road.deathFinishedAt));
         roadCheck(g_road.dieAt > g_road.deathFinishedAt,
                   "Die after the dying clip's end: at " + std::to_string(g_road.dieAt));
         MSG_removeHandler(onRoadKilled, "ENTITY_KILLED");
         MSG_removeHandler(onRoadDeathFinished, PCON_DEATH_ANIM_FINISHED);
       }},
      {"respawned",
       [] {
         // The bay's blows killed the player; its dying clip ran to the end,
         // and the checkpoint came back without Die.
         roadCheck(g_road.killedAt > g_road.hitFrame && g_road.hitFrame > 0, "the player killed in the hall");
         roadCheck(g_road.deathFinishedAt > g_road.killedAt, "the dying clip ended after the kill: at " +
                                                                 std::to_string(g_road.deathFinishedAt));
         roadCheck(g_road.dieAt == 0, "no Die: at " + std::to_string(g_road.dieAt));
         MSG_removeHandler(onRoadKilled, "ENTITY_KILLED");
         MSG_removeHandler(onRoadDeathFinished, PCON_DEATH_ANIM_FINISHED);
       }},
      {"doorOpen",
       [] {
         EntityRec* switchObject = ENTITY_findGlobal("Switch");
         EntityRec* door = ENTITY_findGlobal("door1");
         roadCheck(switchObject && BRK_state(switchObject) != BRK_IDLE, "the swipe broke Switch");
         roadCheck(FLAG_getValue("switchThrown") == 1, "switchThrown set");
         roadCheck(door && GATE_state(door) == GATE_OPEN, "door1 open");
       }},
      {"waveFought",
       [] {
         // Two Swordmen came into "wave1" once the player was in the arena's
         // box; dead, the manager's list finished and the arena's event let go.
         EntityRec* group = ENTITY_findGlobal("wave1");
         roadCheck(g_road.wave.managerOnAtFirst, "spm_wave1 switched on by the arena's box");
         roadCheck(g_road.wave.members.size() == 2, "two enemies came into wave1: " + std::to_string(g_road.wave.members.size()));
         for (EntityRec* member : g_road.wave.members)
           roadCheck(member->cls && std::string(member->cls->name) == "SwordmanClass", "a Swordman in wave1");
         roadCheck(group && HELPER_groupLive(group) == 0 && HELPER_groupDead(group) == 2, "wave1 dead");
         roadCheck(SPM_isRunning(ENTITY_findGlobal("spm_wave1")) == 0, "spm_wave1's list finished");
       }},
      {"ended",
       [] {
         // END freed every location and the player, played the credits, and
         // the title came back.
         roadCheck(g_road.freedInEnd, "every location freed and the player removed under END");
         roadCheck(!g_road.movies.empty() && g_road.movies.back() == "cred", "the credits movie under END");
         roadCheck(!IV_mainState.inGameLoop && IV_getPlayer() == nullptr, "the level left after END");
       }},
      {"languageList",
       [] {
         // English first, German second; the German voice banks made the
         // game German at start-up, which the list cannot show as its
         // place: it starts on the first item.
         const UiObject* menu = UI_findObject(UI_objectId("menu"), UI_getCurrentScreen());
         roadCheck(menu && UI_getListValue(menu) == 0,
                   "the language list on item " + std::to_string(menu ? UI_getListValue(menu) : -1));
       }},
      {"german",
       [] {
         // German picked: the title's German layout and the German voice.
         roadCheck(SYS_getLanguage() == kRoadGerman, "the language " + std::to_string(SYS_getLanguage()));
         roadCheck(currentScreen() == "TITLE", "the German title");
         SoundBank* voice = AUDIO_voBankB();
         roadCheck(voice && std::string(voice->name) == "VOger_b", "the second voice bank the German one");
         // A line of that bank played: its voice on the German bank.
         bool played = false;
         for (int32_t id = VO_MARKER + 1; id < VO_IDS && !played; ++id) played = VO_play(nullptr, id, 0, 0) != 0;
         bool onBank = false;
         for (int32_t i = 0; const SoundVoice* v = sound_getVoice(i); ++i) onBank = onBank || (v->inUse && voice && v->bank == voice);
         roadCheck(played && onBank, "a line of the German second bank played");
       }},
      {"notLoadedNotice", [] { titleNotice("Rome/SoR/CX00 could not be loaded"); }},
      {"noPlayerNotice", [] { titleNotice("The player could not be loaded"); }},
      // The damaged updateStateMachines counts its calls in `machineCalls`.
      {"stateMachinesCalledOnce",
       [] {
         int32_t calls = 0;
         const int status = SCRIPT_evaluate(&calls, 'I', "machineCalls");
         roadCheck(status == 0 && calls == 1, "updateStateMachines called " + std::to_string(calls) +
                                                  " times (status " + std::to_string(status) + ")");
       }},
      // The damaged checkpoint event calls CX00Spin, which counts its calls
      // in `spinCalls`, every half second.
      {"checkpointSpinCalledOnce",
       [] {
         int32_t calls = 0;
         const int status = SCRIPT_evaluate(&calls, 'I', "spinCalls");
         roadCheck(status == 0 && calls == 1, "CX00Spin called " + std::to_string(calls) + " times (status " +
                                                  std::to_string(status) + ")");
       }},
      {"backInPlay",
       [] {
         roadCheck(wholerun::segmentActive("CX00") && !wholerun::segmentActive("EN00"), "CX00 active, EN00 not");
         roadCheck(!IV_mainState.pictureHeld && !IV_mainState.loadingScreen, "no loading picture held");
       }},
      {"levelLeft", [] { roadCheck(!IV_mainState.inGameLoop && IV_getPlayer() == nullptr, "the level left"); }},
      {"titleAgain",
       [] {
         roadCheck(!IV_mainState.inGameLoop, "the level left");
         roadCheck(IV_getPlayer() == nullptr, "no player at the title");
         // A saved game: the menu starts on its load item.
         const UiObject* menu = UI_findObject(UI_objectId("menu"), UI_getCurrentScreen());
         roadCheck(menu && UI_getListValue(menu) == 0,
                   "the title menu again on item " + std::to_string(menu ? UI_getListValue(menu) : -1));
       }},
  };
  return checks;
}

// The keyboard's steering toward a point: the heading turned toward the
// stick's push the point needs, and forward held once it is near.
void steerKeys(const MTX* from, float x, float y) {
  constexpr float kPi = 3.14159265f;
  float right = 0.0f, forward = 0.0f;
  int turnLeft = 0, turnRight = 0, run = 0;
  if (wholerun::stickToward(from, x, y, &right, &forward)) {
    // The heading a's stick is (-sin a, -cos a) as (right, forward).
    float diff = std::atan2(-right, -forward) - IV_getKeyMouseState()->angle;
    while (diff > kPi) diff -= 2.0f * kPi;
    while (diff <= -kPi) diff += 2.0f * kPi;
    turnRight = diff > 0.12f;
    turnLeft = diff < -0.12f;
    run = std::fabs(diff) < 0.6f;
  }
  PF_headlessKey(kScanTurnLeft, turnLeft);
  PF_headlessKey(kScanTurnRight, turnRight);
  PF_headlessKey(kScanForward, run);
}

// The run's steering: pad 0's stick or the keyboard's keys.
void steerTo(const MTX* from, float x, float y) {
  if (g_road.presser == Presser::kPad)
    wholerun::pushToward(from, x, y);
  else
    steerKeys(from, x, y);
}

// One frame of the script. Answers whether the step is done.
bool runStep(const RoadStep& s) {
  // A frame the game is held still for an autosave is none of a walk's:
  // the player cannot move in it.
  if (!(s.verb == "walk" && IV_mainState.frozen && UTIL_isAutoSaving())) ++g_road.stepFrames;
  const int32_t frames = g_road.stepFrames;
  if (s.verb == "screen") {
    // The screen current, or shown already in its place of the sequence (a
    // short one, such as the quick loading of a segment, may have come and
    // gone during the step before).
    const size_t place = static_cast<size_t>(std::count_if(
        g_road.steps.begin(), g_road.steps.begin() + static_cast<std::ptrdiff_t>(g_road.step),
        [](const RoadStep& before) { return before.verb == "screen"; }));
    if (currentScreen() == s.what || (place < g_road.screens.size() && g_road.screens[place] == s.what)) return true;
    if (frames > 3000)
      roadStop( "no screen " + s.what + " (at " + currentScreen() + "; phase " +
                           std::to_string(IV_mainState.screenPhase) + ", in game loop " +
                           std::to_string(IV_mainState.inGameLoop) + ", CX00 " + std::to_string(wholerun::segmentActive("CX00")) +
                           ")");
    return frames > 3000;
  }
  if (s.verb == "overlay") {
    if (shownOverlay() == upper(s.what)) return true;
    if (frames > 600) roadStop("no overlay " + s.what);
    return frames > 600;
  }
  if (s.verb == "wait") return frames > s.count;
  if (s.verb == "check") {
    if (!g_road.saidBy.empty() && s.what == g_road.saidBy) {
      std::fflush(stderr);
      std::ifstream in(g_road.stderrPath);
      std::stringstream text;
      text << in.rdbuf();
      roadCheck(text.str().find(g_road.says) != std::string::npos, "no line " + g_road.says + " by " + s.what);
    }
    auto at = roadChecks().find(s.what);
    if (at == roadChecks().end())
      roadCheck(false, "no check " + s.what);
    else
      at->second();
    return true;
  }
  if (s.verb == "until") {
    if (roadState(s.what)) return true;
    if (frames > s.count) roadStop(s.what + " not reached");
    return frames > s.count;
  }
  if (s.verb == "walk") {
    const MTX* m = wholerun::playerMatrix();
    const float d = m ? std::hypot(s.x - m->m[3][0], s.y - m->m[3][1]) : 1e9f;
    const bool there = s.what.empty() ? d < 0.3f : roadState(s.what);
    if (there || frames > s.count) steerKeys(nullptr, 0.0f, 0.0f);  // the keys up
    if (there) return true;
    if (frames > s.count) {
      roadStop("the walk to (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ") ended " +
               std::to_string(d) + " away" + (s.what.empty() ? "" : " without " + s.what));
      return true;
    }
    steerTo(m, s.x, s.y);
    return false;
  }
  if (s.verb == "face") {
    // Toward the point for the frames given, to turn the player to it.
    if (frames > s.count) {
      steerKeys(nullptr, 0.0f, 0.0f);
      return true;
    }
    steerTo(wholerun::playerMatrix(), s.x, s.y);
    return false;
  }
  if (s.verb == "swipe") {
    // The sword swung (four frames down, four up) until the object breaks.
    EntityRec* target = ENTITY_findGlobal(s.what.c_str());
    if (target && BRK_state(target) != BRK_IDLE) {
      setButton("attack", 0);
      return true;
    }
    if (frames > s.count) {
      roadStop(s.what + " not broken");
      return true;
    }
    setButton("attack", (frames / 10) % 2 == 0 ? 1 : 0);
    return false;
  }
  if (s.verb == "fight") {
    wholerun::fightWave(&g_road.wave, ENTITY_findGlobal(s.what.c_str()), ENTITY_findGlobal("spm_wave1"), 2);
    if (FLAG_getValue("arenaCleared") == 1) return true;
    if (frames > s.count) roadStop("the wave " + s.what + " not fought");
    return frames > s.count;
  }
  if (s.verb == "press") {
    // Two frames down, two up, for each press.
    const int32_t phase = g_road.pressPhase++;
    if (phase == 0) setButton(s.what.c_str(), 1);
    if (phase == 2) setButton(s.what.c_str(), 0);
    if (phase < 3) return false;
    g_road.pressPhase = 0;
    return ++g_road.pressesDone >= s.count;
  }
  return true;
}

int onRoadFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  Road& r = g_road;
  ++r.frames;
  if (!r.opsWrapped) {
    g_realOps = util_ops();
    UtilOps ops = g_realOps;
    ops.playMovie = recordMovie;
    ops.pauseAudio = countAudioPause;
    g_realFeedback = g_gameHooks.ui.FEEDBACK_run;
    g_gameHooks.ui.FEEDBACK_run = recordFeedback;
    UTIL_setOps(&ops);
    MSG_addHandler(onRoadKilled, "ENTITY_KILLED", 0);
    MSG_addHandler(onRoadDeathFinished, PCON_DEATH_ANIM_FINISHED, 0);
    r.opsWrapped = true;
  }
  const std::string overlay = shownOverlay();
  if (!overlay.empty() && (r.overlays.empty() || r.overlays.back() != overlay)) r.overlays.push_back(overlay);
  const std::string name = currentScreen();
  if (!name.empty() && (r.screens.empty() || r.screens.back() != name)) {
    r.screens.push_back(name);
    r.screenFrames.push_back(r.frames);
    if (name == "DIE") r.dieAt = r.frames;
    if (name == "END") r.endAt = r.frames;
  }
  if (name == "END" && !wholerun::anyLeafLoaded() && !IV_getPlayer()) r.freedInEnd = true;
  // The first blow the player takes in the hall, and the HUD's health-loss
  // effect shown after it.
  const GameEntityExt* player = IV_getPlayer() ? GAME_ext(IV_getPlayer()) : nullptr;
  if (!r.hitFrame && player && player->health < player->maxHealth && wholerun::segmentActive("EN00")) r.hitFrame = r.frames;
  if (const HudState* hud = HUD_state())
    if (const UiObject* loss = hud->effectObjects[HUD_EFFECT_HEALTH_LOSS])
      if (r.hitFrame && UI_isObjectVisible(loss) && currentScreen() == "HUD") r.healthLossShown = true;
  // Wherever the player is, it is at a finite place.
  if (const MTX* m = wholerun::playerMatrix())
    if (!r.placeLost && !(std::isfinite(m->m[3][0]) && std::isfinite(m->m[3][1]) && std::isfinite(m->m[3][2]))) {
      r.placeLost = true;
      roadCheck(false, "the player's place not finite at frame " + std::to_string(r.frames));
    }
  if (UTIL_isAutoSaving()) {
    r.sawAutoSaving = true;
    if (!shownOverlay().empty() && !r.overlayWhileSaving) {
      r.overlayWhileSaving = true;
      r.savingOverlay = shownOverlay();
    }
    if (IV_mainState.frozen) r.frozenWhileSaving = true;
  }
  PF_headlessPadSetAxes(0, kRoadRest, kRoadRest, kRoadRest, kRoadRest);
  if (!g_roadStopped && r.step < r.steps.size() && runStep(r.steps[r.step])) {
    ++r.step;
    r.stepFrames = r.pressPhase = r.pressesDone = 0;
  }
  if (r.frames >= kRoadFrameLimit) {
    roadCheck(false, "the road did not end by frame " + std::to_string(kRoadFrameLimit));
    IV_stopRunning();
  }
  return 0;
}

void roadGameMain() {
  g_road.poolsAtStart = pooltest::snapshot();
  IV_gameMain();
  g_road.ended = true;
  // Nothing of the game left: no voice playing, no particle group loaded,
  // no screen or overlay of the interface.
  for (int32_t i = 0; const SoundVoice* v = sound_getVoice(i); ++i)
    if (v->inUse) g_road.leftAtEnd += "voice " + std::to_string(i) + " in use\n";
  if (*PART_groupList()) g_road.leftAtEnd += "a particle group loaded\n";
  if (UI_getCurrentScreen() || ui_overlaySlots()->shown) g_road.leftAtEnd += "a screen left\n";
  g_road.poolDifferences = wholerun::poolChanges(g_road.poolsAtStart, pooltest::snapshot());
}

// What the run writes to stderr, kept in a file while it runs and passed on
// to the real stderr after it, so that its lines can be read. The file is
// the one the parent of the run's child process made (its name in the
// environment), so that the parent can show what a child that ended early
// wrote; a run without a parent makes its own.
const char kRoadStderrVariable[] = "EMBER_ROAD_STDERR";
struct StderrCapture {
  int saved = -1;
  std::string path;
};
StderrCapture captureStderr() {
  StderrCapture c;
  char pattern[] = "/tmp/ember-road-stderr-XXXXXX";
  const char* given = std::getenv(kRoadStderrVariable);
  const int fd = given ? open(given, O_WRONLY | O_TRUNC) : mkstemp(pattern);
  if (fd < 0) return c;
  c.path = given ? given : pattern;
  std::fflush(stderr);
  c.saved = dup(2);
  dup2(fd, 2);
  close(fd);
  return c;
}
// Gives stderr back and answers what the run wrote to it, passed on.
std::string releaseStderr(const StderrCapture& c) {
  if (c.saved < 0) return "";
  std::fflush(stderr);
  dup2(c.saved, 2);
  close(c.saved);
  std::ifstream in(c.path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(c.path.c_str());
  std::fputs(text.str().c_str(), stderr);
  return text.str();
}
// The files the demo tree leaves out: the movies, made beside the program
// apart from the tree.
const char* const kRoadLeftOut[] = {".wmv\""};

// The lines of a loader giving up on a file the game asked for, or on part
// of it, or naming a line of a data file it passes over
// (`<what>: data/<file>:<line>: ...`): the demo tree holds every file the
// road reaches but those left out, whole, so each of them is a failure.
std::string notLoadedLines(const std::string& output) {
  static const std::regex kDataLine("^[^:\"]+: data/[^:]+:[0-9]+: .*");
  std::string out;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if ((line.find("\" not loaded: ") != std::string::npos || line.find("\" not loaded whole: ") != std::string::npos ||
         std::regex_match(line, kDataLine)) &&
        std::none_of(std::begin(kRoadLeftOut), std::end(kRoadLeftOut),
                     [&line](const char* left) { return line.find(left) != std::string::npos; }))
      out += "missed: " + line + "\n";
  return out;
}

// The script's screen lines: the screens the run must show, in order.
std::vector<std::string> expectedScreens() {
  std::vector<std::string> out;
  for (const RoadStep& s : g_road.steps)
    if (s.verb == "screen") out.push_back(s.what);
  return out;
}

// A run of the road: who presses, and whether the settings offer the
// language selection. Without it the selection ends as it is entered: the
// script's steps between "screen LANGSELECT" and "screen LOGO" are left out,
// and the screen must have passed within a frame.
// How a run's tree is damaged: one file of it gone, empty, cut in half, with
// a text before its own, with one byte inverted, with the first place of
// one text written as another (a modder's slip), with bytes written over
// its own at a place (a header value changed), cut after the first place of
// one text, or, for a model, replaced by one whose vertex declaration the
// graphics device refuses (HXD_refusedDeclaration, drawn by the sunlight
// modifier).
enum class Harm { kNone, kRemove, kEmpty, kCut, kPrepend, kFlipByte, kReplace, kOverwrite, kCutAfter, kRefusedModel };
// A file a run adds to its tree (an event that a changed one starts).
struct RoadFile {
  const char* path;  // from the run's folder
  const char* text;
};
struct RoadRun {
  const char* name;
  Presser presser;
  bool languageSelect;
  const char* script = "road.txt";
  bool germanVoice = false;  // the tree's German voice banks
  Harm harm = Harm::kNone;
  const char* damaged = nullptr;  // the file, from the run's folder
  const char* text = nullptr;     // for kPrepend; for kReplace and kOverwrite, what is written instead
  // A line stderr must hold (besides the line naming the damaged file
  // as not loaded, or one of its lines, which every damaged run must
  // write); it may name another file that fails because of the damage.
  const char* says = nullptr;
  size_t byte = 0;  // for kFlipByte: the byte XORed with 0xFF; for kOverwrite: where the text goes
  // A check of the script the damage makes untrue, left out of the run.
  const char* without = nullptr;
  const char* replaced = nullptr;  // for kReplace: the text whose first place is written over; for kCutAfter: the text the file ends with
  // A change the game reads past: no line may name the file, as in a run
  // without damage.
  bool readPast = false;
  // A second file changed with the first (kReplace of `alsoReplaced` by
  // `alsoText`), for a damage that takes two (a function and its caller).
  const char* alsoDamaged = nullptr;
  const char* alsoText = nullptr;
  const char* alsoReplaced = nullptr;
  // The check step of the road by which `says` must be written already:
  // the line comes by then (during play, or when the level ends), not
  // later.
  const char* saidBy = nullptr;
  // The check step after which the road waits for an autosave the data asks
  // for there to end (the pause's quit is greyed while one runs).
  const char* autosavedAfter = nullptr;
  std::vector<RoadFile> added = {};  // files added to the run's tree
};

// What a run does with all it writes to stderr, besides the checks every
// run makes: nothing more; writes its lines to a file (the unchanged road's
// lines); or holds them to such a file, each line the file lacks being a
// failure (a change the game must read past without a word).
enum class Quiet { kNone, kWrite, kHold };

// A line of stderr without what differs from run to run of the same road:
// the run's folder.
std::string steadyLine(std::string line, const std::string& folder) {
  for (size_t at; !folder.empty() && (at = line.find(folder)) != std::string::npos;)
    line.replace(at, folder.size(), "<run>");
  return line;
}

// The lines of `output` none of `quiet` holds, each a line of the failures.
std::string linesBeyond(const std::string& output, const std::string& quiet) {
  std::set<std::string> known;
  std::istringstream quietLines(quiet);
  for (std::string line; std::getline(quietLines, line);) known.insert(line);
  std::string out;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (!known.count(line)) out += "said: " + line + "\n";
  return out;
}

[[noreturn]] void runRoad(const RoadRun& run, Quiet quiet = Quiet::kNone, const std::string& quietFile = "") {
  g_road = Road();
  g_roadStopped = false;
  g_road.presser = run.presser;
  g_road.steps = readRoad(std::string(EMBER_TEST_DATA) + "/../frontend/wholegame/" + run.script, &g_road.failures);
  if (run.without)
    std::erase_if(g_road.steps, [&run](const RoadStep& s) { return s.verb == "check" && s.what == run.without; });
  if (run.autosavedAfter) {
    auto at = std::find_if(g_road.steps.begin(), g_road.steps.end(),
                           [&run](const RoadStep& s) { return s.verb == "check" && s.what == run.autosavedAfter; });
    if (at != g_road.steps.end()) {
      RoadStep wait = {"until", "autosaved", 1200};
      wait.line = at->line;
      g_road.steps.insert(at + 1, wait);
    }
  }
  if (!run.languageSelect) {
    auto screen = [](const char* name) {
      return std::find_if(g_road.steps.begin(), g_road.steps.end(),
                          [name](const RoadStep& s) { return s.verb == "screen" && s.what == name; });
    };
    auto select = screen("LANGSELECT");
    if (select != g_road.steps.end()) g_road.steps.erase(select + 1, screen("LOGO"));
  }
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onRoadFrame, roadGameMain, kRoadFrameMs * 1000), 0);
  if (run.presser == Presser::kPad) {
    PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
    PF_headlessPadAttach(&pad, 0);
  }
  const StderrCapture capture = captureStderr();
  if (run.saidBy && run.says) {
    g_road.says = run.says;
    g_road.saidBy = run.saidBy;
    g_road.stderrPath = capture.path;
  }
  const int status = WinMain(nullptr, nullptr, "ember --headless", 1);
  const std::string output = releaseStderr(capture);
  Road& r = g_road;
  std::string failures = r.failures + r.leftAtEnd;
  std::string steady;
  {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) steady += steadyLine(line, wholerun::g_folder) + "\n";
  }
  if (quiet == Quiet::kHold) {
    std::ifstream in(quietFile);
    if (!in) failures += "no lines of the unchanged road in " + quietFile + "\n";
    const std::string known((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    failures += linesBeyond(steady, known);
  }
  if (run.damaged && !run.readPast) {
    // The damaged file is named as the player would type it (in the letter
    // case the game asks for it): as not loaded (whole), or with one of its
    // lines.
    const auto lower = [](std::string text) {
      for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return text;
    };
    const std::string named = lower(std::string("\"") + run.damaged + "\" not loaded");
    const std::string namedLine = lower(std::string(": ") + run.damaged + ":");
    const std::string said = lower(output);
    if (said.find(named + ": ") == std::string::npos && said.find(named + " whole: ") == std::string::npos &&
        said.find(namedLine) == std::string::npos)
      failures += "no line naming " + std::string(run.damaged) + "\n";
    if (run.says && output.find(run.says) == std::string::npos) failures += "no line " + std::string(run.says) + "\n";
    std::string others;
    std::istringstream lines(notLoadedLines(output));
    for (std::string line; std::getline(lines, line);)
      if (lower(line).find(named) == std::string::npos && lower(line).find(namedLine) == std::string::npos &&
          !(run.says && line.find(run.says) != std::string::npos))
        others += line + "\n";
    failures += others;
  } else {
    failures += notLoadedLines(output);
  }
  if (status != 0) failures += "status " + std::to_string(status) + "\n";
  if (r.step < r.steps.size())
    failures += "the road stopped at line " + std::to_string(r.steps[r.step].line) + " (" + r.steps[r.step].verb +
                " " + r.steps[r.step].what + ")\n";
  if (r.screens != expectedScreens())
    failures += "screens: " + joined(r.screens) + "\n  expected: " + joined(expectedScreens()) + "\n";
  if (!r.ended) failures += "the game main did not end\n";
  if (!run.languageSelect && r.screens.size() > 1 && r.screens[0] == "LANGSELECT" &&
      r.screenFrames[1] - r.screenFrames[0] > 1)
    failures += "the language selection stayed " + std::to_string(r.screenFrames[1] - r.screenFrames[0]) +
                " frames without a language mask\n";
  if (!failures.empty()) failures += "overlays: " + joined(r.overlays) + "\n";
  failures += wholerun::endChecks(r.poolDifferences);
  if (quiet == Quiet::kWrite && failures.empty()) std::ofstream(quietFile, std::ios::trunc) << steady;
  if (failures.empty()) std::fputs("road run checked\n", stderr);
  wholerun::endRun(failures);
}

// The demo tree, written once for the test program: the runs' child
// processes find it through the environment. Each run gets a folder of its
// own with the settings and links into the tree, but its own save folder;
// its child process finds that folder the same way.
const char kRoadTreeVariable[] = "EMBER_ROAD_TREE";
const char kRoadRunVariable[] = "EMBER_ROAD_RUN";
// Set while a test plays the unchanged road before its own run (see
// ChangedData).
const char kRoadUnchangedVariable[] = "EMBER_ROAD_UNCHANGED";

class WholeGame : public ::testing::TestWithParam<RoadRun> {
 protected:
  static void SetUpTestSuite() {
    if (const char* tree = std::getenv(kRoadTreeVariable)) {
      tree_ = tree;
      return;
    }
    char pattern[] = "/tmp/ember-road-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tree_ = pattern;
    owner_ = true;
    std::string error;
    ASSERT_TRUE(DEMO_write((std::string(EMBER_TEST_DATA) + "/../../data").c_str(), (tree_ + "/data").c_str(), &error))
        << error;
    ASSERT_TRUE(wholerun::writeRendererFiles(tree_ + "/data"));
    setenv(kRoadTreeVariable, tree_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (!owner_) return;
    unsetenv(kRoadTreeVariable);
    std::error_code ec;
    std::filesystem::remove_all(tree_, ec);
  }
  // `folder` holds links to every entry of `from` but `except`.
  static void linkAll(const std::string& from, const std::string& folder, const char* except) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const fs::directory_entry& e : fs::directory_iterator(from))
      if (e.path().filename() != except) fs::create_symlink(e.path(), folder + "/" + e.path().filename().string());
  }
  // Damages the run's own copy of the file (and of the second one).
  void damage(const RoadRun& run) {
    damageFile(run, run.damaged);
    if (run.alsoDamaged) {
      RoadRun also = run;
      also.harm = Harm::kReplace;
      also.text = run.alsoText;
      also.replaced = run.alsoReplaced;
      damageFile(also, run.alsoDamaged);
    }
  }
  // The run's own place for the file: each linked folder on its way
  // becomes a folder of links and the file, if the tree has it, a copy, so
  // that the shared tree stays whole.
  std::filesystem::path ownCopy(const char* file) {
    namespace fs = std::filesystem;
    fs::path at = dir_;
    for (const fs::path& part : fs::path(file)) {
      at /= part;
      if (!fs::is_symlink(at)) continue;
      const fs::path target = fs::read_symlink(at);
      fs::remove(at);
      if (fs::is_directory(target))
        linkAll(target.string(), at.string(), "");
      else
        fs::copy_file(target, at);
    }
    return at;
  }
  void addFile(const RoadFile& file) {
    const std::filesystem::path at = ownCopy(file.path);
    ASSERT_FALSE(std::filesystem::exists(at)) << file.path << " is in the tree already";
    std::ofstream(at, std::ios::binary) << file.text;
  }
  void damageFile(const RoadRun& run, const char* damaged) {
    namespace fs = std::filesystem;
    const fs::path at = ownCopy(damaged);
    ASSERT_TRUE(fs::is_regular_file(at)) << damaged;
    std::ifstream in(at, std::ios::binary);
    const std::string own((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    switch (run.harm) {
      case Harm::kRemove: fs::remove(at); break;
      case Harm::kEmpty: std::ofstream(at, std::ios::binary | std::ios::trunc); break;
      case Harm::kCut: std::ofstream(at, std::ios::binary | std::ios::trunc) << own.substr(0, own.size() / 2); break;
      case Harm::kPrepend: std::ofstream(at, std::ios::binary | std::ios::trunc) << run.text << own; break;
      case Harm::kFlipByte: {
        ASSERT_LT(run.byte, own.size()) << damaged;
        std::string flipped = own;
        flipped[run.byte] = static_cast<char>(flipped[run.byte] ^ 0xff);
        std::ofstream(at, std::ios::binary | std::ios::trunc) << flipped;
        break;
      }
      case Harm::kReplace: {
        const size_t place = own.find(run.replaced);
        ASSERT_NE(place, std::string::npos) << damaged << " holds no " << run.replaced;
        std::string changed = own;
        changed.replace(place, std::strlen(run.replaced), run.text);
        std::ofstream(at, std::ios::binary | std::ios::trunc) << changed;
        break;
      }
      case Harm::kOverwrite: {
        const size_t size = std::strlen(run.text);
        ASSERT_LE(run.byte + size, own.size()) << damaged;
        std::string changed = own;
        changed.replace(run.byte, size, run.text);
        std::ofstream(at, std::ios::binary | std::ios::trunc) << changed;
        break;
      }
      case Harm::kCutAfter: {
        const size_t place = own.find(run.replaced);
        ASSERT_NE(place, std::string::npos) << run.damaged << " holds no " << run.replaced;
        std::ofstream(at, std::ios::binary | std::ios::trunc) << own.substr(0, place + std::strlen(run.replaced));
        break;
      }
      case Harm::kRefusedModel: {
        const std::vector<uint8_t> model = HXD_write(HXD_refusedDeclaration("SUNLIGHT_1_D3D"));
        std::ofstream(at, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(model.data()), static_cast<std::streamsize>(model.size()));
        break;
      }
      case Harm::kNone: break;
    }
  }
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    // The run's child process takes the folder its parent made.
    if (const char* run = std::getenv(kRoadRunVariable)) {
      dir_ = run;
    } else {
      runOwner_ = true;
      makeRunFolder(GetParam());
    }
    wholerun::enterRun(dir_);
  }
  // The folder of a run (`dir_`) and the file for its stderr (`stderr_`),
  // named to the run's child process through the environment.
  void makeRunFolder(const RoadRun& run) {
    char pattern[] = "/tmp/ember-road-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    linkAll(tree_ + "/data", dir_ + "/data", "global");
    linkAll(tree_ + "/data/global", dir_ + "/data/global", "save");
    std::string error;
    if (run.germanVoice) {
      // The run's own audio folder: the tree's banks and the German voice.
      std::filesystem::remove(dir_ + "/data/audio");
      linkAll(tree_ + "/data/audio", dir_ + "/data/audio", "");
      ASSERT_TRUE(DEMO_writeGermanVoice(std::string(EMBER_TEST_DATA) + "/../../data", dir_ + "/data", &error))
          << error;
    }
    ASSERT_TRUE(DEMO_writeSettings(dir_.c_str(), &error, run.languageSelect)) << error;
    if (run.damaged) damage(run);
    for (const RoadFile& file : run.added) addFile(file);
    setenv(kRoadRunVariable, dir_.c_str(), 1);
    char stderrPattern[] = "/tmp/ember-road-stderr-XXXXXX";
    const int fd = mkstemp(stderrPattern);
    ASSERT_GE(fd, 0);
    close(fd);
    stderr_ = stderrPattern;
    setenv(kRoadStderrVariable, stderr_.c_str(), 1);
  }
  void TearDown() override {
    wholerun::leaveRun(cwd_);
    if (!runOwner_) return;
    unsetenv(kRoadRunVariable);
    unsetenv(kRoadStderrVariable);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    if (!stderr_.empty()) std::filesystem::remove(stderr_, ec);
  }
  // What the run's child process wrote to stderr and could not pass on,
  // having ended before the road did (the file is empty after a run that
  // passed its lines on).
  std::string leftOnStderr() const {
    std::ifstream in(stderr_);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.empty() ? std::string() : "the run ended early, its stderr:\n" + text;
  }
  static inline std::string tree_;
  static inline bool owner_ = false;
  bool runOwner_ = false;
  std::string dir_, cwd_, stderr_;
};

// The road played on pad 0, with the keyboard alone (the arrows, the
// bindings' confirm, back and start keys, the arrows steering in play), and
// on the pad from settings without a language mask, which start at the logo.
TEST_P(WholeGame, TheRoadRunsFromTheStartThroughPlayToTheQuit) {
  EXPECT_EXIT(runRoad(GetParam()), testing::ExitedWithCode(0), "road run checked") << leftOnStderr();
}

INSTANTIATE_TEST_SUITE_P(Road, WholeGame,
                         testing::Values(RoadRun{"Pad", Presser::kPad, true},
                                         RoadRun{"Keyboard", Presser::kKeyboard, true},
                                         RoadRun{"PadWithoutLanguageSelection", Presser::kPad, false},
                                         RoadRun{"GermanStart", Presser::kPad, true, "road_german.txt", true}),
                         [](const testing::TestParamInfo<RoadRun>& info) { return std::string(info.param.name); });

// Damaged trees: a level or location script missing, empty, or with a
// syntax or run-time error, the script classes or the player's figure or
// skeleton lost, or one of the player's clips. The file is named on
// stderr; a level that cannot be entered (or has no player) goes back to the
// title, which says so and takes input, and a location that cannot be reached
// through a doorway leaves the player in play in the segment they were in.
using DamagedRoad = WholeGame;

TEST_P(DamagedRoad, NamesTheFileAndGoesBackOrStays) {
  EXPECT_EXIT(runRoad(GetParam()), testing::ExitedWithCode(0), "road run checked") << leftOnStderr();
}

constexpr char kLevelLost[] = "road_level_lost.txt";
constexpr char kSegmentLost[] = "road_segment_lost.txt";
constexpr char kStartLost[] = "road_start_lost.txt";
constexpr char kStartCannotStart[] =
    "location script \"data/Rome/SoR/CX00/CX00.lua\" not loaded: beCX00SegmentInfo.activate fails; the location is "
    "not entered";
constexpr char kPlayerLost[] = "road_player_lost.txt";
constexpr char kPlayerModel[] = "data/global/chars/dorran/dorran.hxd";
constexpr char kPlayerSkeleton[] = "data/global/chars/dorran/dorran.ANI";
constexpr char kNoChunk[] = "DAMAGED!";  // before a binary file's first chunk
constexpr char kSyntaxError[] = "x = = 1\n";
constexpr char kRunTimeError[] = "nothingHere()\n";

INSTANTIATE_TEST_SUITE_P(
    Lost, DamagedRoad,
    testing::Values(
        RoadRun{"WorldRunTimeError", Presser::kPad, true, kLevelLost, false, Harm::kPrepend, "data/Rome/Rome.lua",
                kRunTimeError, "data/Rome/Rome.lua:1: attempt to call global 'nothingHere'"},
        RoadRun{"LevelMissing", Presser::kPad, true, kLevelLost, false, Harm::kRemove, "data/Rome/SoR/SoR.lua"},
        RoadRun{"LevelEmpty", Presser::kPad, true, kLevelLost, false, Harm::kEmpty, "data/Rome/SoR/SoR.lua"},
        RoadRun{"LevelSyntaxError", Presser::kPad, true, kLevelLost, false, Harm::kPrepend, "data/Rome/SoR/SoR.lua",
                kSyntaxError, "data/Rome/SoR/SoR.lua:1: unexpected symbol near '='"},
        RoadRun{"LevelRunTimeError", Presser::kPad, true, kLevelLost, false, Harm::kPrepend, "data/Rome/SoR/SoR.lua",
                kRunTimeError, "data/Rome/SoR/SoR.lua:1: attempt to call global 'nothingHere'"},
        // Cut in half, the level's script loads without its activate function.
        RoadRun{"LevelCut", Presser::kPad, true, kLevelLost, false, Harm::kCut, "data/Rome/SoR/SoR.lua"},
        RoadRun{"StartSegmentMissing", Presser::kPad, true, kLevelLost, false, Harm::kRemove,
                "data/Rome/SoR/CX00/CX00.lua"},
        RoadRun{"StartSegmentEmpty", Presser::kPad, true, kLevelLost, false, Harm::kEmpty,
                "data/Rome/SoR/CX00/CX00.lua"},
        RoadRun{"StartSegmentSyntaxError", Presser::kPad, true, kLevelLost, false, Harm::kPrepend,
                "data/Rome/SoR/CX00/CX00.lua", kSyntaxError, "data/Rome/SoR/CX00/CX00.lua:1: unexpected symbol"},
        RoadRun{"StartSegmentRunTimeError", Presser::kPad, true, kLevelLost, false, Harm::kPrepend,
                "data/Rome/SoR/CX00/CX00.lua", kRunTimeError, "data/Rome/SoR/CX00/CX00.lua:1: attempt to call"},
        // Cut in half, the script still loads but its segment has no
        // activate function: the level's first frame comes, then the title.
        RoadRun{"StartSegmentCut", Presser::kPad, true, kStartLost, false, Harm::kCut,
                "data/Rome/SoR/CX00/CX00.lua"},
        // An activate function that never returns: stopped at the budget of
        // instructions of one call, named with its file, function and line,
        // and taken as a failed activation.
        RoadRun{.name = "StartSegmentActivateRunsAway",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = kStartLost,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "Player.ensureCreated()\n  while 1 do end",
                .says = "data/Rome/SoR/CX00/CX00.lua:167: the function beCX00SegmentInfo.activate ran past 200000000 "
                        "units of work"
                        " (instructions, and native calls by their cost) in one call from the game; it is stopped",
                .replaced = "Player.ensureCreated()"},
        // An activate function that grows a chain of tables without end:
        // stopped at the memory bound of one call, named with its file and
        // line, and taken as a failed activation; the game goes on.
        RoadRun{.name = "StartSegmentActivateHoardsMemory",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = kStartLost,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "while 1 do CX00Hoard = {n = CX00Hoard} end\n  Player.ensureCreated()",
                .says = "data/Rome/SoR/CX00/CX00.lua:166: the function beCX00SegmentInfo.activate ran out of memory "
                        "(not enough memory) in one call from the game; it is stopped",
                .replaced = "Player.ensureCreated()"},
        // A run-time error in the activate function of a segment that made
        // its _ERRORMESSAGE a loop without end: the error is named, the
        // handler is stopped at the budget of the call and named as the
        // error handler, and the activation fails as any other.
        RoadRun{.name = "StartSegmentErrorHandlerRunsAway",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = kStartLost,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "_ERRORMESSAGE = function(m) while 1 do end end Player.ensureCreate()",
                .says = "data/Rome/SoR/CX00/CX00.lua:166: the error handler _ERRORMESSAGE ran past 200000000 "
                        "units of work"
                        " (instructions, and native calls by their cost) in one call from the game; it is stopped",
                .replaced = "Player.ensureCreated()"},
        RoadRun{"HallMissing", Presser::kPad, true, kSegmentLost, false, Harm::kRemove,
                "data/Rome/SoR/EN00/EN00.lua"},
        RoadRun{"HallEmpty", Presser::kPad, true, kSegmentLost, false, Harm::kEmpty, "data/Rome/SoR/EN00/EN00.lua"},
        RoadRun{"HallSyntaxError", Presser::kPad, true, kSegmentLost, false, Harm::kPrepend,
                "data/Rome/SoR/EN00/EN00.lua", kSyntaxError, "data/Rome/SoR/EN00/EN00.lua:1: unexpected symbol"},
        RoadRun{"HallRunTimeError", Presser::kPad, true, kSegmentLost, false, Harm::kPrepend,
                "data/Rome/SoR/EN00/EN00.lua", kRunTimeError, "data/Rome/SoR/EN00/EN00.lua:1: attempt to call"},
        // Without the script classes no player can be made, and the start
        // segment cannot start; the title names the first cause.
        RoadRun{"ClassesMissing", Presser::kPad, true, kPlayerLost, false, Harm::kRemove,
                "data/global/scripts/system.lua", nullptr, kStartCannotStart},
        RoadRun{"ClassesEmpty", Presser::kPad, true, kPlayerLost, false, Harm::kEmpty,
                "data/global/scripts/system.lua", nullptr, kStartCannotStart},
        // Without its figure or its skeleton (missing, cut or damaged) the
        // player cannot be made either: back to the title, which says so.
        RoadRun{"ModelMissing", Presser::kPad, true, kPlayerLost, false, Harm::kRemove, kPlayerModel},
        RoadRun{"ModelCut", Presser::kPad, true, kPlayerLost, false, Harm::kCut, kPlayerModel},
        RoadRun{"SkeletonMissing", Presser::kPad, true, kPlayerLost, false, Harm::kRemove, kPlayerSkeleton},
        RoadRun{"SkeletonCut", Presser::kPad, true, kPlayerLost, false, Harm::kCut, kPlayerSkeleton},
        RoadRun{"SkeletonDamaged", Presser::kPad, true, kPlayerLost, false, Harm::kPrepend, kPlayerSkeleton,
                kNoChunk},
        // Without the idle clip the standing player plays nothing and keeps
        // still: the whole road runs, nothing moving the player into a
        // trigger or out of the level by itself.
        RoadRun{"IdleClipMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove,
                "data/global/chars/dorran/idlestand.ANI"}),
    [](const testing::TestParamInfo<RoadRun>& info) { return std::string(info.param.name); });

// Damaged trees whose fades or menu screens cannot be used: the file is named
// on stderr and the road goes on. A fade that cannot be shown still ends (the
// start screens, the pause's and the death's quits wait for it); a pause,
// options or death screen without its items still lets the player leave it
// (back, or confirm for its first item).
using DamagedScreens = WholeGame;

TEST_P(DamagedScreens, NameTheFileAndLetThePlayerGoOn) {
  EXPECT_EXIT(runRoad(GetParam()), testing::ExitedWithCode(0), "road run checked") << leftOnStderr();
}

// Damaged data the road plays through: the file, or its line, is named on
// stderr, and the game goes on with what it could read.
using DamagedData = WholeGame;

TEST_P(DamagedData, NameTheFileAndPlayOn) {
  EXPECT_EXIT(runRoad(GetParam()), testing::ExitedWithCode(0), "road run checked") << leftOnStderr();
}

constexpr char kArenaEvent[] = "data/Rome/SoR/CX00/arena.se";
constexpr char kGameParticles[] = "data/global/FX/IVext.psy";
constexpr char kEffectsStartUp[] = "data/global/scripts/SpecialFX.lua";
constexpr char kWave[] = "data/Rome/SoR/CX00/wave1.spm";

// 600 lines that add 0 to a flag before the arena's wave is switched on:
// the code of the 513th passes the event's limit.
std::string linesPastTheCodeLimit() {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "flag.add flag#checkpoints 0\n";
  return text + "entity.setActive spm_wave1 1";
}
const std::string kPastTheCodeLimit = linesPastTheCodeLimit();

constexpr char kDeathEvent[] = "data/global/ScriptedEvents/Death.se";
// What the last player's death says when no death event can run.
constexpr char kNoDeathEvent[] =
    "SE ERROR: data/global/ScriptedEvents/Globals.se:4: the global deathEvent names \"$(SE)/Death.se\", which is no "
    "loaded scripted event; \"$(SE)/Death.se\" is not loaded either: the game shows the Die screen itself";
// 1100 waits of no time before the death event's own wait: the code of the
// 1024th passes the event's limit.
std::string deathPastTheCodeLimit() {
  std::string text;
  for (int i = 0; i < 1100; ++i) text += "waitTime 0\n";
  return text + "waitTime 1.5";
}
const std::string kDeathPastTheCodeLimit = deathPastTheCodeLimit();
// The death event with 70 lines that start one event (passed over by a
// goto) before the line that hands the death on to an event nothing else
// loads (CX00's reload, after the Die screen).
std::string deathStartsSeventyThenTheReload() {
  std::string text = "goto dying\n";
  for (int i = 0; i < 70; ++i) text += "runEvent $(SE)/bars_on_now.se\n";
  return text + "dying:\nwaitTime 1.5\ndeathScreen\nrunEvent data/Rome/SoR/CX00/reload.se %who";
}
const std::string kDeathStartsSeventyThenTheReload = deathStartsSeventyThenTheReload();

INSTANTIATE_TEST_SUITE_P(
    Lost, DamagedData,
    testing::Values(
        // "spm.waitFinished" with its third byte inverted: the line is named
        // (it was passed over without a word), and the arena, which no
        // longer waits for its wave, counts itself cleared with the wave
        // alive, so the check of the wave fought is left out.
        RoadRun{"ArenaCommandDamaged", Presser::kPad, true, "road.txt", false, Harm::kFlipByte, kArenaEvent,
                nullptr, "SE ERROR: data/Rome/SoR/CX00/arena.se:3: unknown command \"sp\x92.waitFinished\"", 53,
                "waveFought"},
        // A wave that never ends: the arena could never be cleared.
        RoadRun{"SpawnCountPastTheLimit", Presser::kPad, true, "road.txt", false, Harm::kPrepend, kWave,
                "spawn SwordmanClass 2147483647 0 0.1\n",
                "spawn list: data/Rome/SoR/CX00/wave1.spm:1: the count 2147483647 is outside 0 to 1000; the line "
                "does nothing"},
        RoadRun{"LevelParticlesCut", Presser::kPad, true, "road.txt", false, Harm::kCut, "data/global/FX/SoR.psy"},
        // Without the interface's particle library the level's begins the
        // list, and the game plays on without the interface's effects.
        RoadRun{"InterfaceParticlesMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove, kGameParticles},
        RoadRun{"InterfaceParticlesEmpty", Presser::kPad, true, "road.txt", false, Harm::kEmpty, kGameParticles},
        // An effects start-up script that gives nothing is named with what it
        // did not give; particle memory stands in, and the road plays on
        // without the interface's effects and the weapon trails.
        RoadRun{"EffectsStartUpMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove, kEffectsStartUp},
        RoadRun{"EffectsStartUpEmpty", Presser::kPad, true, "road.txt", false, Harm::kEmpty, kEffectsStartUp},
        // Asked for more particle memory than can be had, the start-up
        // script is named with its line and the stand-in is taken at once,
        // so that the game's library it loads next has memory.
        RoadRun{.name = "EffectsStartUpMemoryPastWhatCanBeHad",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kEffectsStartUp,
                .text = "SpecialFX.memPoolInit(2147483647)",
                .says = "particle memory: data/global/scripts/SpecialFX.lua:7: memPoolInit sets up no particle "
                        "memory of the size it is given; 2097152 bytes stand in",
                .replaced = "SpecialFX.memPoolInit(2097152)"},
        RoadRun{"SegmentParticlesCut", Presser::kPad, true, "road.txt", false, Harm::kCut,
                "data/global/FX/CX00.psy"},
        // The bloom's first pixel shader cut in half: the bloom is drawn
        // without it, and the file is named.
        RoadRun{"BloomShaderCut", Presser::kPad, true, "road.txt", false, Harm::kCut,
                "data/global/pixel shaders/hx_fsbloom_a_pc.pso"},
        // A hall enemy whose model is gone is named and left out: the hall
        // is entered with the rest of its bays and the road plays on.
        RoadRun{"HallAxemanModelMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove,
                "data/global/chars/BigAxeMan/BigAxeMan.hxd", nullptr,
                "enemy \"EN00_bay2_1\" (AxemanClass) left out: its model "
                "\"data/global/chars/BigAxeMan/BigAxeMan.hxd\" cannot be loaded"},
        // The Gimps of two bays, one beside the Fetter that pulls them.
        // The same enemy's model refused by the graphics device (its
        // material's vertex declaration gives one usage twice): named with
        // the file and left out as a missing one is; nothing ends the game.
        RoadRun{"HallAxemanModelDeclarationRefused", Presser::kPad, true, "road.txt", false, Harm::kRefusedModel,
                "data/global/chars/BigAxeMan/BigAxeMan.hxd", nullptr,
                "enemy \"EN00_bay2_1\" (AxemanClass) left out: its model "
                "\"data/global/chars/BigAxeMan/BigAxeMan.hxd\" cannot be loaded"},
        RoadRun{"HallGimpModelMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove,
                "data/global/chars/Gimp/Gimp.hxd", nullptr,
                "enemy \"EN00_bay11_3\" (GimpClass) left out: its model \"data/global/chars/Gimp/Gimp.hxd\" "
                "cannot be loaded"},
        RoadRun{"HallSkeletonModelMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove,
                "data/global/chars/skeletons/swordskel.hxd", nullptr,
                "enemy \"EN00_bay6_1\" (SpartoiSwordClass) left out: its model "
                "\"data/global/chars/skeletons/swordskel.hxd\" cannot be loaded"},
        RoadRun{"HallAxeSkeletonModelMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove,
                "data/global/chars/skeletons/BigAxeManSkel.hxd", nullptr,
                "enemy \"EN00_bay9_1\" (SpartoiAxemanClass) left out: its model "
                "\"data/global/chars/skeletons/BigAxeManSkel.hxd\" cannot be loaded"},
        RoadRun{"HallFetterModelMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove,
                "data/global/chars/agent_phobos/Agphobos.hxd", nullptr,
                "enemy \"EN00_bay11_1\" (FetterClass) left out: its model "
                "\"data/global/chars/agent_phobos/Agphobos.hxd\" cannot be loaded"},
        // A segment's own world model gone, like one cut short: it is named,
        // the segment has no model, and the road plays on.
        RoadRun{"StartWorldModelMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove,
                "data/Rome/SoR/CX00/CX00.hxd"},
        RoadRun{"HallWorldModelMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove,
                "data/Rome/SoR/EN00/EN00.hxd"},
        // The sword's header claiming every chunk (a weapon has no bones or
        // lights): the model is refused, named, and the player fights on.
        RoadRun{.name = "SwordClaimsChunksItLacks",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kOverwrite,
                .damaged = "data/global/chars/dorran/sword.hxd",
                .text = "\xff\xff\xff\x7f",
                .byte = 32},
        // Swordmen without their attack, hurt and death sounds.
        RoadRun{"SwordmanScriptEmpty", Presser::kPad, true, "road.txt", false, Harm::kEmpty,
                "data/global/chars/SwordMan/SwordMan.lua"},
        // A jump to a label spelt otherwise: the line is named and passed
        // over, and the arena plays on.
        RoadRun{.name = "ArenaLabelMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kArenaEvent,
                .text = "goto skip\nspm.waitFinished spm_wave1\nskpi:",
                .says = "SE ERROR: data/Rome/SoR/CX00/arena.se:3: unknown label \"skip\"; the line is passed over",
                .replaced = "spm.waitFinished spm_wave1"},
        // A global written without its prefix and a jump to a parameter:
        // each line is named and passed over, and the arena plays on.
        RoadRun{.name = "ArenaGlobalAndLabelMistaken",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kArenaEvent,
                .text = "setNumber count 1\ngoto %box\nspm.waitFinished spm_wave1",
                .says = "SE ERROR: data/Rome/SoR/CX00/arena.se:3: argument 1 \"count\" of \"setNumber\": a word where "
                        "a global is wanted (written global.<name>); the line is passed over",
                .replaced = "spm.waitFinished spm_wave1"},
        // The arena's flag misspelt: the line is named and passed over (no
        // other flag is set in its place); the arena is never cleared, and
        // the road leaves the level from the pause.
        RoadRun{.name = "ArenaFlagMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_arena_runaway.txt",
                .harm = Harm::kReplace,
                .damaged = kArenaEvent,
                .text = "flag.set flag#arenaClaered 1",
                .says = "SE ERROR: data/Rome/SoR/CX00/arena.se:4: argument 1 \"flag#arenaClaered\" of \"flag.set\": the "
                        "enumeration \"flag\" has no entry \"arenaClaered\"; the line is passed over",
                .replaced = "flag.set flag#arenaCleared 1"},
        // Before its wave the arena's event gives its flag the entity of a
        // parameter where a value is wanted, and makes a flag of its own
        // (flags are made by flags.se only): each line is named and passed
        // over, the game does not end, and the arena is cleared by its own
        // line after the wave.
        RoadRun{.name = "ArenaFlagGivenAnEntityAndMadeLate",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kArenaEvent,
                .text = "flag.set flag#arenaCleared %who\nflag.create arenaWaves flagType#int 0 0\n"
                        "entity.setActive spm_wave1 1",
                .says = "SE ERROR: data/Rome/SoR/CX00/arena.se:2: flag.set: argument 2 is an entity where a number "
                        "or a word is wanted; the command is passed over",
                .replaced = "entity.setActive spm_wave1 1"},
        // The checkpoint's event starting itself before it counts: each copy
        // starts the next and ends, one a frame, until the run is cut at
        // its bound and named. The autosaves they ask for are the first
        // one, which ends and writes the slot, and one more begun when it
        // ends: the slot loaded from the title brings the checkpoint back
        // as that last autosave saved it, with the 32 counts (the check
        // after the wait, of a count of 1, is left out).
        RoadRun{.name = "CheckpointRunsItself",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/checkpoint.se",
                .text = "runEvent $(HERE)/checkpoint.se %box %who\nflag.add flag#checkpoints 1",
                .says = "SE ERROR: data/Rome/SoR/CX00/checkpoint.se:2: the scripted event "
                        "\"data/Rome/SoR/CX00/checkpoint.se\" starts itself without end: 32 copies of it were "
                        "started, each by the one before or by an event it started, with no wait among them; it is "
                        "not started again",
                .without = "autosaved",
                .replaced = "flag.add flag#checkpoints 1",
                .saidBy = "attacked"},
        // The death event an autosave: the autosave of a dead player is
        // named and not made (nothing stays saving, and the pause's quit
        // is not greyed); the game shows Die itself, and its continue
        // reloads the checkpoint.
        RoadRun{.name = "DeathEventIsAnAutosave",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/global/ScriptedEvents/autosave.se",
                .text = "save.autosave",
                .says = "SE ERROR: data/global/ScriptedEvents/autosave.se:3: the player is dead: no autosave is made",
                .replaced = "save.autosave",
                .alsoDamaged = "data/global/ScriptedEvents/Globals.se",
                .alsoText = "\"$(SE)/autosave.se\"",
                .alsoReplaced = "\"$(SE)/Death.se\""},
        // The death event misspelt in the globals: named at its line, and
        // the game's own death event still leads the dead player to Die.
        RoadRun{.name = "DeathEventMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/global/ScriptedEvents/Globals.se",
                .text = "\"$(SE)/Deth.se\"",
                .says = "SE ERROR: data/global/ScriptedEvents/Globals.se:4: the global deathEvent names "
                        "\"$(SE)/Deth.se\", which is no loaded scripted event; the player's death runs "
                        "\"$(SE)/Death.se\" instead",
                .replaced = "\"$(SE)/Death.se\""},
        // The game's own death event starting itself before its wait: the
        // copies are stopped at the chain's bound and the line named; the
        // first copy shows Die, and its Continue reloads the checkpoint
        // once.
        RoadRun{.name = "DeathEventRunsItself",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kDeathEvent,
                .text = "runEvent $(SE)/Death.se %who\nwaitTime 1.5",
                .says = "SE ERROR: data/global/ScriptedEvents/Death.se:6: the scripted event "
                        "\"data/global/ScriptedEvents/Death.se\" starts itself without end: 32 copies of it run, "
                        "each started by the one before; it is not started again, and the copies after the first "
                        "are ended",
                .replaced = "waitTime 1.5"},
        // No death event can run: the game's own one missing, empty or past
        // its code limit. The death is named, and the game shows Die itself
        // after the event's wait; Continue reloads the checkpoint.
        RoadRun{"DeathEventMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove, kDeathEvent, nullptr,
                kNoDeathEvent},
        RoadRun{"DeathEventEmpty", Presser::kPad, true, "road.txt", false, Harm::kEmpty, kDeathEvent, nullptr,
                kNoDeathEvent},
        RoadRun{.name = "DeathEventPastItsCodeLimit",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kDeathEvent,
                .text = kDeathPastTheCodeLimit.c_str(),
                .says = kNoDeathEvent,
                .replaced = "waitTime 1.5"},
        // The death event cut to its parameter line runs, ends at once and
        // shows nothing: it is named, and the game shows Die itself.
        RoadRun{.name = "DeathEventCutToItsParameters",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kCutAfter,
                .damaged = kDeathEvent,
                .says = "SE ERROR: data/global/ScriptedEvents/Death.se: the death event ended with the player dead "
                        "and no Die screen shown; the game shows it",
                .replaced = "[PARAMS] who:e\n"},
        // The death event's Die misspelt: the line is named, and the event
        // goes on to its own checkpoint load, the one reload, without Die
        // and without a second load from the game.
        RoadRun{.name = "DeathScreenMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_death_respawn.txt",
                .harm = Harm::kReplace,
                .damaged = kDeathEvent,
                .text = "deathScren",
                .says = "SE ERROR: data/global/ScriptedEvents/Death.se:7: unknown command \"deathScren\"",
                .replaced = "deathScreen"},
        // --- The death always in hand: a loop the death event starts, and
        // its Die without a reload. ---
        // The death event starts a loop that never ends (as a music or a
        // camera loop) and ends with the player dead: the loop holds the
        // death 10 s past the event's end, then its line is named and the
        // game shows Die, whose Continue reloads the checkpoint once.
        RoadRun{.name = "DeathStartsALoopAndEnds",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_death_die.txt",
                .harm = Harm::kReplace,
                .damaged = "data/global/ScriptedEvents/BossDeath.se",
                .text = "top:\nwaitFrame\ngoto top",
                .says = "SE ERROR: data/global/ScriptedEvents/BossDeath.se:7: the death event ended with the player "
                        "dead and no Die screen shown: this event, started by the death event, still runs 10 s on "
                        "with the player dead; the game shows it",
                .replaced = "waitTime 1.5\ndeathScreen\nsave.loadCheckpoint",
                .alsoDamaged = kDeathEvent,
                .alsoText = "runEvent $(SE)/BossDeath.se %who\nwaitTime 0.2",
                .alsoReplaced = "waitTime 1.5\ndeathScreen\nsave.loadCheckpoint"},
        // The death event shows Die and does not reload: after Continue its
        // Die line is named and the game loads the checkpoint, once.
        RoadRun{.name = "DeathScreenWithoutReload",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_death_die.txt",
                .harm = Harm::kReplace,
                .damaged = kDeathEvent,
                .text = "deathScreen",
                .says = "SE ERROR: data/global/ScriptedEvents/Death.se:7: the death event's Die was left by Continue "
                        "and the player still lies dead; the game loads the checkpoint",
                .replaced = "deathScreen\nsave.loadCheckpoint"},
        // The death event's Die followed by a script that makes CX00 current
        // again, which brings no one back: once the change is done, the
        // event's last line is named and the game loads the checkpoint.
        RoadRun{.name = "DeathScreenThenTheSegmentAgain",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_death_die.txt",
                .harm = Harm::kReplace,
                .damaged = kDeathEvent,
                .text = "deathScreen\nluaCall deathBack",
                .says = "SE ERROR: data/global/ScriptedEvents/Death.se:8: the death event's Die was left by Continue "
                        "and the player still lies dead; the game loads the checkpoint",
                .replaced = "deathScreen\nsave.loadCheckpoint",
                .alsoDamaged = "data/Rome/SoR/CX00/CX00.lua",
                .alsoText = "function deathBack() Msg.send(\"BE_locActivate\", \"Rome\", \"SoR\", \"CX00\", \"\") end "
                            "function beCX00SegmentInfo.setLocationEnv()",
                .alsoReplaced = "function beCX00SegmentInfo.setLocationEnv()"},
        // The arena's event past its code limit: it is refused as a missing
        // one is, with the line where its code passed the limit; its wave
        // never comes, and the road leaves the level from the pause.
        RoadRun{.name = "ArenaEventPastItsCodeLimit",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_arena_runaway.txt",
                .harm = Harm::kReplace,
                .damaged = kArenaEvent,
                .text = kPastTheCodeLimit.c_str(),
                .says = "scripted event \"data/Rome/SoR/CX00/arena.se\" not loaded: its code passes 16384 bytes at "
                        "line 514",
                .replaced = "entity.setActive spm_wave1 1"},
        // A label written twice, the wave's switch between them: the second
        // is named with both lines; the jump goes to it, the wave never
        // comes, and the road leaves the level from the pause.
        RoadRun{.name = "ArenaLabelTwice",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_arena_runaway.txt",
                .harm = Harm::kReplace,
                .damaged = kArenaEvent,
                .text = "goto go\ngo:\nentity.setActive spm_wave1 1\ngo:",
                .says = "SE ERROR: data/Rome/SoR/CX00/arena.se:5: the label \"go\" is written again (first at line 3); "
                        "jumps to it go to the last place it is written",
                .replaced = "entity.setActive spm_wave1 1"},
        // A loop that never waits before the wave's wait: the event is
        // stopped at its instruction limit and its line named; the arena
        // cannot be cleared, and the road leaves the level from the pause.
        RoadRun{.name = "ArenaEventRunsAway",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_arena_runaway.txt",
                .harm = Harm::kReplace,
                .damaged = kArenaEvent,
                .text = "top:\nflag.add flag#checkpoints 0\ngoto top\nspm.waitFinished spm_wave1",
                .says = "instructions in one update without waiting; its process is stopped here",
                .replaced = "spm.waitFinished spm_wave1"},
        // The wave switched on with an argument too many: the line is named
        // and passed over; the wave never comes, the arena cannot be
        // cleared, and the road leaves the level from the pause.
        RoadRun{.name = "ArenaSwitchWithArgumentTooMany",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_arena_runaway.txt",
                .harm = Harm::kReplace,
                .damaged = kArenaEvent,
                .text = "entity.setActive spm_wave1 1 1",
                .says = "SE ERROR: data/Rome/SoR/CX00/arena.se:2: \"entity.setActive\" takes 2 arguments, 3 given; "
                        "the line is passed over",
                .replaced = "entity.setActive spm_wave1 1"},
        // The wait for the wave without its manager: the line is named and
        // passed over; the arena counts itself cleared with the wave alive.
        RoadRun{.name = "ArenaWaitWithoutItsManager",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kArenaEvent,
                .text = "spm.waitFinished",
                .says = "SE ERROR: data/Rome/SoR/CX00/arena.se:3: \"spm.waitFinished\" takes 1 argument, 0 given; "
                        "the line is passed over",
                .without = "waveFought",
                .replaced = "spm.waitFinished spm_wave1"},
        // The wait for a manager no one has: the line is named as it runs,
        // the wait ends at once, and the arena counts itself cleared with
        // the wave alive.
        RoadRun{.name = "ArenaWaitForAManagerNoOneHas",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kArenaEvent,
                .text = "spm.waitFinished spm_wave2",
                .says = "SE ERROR: data/Rome/SoR/CX00/arena.se:3: argument 1 of \"spm.waitfinished\": there is no "
                        "entity \"spm_wave2\"; the command is given none",
                .without = "waveFought",
                .replaced = "spm.waitFinished spm_wave1"},
        // The end event asks for a screen no one has: its line is named as
        // it runs, END never comes, and the road leaves the level from the
        // pause.
        RoadRun{.name = "EndScreenMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_end_lost.txt",
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX01/end.se",
                .text = "ui.gotoScreen ENDD",
                .says = "SE ERROR: data/Rome/SoR/CX01/end.se:3: ui.gotoScreen: there is no screen \"ENDD\"; the "
                        "command does nothing",
                .replaced = "ui.gotoScreen END"},
        // The wave's class spelt otherwise, which neither of its points
        // makes: the line is named, its spawns are spent, and the list goes
        // on to its wait, which a group with none alive passes at once; the
        // arena is cleared without a fight.
        RoadRun{.name = "WaveClassMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kWave,
                .text = "spawn SwordsmanClass",
                .says = "spawn list: data/Rome/SoR/CX00/wave1.spm:3: no spawn point of \"spm_wave1\" makes the "
                        "class \"SwordsmanClass\"; its spawns are left out",
                .without = "waveFought",
                .replaced = "spawn SwordmanClass"},
        // The wave's point spelt otherwise: the line is named once no point
        // of that name has come for a second, its spawns are spent, and the
        // arena is cleared without a fight.
        RoadRun{.name = "WavePointMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kWave,
                .text = "spawnfrompoint wave1nrth",
                .says = "spawn list: data/Rome/SoR/CX00/wave1.spm:3: no spawn point of \"spm_wave1\" is named "
                        "\"wave1nrth\"; its spawns are left out",
                .without = "waveFought",
                .replaced = "spawn SwordmanClass"},
        // The wave's count written as a word: the line is named and does
        // nothing (it was a wave of one), and the arena is cleared without a
        // fight.
        RoadRun{.name = "WaveCountAWord",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kWave,
                .text = "spawn SwordmanClass two",
                .says = "spawn list: data/Rome/SoR/CX00/wave1.spm:3: the count \"two\" is no number; the line does "
                        "nothing",
                .without = "waveFought",
                .replaced = "spawn SwordmanClass 2"},
        // The wave's wait for its group to go below -1, a count no group goes
        // below: the line is named and ends at once (the wave was never
        // over), and the arena is cleared with the wave alive.
        RoadRun{.name = "WaveWaitBelowNoCount",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = kWave,
                .text = "waitgrouplessthan -1",
                .says = "spawn list: data/Rome/SoR/CX00/wave1.spm:4: the count -1 is one no group goes below (the "
                        "least is 1); the line does nothing",
                .without = "waveFought",
                .replaced = "waitgroupdead"},
        // The start segment's doorway watch (its frame handler) in a loop
        // without end: stopped at the budget of instructions of one call,
        // named once with its file, function and line, and not called again;
        // the west doorway no longer leads into the hall.
        RoadRun{.name = "DoorwayWatchRunsAway",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_doorway_runaway.txt",
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "function beCX00SegmentInfo.doorway()\n  while player1 do end",
                .says = "script handler of \"CX00_FRAMESYNC\": data/Rome/SoR/CX00/CX00.lua:149: it ran past its "
                        "work budget; it is not called again",
                .replaced = "function beCX00SegmentInfo.doorway()"},
        // The doorway watch added to a frame message spelt otherwise: no one
        // declares or sends it, so the watch never runs and the hall is never
        // entered; when the level ends (quit from the pause, before the game
        // quits) the watch goes with the segment, and the line that added it
        // is named with the declared name it misses.
        RoadRun{.name = "DoorwayWatchMessageMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_doorway_runaway.txt",
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "Msg.addHandler(beCX00SegmentInfo.doorway, \"CX00_FRAMESYNK\")",
                .says = "Msg.addHandler: data/Rome/SoR/CX00/CX00.lua:177: the message \"CX00_FRAMESYNK\" was never "
                        "declared or sent while its handler was in place, but \"CX00_FRAMESYNC\" was declared (one of "
                        "the two names is likely misspelt); the handler never ran",
                .replaced = "Msg.addHandler(beCX00SegmentInfo.doorway, \"CX00_FRAMESYNC\")",
                .saidBy = "levelLeft"},
        // The segment's frame message spelt otherwise: the doorway watch waits
        // on the right name, which no one sends; when the level ends the
        // segment's free removes the watch, named at the line that added it
        // with the segment's name beside it.
        RoadRun{.name = "SegmentFrameMessageMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_doorway_runaway.txt",
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "frameSyncMsg = \"CX00_FRAMESINC\"",
                .says = "Msg.addHandler: data/Rome/SoR/CX00/CX00.lua:177: the message \"CX00_FRAMESYNC\" was never "
                        "declared or sent while its handler was in place, but \"CX00_FRAMESINC\" was declared (one of "
                        "the two names is likely misspelt); the handler never ran",
                .replaced = "frameSyncMsg = \"CX00_FRAMESYNC\"",
                .saidBy = "levelLeft"},
        // The doorway's activation sent under a name spelt otherwise: no one
        // declared or handles it; the line is named and the player stays in
        // CX00.
        RoadRun{.name = "DoorwayActivationMessageMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_doorway_runaway.txt",
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "Msg.send(\"BE_locActivat\", \"Rome\", \"SoR\", \"EN00\"",
                .says = "Msg.send: data/Rome/SoR/CX00/CX00.lua:153: no one declared the message \"BE_locActivat\" "
                        "or handles it; the send reaches no one",
                .replaced = "Msg.send(\"BE_locActivate\", \"Rome\", \"SoR\", \"EN00\""},
        // The script function the game calls every frame in a loop without
        // end: stopped at the budget of instructions of its first call,
        // named once and not called again; the frames go on at their pace.
        RoadRun{.name = "StateMachinesRunAway",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_machines_runaway.txt",
                .harm = Harm::kPrepend,
                .damaged = "data/game.lua",
                .text = "machineCalls = 0 function updateStateMachines() machineCalls = machineCalls + 1 while 1 do "
                        "end end\n",
                .says = "script function \"updateStateMachines\": data/game.lua:1: it ran past its work "
                        "budget; it is not called again, the game goes on without it"},
        // The script function the game calls every frame hoards a chain of
        // tables in a global: stopped at the memory bound of its first call,
        // named once and not called again; the game's own work on the script
        // state goes on with the memory the script could not take.
        RoadRun{.name = "StateMachinesHoardMemory",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_machines_runaway.txt",
                .harm = Harm::kPrepend,
                .damaged = "data/game.lua",
                .text = "machineCalls = 0 function updateStateMachines() machineCalls = machineCalls + 1 while 1 do "
                        "GameHoard = {n = GameHoard} end end\n",
                .says = "script function \"updateStateMachines\": data/game.lua:1: it ran out of memory; it is not "
                        "called again, the game goes on without it"},
        // The same through a tail call: the function the game called is
        // named, though the loop runs in the one it tail-called.
        RoadRun{.name = "StateMachinesTailCallRunsAway",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_machines_runaway.txt",
                .harm = Harm::kPrepend,
                .damaged = "data/game.lua",
                .text = "machineCalls = 0 function GameSpin() while 1 do end end "
                        "function updateStateMachines() machineCalls = machineCalls + 1 return GameSpin() end\n",
                .says = "data/game.lua:1: the function updateStateMachines ran past 200000000 units of work"
                        " (instructions, and native calls by their cost) in one call "
                        "from the game; it is stopped"},
        // The checkpoint's event calls, every half second, a function that
        // never returns: stopped at the budget of its first call, named once
        // and not called again; the event and the frames go on.
        RoadRun{.name = "CheckpointLuaCallRunsAway",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_checkpoint_runaway.txt",
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "spinCalls = 0 function CX00Spin() spinCalls = spinCalls + 1 while 1 do end end\n"
                        "function beCX00SegmentInfo.doorway()",
                .says = "script function \"CX00Spin\": data/Rome/SoR/CX00/CX00.lua:148: it ran past its work "
                        "budget; it is not called again, the game goes on without it",
                .replaced = "function beCX00SegmentInfo.doorway()",
                .alsoDamaged = "data/Rome/SoR/CX00/checkpoint.se",
                .alsoText = "save.autosave\nagain:\nluaCall CX00Spin\nwaitTime 0.5\ngoto again\n",
                .alsoReplaced = "save.autosave\n"},
        // The hall's doorway watch (its frame handler) grows a table without
        // end: the memory error is named with the handler and its line, and
        // the handler is not called again.
        RoadRun{.name = "HallDoorwayWatchOutOfMemory",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/EN00/EN00.lua",
                .text = "function beEN00SegmentInfo.doorway()\n  local t = {} local i = 1 while 1 do t[i] = i i = i + 1 end",
                .says = "script handler of \"EN00_FRAMESYNC\": data/Rome/SoR/EN00/EN00.lua:91: it ran out of memory; it "
                        "is not called again",
                .replaced = "function beEN00SegmentInfo.doorway()"},
        // A second frame handler of the start segment keeps 512 KB more at
        // each frame, no call growing the memory by much: once it has filled
        // the scripts' memory past its bound it is found by what it keeps,
        // named as out of memory and not called again, and the road plays on
        // into the hall, whose activation runs in the reserve.
        RoadRun{.name = "StartSegmentFrameHandlerHoardsSlowly",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "CX00Hoarder = function() CX00Hoard = CX00Hoard or {} local t = {} for i = 1, 30000 do "
                        "t[i] = i end tinsert(CX00Hoard, t) end\n"
                        "    Msg.addHandler(CX00Hoarder, \"CX00_FRAMESYNC\")\n"
                        "    Msg.addHandler(beCX00SegmentInfo.doorway, \"CX00_FRAMESYNC\")",
                .says = "data/Rome/SoR/CX00/CX00.lua:177: the function CX00Hoarder ran out of memory (not enough "
                        "memory): the scripts' memory is full, and it kept 512.",
                .replaced = "Msg.addHandler(beCX00SegmentInfo.doorway, \"CX00_FRAMESYNC\")",
                .saidBy = "attacked"},
        // A character's script whose top hoards a chain of tables without
        // end: stopped at the state's bound and named once; the segment's
        // activate after it, which did nothing wrong, runs in the reserve and
        // the new game plays on.
        RoadRun{.name = "CharacterScriptTopHoards",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kPrepend,
                .damaged = "data/global/chars/SwordMan/SwordMan.lua",
                .text = "while 1 do SwordHoard = {n = SwordHoard} end ",
                .says = "SwordMan.lua:1: the script ran out of memory"},
        // The start segment's activate matching a costly pattern again and
        // again: one call of the matcher is stopped inside its steps, the
        // activation named and taken as failed (back to the title).
        RoadRun{.name = "StartSegmentActivateMatchesForEver",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = kStartLost,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "Player.ensureCreated()\n  while 1 do strfind(strrep(\"a\", 1000), \".-.-b\") end",
                .says = "the function beCX00SegmentInfo.activate ran past 200000000 units of work",
                .replaced = "Player.ensureCreated()"},
        // The start segment's free function spelt otherwise: the script is
        // named, and the segment is freed without it, its frame handler
        // released all the same.
        RoadRun{.name = "SegmentFreeMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "function beCX00SegmentInfo.fre()",
                .says = "location script \"data/Rome/SoR/CX00/CX00.lua\" not loaded whole: "
                        "beCX00SegmentInfo.free is missing; the segment is freed without it",
                .replaced = "function beCX00SegmentInfo.free()"},
        // The east switch's destination spelt otherwise: the start
        // segment's script is named with the switch and the list that
        // lacks the name, once; the switch goes back, the player stands
        // west of its box, and the road leaves the level from the pause.
        RoadRun{.name = "SwitchDestinationMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_switch_lost.txt",
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "tp.destSeg = \"CX10\"",
                .says = "location: data/Rome/SoR/CX00/CX00.lua: the segment switch \"TP1\" asks for Rome/SoR/CX10: "
                        "beLevelInfo.SegmentList holds no \"CX10\"; the location is not entered",
                .replaced = "tp.destSeg = \"CX01\""},
        // The room's setLocationEnv spelt otherwise: its script is named
        // with the function it lacks (the language's "BE:1" line was all
        // there was), the switch into it goes back, and the road leaves the
        // level from the pause.
        RoadRun{.name = "RoomSetLocationEnvMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_switch_lost.txt",
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX01/CX01.lua",
                .text = "function beCX01SegmentInfo.setLocationEnvv()",
                .says = "location script \"data/Rome/SoR/CX01/CX01.lua\" not loaded: "
                        "beCX01SegmentInfo.setLocationEnv is missing; the location is not made",
                .replaced = "function beCX01SegmentInfo.setLocationEnv()"},
        // The room's activate failing at its first line: the script is
        // named, the switch into it goes back, and the player moves again in
        // CX00 before the road leaves the level from the pause.
        RoadRun{.name = "RoomActivateFails",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = "road_switch_lost.txt",
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX01/CX01.lua",
                .text = "function beCX01SegmentInfo.activate()\n  CX01Missing()",
                .says = "location script \"data/Rome/SoR/CX01/CX01.lua\" not loaded: "
                        "beCX01SegmentInfo.activate fails; the location is not entered",
                .replaced = "function beCX01SegmentInfo.activate()"},
        // The west doorway's activation spelt otherwise: the line that sent
        // it is named with the list that lacks the name; the hall is not
        // entered, and the player is back in CX00 at its start.
        RoadRun{.name = "DoorwayDestinationMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .script = kSegmentLost,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "\"SoR\", \"EN01\", \"\")",
                .says = "location: data/Rome/SoR/CX00/CX00.lua:153: BE_locActivate asks for Rome/SoR/EN01: "
                        "beLevelInfo.SegmentList holds no \"EN01\"; the location is not entered",
                .replaced = "\"SoR\", \"EN00\", \"\")"},
        // A hall bay's class spelt otherwise: the line that sent ET_NEW is
        // named, the bay stays empty, and the road plays on.
        RoadRun{.name = "HallClassMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/EN00/EN00.lua",
                .text = "class = \"AxmanClass\"",
                .says = "entity: data/Rome/SoR/EN00/EN00.lua:58: \"EN00_bay2_1\" is not made: there is no entity class "
                        "\"AxmanClass\"",
                .replaced = "class = \"AxemanClass\""},
        // The arena's list named with another extension: the line that gave
        // it is named (it was passed over without a word); the wave has no
        // list, and the arena is cleared without a fight.
        RoadRun{.name = "WaveListMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.lua",
                .text = "manager:setScriptFile(\"$(HERE)/wave1.smp\")",
                .says = "spawn list: data/Rome/SoR/CX00/CX00.lua:88: setScriptFile: \"data/Rome/SoR/CX00/wave1.smp\" does "
                        "not end in .spm (a spawn list), .lua (a script) or .se (a scripted event); \"spm_wave1\" has "
                        "no list and spawns nothing",
                .without = "waveFought",
                .replaced = "manager:setScriptFile(\"$(HERE)/wave1.spm\")"},
        // The HUD's first rectangle of a type spelt otherwise: the object,
        // its type and its line are named, and the HUD shows without it.
        RoadRun{.name = "HudObjectTypeMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/global/UI/newUI/Hud/hud.slf",
                .text = "RECTANGEL",
                .says = "layout: data/global/UI/newUI/Hud/hud.slf:12: the object \"REC1\" is of the unknown type "
                        "\"RECTANGEL\"; it is left out",
                .replaced = "RECTANGLE"},
        // The start segment's glow with its blend key spelt otherwise: the
        // key is named with its line, and the glow keeps its step's blend.
        RoadRun{.name = "SegmentEffectKeyMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.pea",
                .text = "BLNED:SATURATION",
                .says = "effect: data/Rome/SoR/CX00/CX00.pea:8: ADDPOP TYPE:SETRENDERSTATES reads no key \"BLNED\"; "
                        "\"BLNED:SATURATION\" is ignored",
                .replaced = "BLEND:SATURATION"},
        // The start segment's effect with its group keyword spelt otherwise:
        // the line is named with the keyword it is near and passed over, and
        // the effect plays as a group without a name.
        RoadRun{.name = "SegmentEffectKeywordMisspelt",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.pea",
                .text = "GROPU NAME:CX00",
                .says = "effect: data/Rome/SoR/CX00/CX00.pea:1: \"GROPU\" is no keyword (GROUP?); the line is "
                        "passed over",
                .replaced = "GROUP NAME:CX00"},
        // The embers given a lifespan of 0, which would count them live and
        // never draw them: named, and the emitter keeps its own lifespan.
        RoadRun{.name = "SegmentEffectLifespanZero",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/Rome/SoR/CX00/CX00.pea",
                .text = "LIFESPAN:0 ",
                .says = "effect: data/Rome/SoR/CX00/CX00.pea:3: LIFESPAN:0 is not above 0; it is passed over and "
                        "LIFESPAN keeps its value",
                .replaced = "LIFESPAN:60"},
        // The HUD's second rectangle given the first one's name: named with
        // its line, and the HUD shows both.
        RoadRun{.name = "HudObjectNameTwice",
                .presser = Presser::kPad,
                .languageSelect = true,
                .harm = Harm::kReplace,
                .damaged = "data/global/UI/newUI/Hud/hud.slf",
                .text = "objectname = REC1",
                .says = "layout: data/global/UI/newUI/Hud/hud.slf:21: the object \"REC1\" has the name of the object "
                        "of line 11; a look-up by the name finds only that one",
                .replaced = "objectname = REC2"}),
    [](const testing::TestParamInfo<RoadRun>& info) { return std::string(info.param.name); });

// Damaged data whose refusal the game's other threads see, kept apart from
// the Lost rows so that the ThreadSanitizer build (test.sh), which leaves
// those out, still plays them: the music's streamed bank refused half-way
// (its wave bank listed with the audio thread, then taken out of the list
// under the audio lock and its file closed while that thread mixes), a model
// refused part-way through its file while the audio thread reads the
// streamed banks, and the effects start-up that gives nothing, for which
// particle memory stands in for the rest of the road.
INSTANTIATE_TEST_SUITE_P(
    LostOnThreads, DamagedData,
    testing::Values(
        RoadRun{"MusicSoundBankCut", Presser::kPad, true, "road.txt", false, Harm::kCut, "data/audio/Music.wsb"},
        // Cut short, the model is refused by its loader, which names the file,
        // and the skeleton is left out as when the file is gone.
        RoadRun{"HallSkeletonModelCut", Presser::kPad, true, "road.txt", false, Harm::kCut,
                "data/global/chars/skeletons/swordskel.hxd", nullptr,
                "enemy \"EN00_bay6_1\" (SpartoiSwordClass) left out: its model "
                "\"data/global/chars/skeletons/swordskel.hxd\" cannot be loaded"},
        RoadRun{"EffectsStartUpRunTimeError", Presser::kPad, true, "road.txt", false, Harm::kPrepend,
                kEffectsStartUp, "nothingHere()\n",
                "effects start-up script \"data/global/scripts/SpecialFX.lua\" not loaded whole: it stopped at an "
                "error; it gave no particle memory: 2097152 bytes stand in"}),
    [](const testing::TestParamInfo<RoadRun>& info) { return std::string(info.param.name); });

constexpr char kFadeToBlack[] = "data/global/Feedback/fadetoblack.fdb";
constexpr char kFadeFromBlack[] = "data/global/Feedback/fadefromblack.fdb";
constexpr char kDieLost[] = "road_die_lost.txt";
constexpr char kPauseLost[] = "road_pause_lost.txt";
constexpr char kDieLayout[] = "data/global/UI/newUI/layouts/die.slf";
constexpr char kPauseLayout[] = "data/global/UI/newUI/layouts/pausePC.slf";
constexpr char kOptionsLayout[] = "data/global/UI/newUI/layouts/optionsPC.slf";

INSTANTIATE_TEST_SUITE_P(
    Lost, DamagedScreens,
    testing::Values(RoadRun{"FadeToBlackMissing", Presser::kPad, true, "road.txt", false, Harm::kRemove, kFadeToBlack},
                    RoadRun{"FadeToBlackCut", Presser::kPad, true, "road.txt", false, Harm::kCut, kFadeToBlack},
                    RoadRun{"FadeFromBlackEmpty", Presser::kPad, true, "road.txt", false, Harm::kEmpty, kFadeFromBlack},
                    RoadRun{"FadeFromBlackCut", Presser::kPad, true, "road.txt", false, Harm::kCut, kFadeFromBlack},
                    RoadRun{"DieMissing", Presser::kPad, true, kDieLost, false, Harm::kRemove, kDieLayout},
                    RoadRun{"DieCut", Presser::kPad, true, kDieLost, false, Harm::kCut, kDieLayout},
                    RoadRun{"PauseEmpty", Presser::kPad, true, kPauseLost, false, Harm::kEmpty, kPauseLayout},
                    RoadRun{"PauseCut", Presser::kPad, true, kPauseLost, false, Harm::kCut, kPauseLayout},
                    RoadRun{"OptionsMissing", Presser::kPad, true, kPauseLost, false, Harm::kRemove, kOptionsLayout},
                    RoadRun{"OptionsCut", Presser::kPad, true, kPauseLost, false, Harm::kCut, kOptionsLayout},
                    // The pause's first item of a type spelt otherwise: the
                    // object is named with its line, and the pause is left as
                    // one without its items.
                    RoadRun{.name = "PauseItemTypeMisspelt",
                            .presser = Presser::kPad,
                            .languageSelect = true,
                            .script = kPauseLost,
                            .harm = Harm::kReplace,
                            .damaged = kPauseLayout,
                            .text = "objectname = OPTS\nobjecttype = TETX",
                            .says = "layout: data/global/UI/newUI/layouts/pausePC.slf:33: the object \"OPTS\" is of "
                                    "the unknown type \"TETX\"; it is left out",
                            .replaced = "objectname = OPTS\nobjecttype = TEXT"},
                    // The pause's resume item with its x key spelt otherwise:
                    // the key is named with its line, and the item is drawn
                    // at x 0 and still chosen.
                    RoadRun{.name = "PauseItemKeyMisspelt",
                            .presser = Presser::kPad,
                            .languageSelect = true,
                            .harm = Harm::kReplace,
                            .damaged = kPauseLayout,
                            .text = "xpositon = 200\nyposition = 130",
                            .says = "layout: data/global/UI/newUI/layouts/pausePC.slf:26: \"xpositon\" is no key of "
                                    "an object section; the line is passed over",
                            .replaced = "xposition = 200\nyposition = 130"},
                    // The pause's title given a text id no table holds: the
                    // id is named with its line, and the title shows the
                    // fallback text.
                    RoadRun{.name = "PauseTitleTextIdInNoTable",
                            .presser = Presser::kPad,
                            .languageSelect = true,
                            .harm = Harm::kReplace,
                            .damaged = kPauseLayout,
                            .text = "text = 96140",
                            .says = "layout: data/global/UI/newUI/layouts/pausePC.slf:20: the text id 96140 is in no "
                                    "loaded string table; \"Error: String not Found\" is shown",
                            .replaced = "text = 9616"},
                    // The pause's quit item under another name: the layout is
                    // named with the item it lacks, and the pause is left as
                    // one without its items.
                    RoadRun{.name = "PauseItemNameMisspelt",
                            .presser = Presser::kPad,
                            .languageSelect = true,
                            .script = kPauseLost,
                            .harm = Harm::kReplace,
                            .damaged = kPauseLayout,
                            .text = "objectname = QUTI",
                            .says = "layout \"data/global/UI/newUI/layouts/pausePC.slf\" not loaded: 1 of the 24 "
                                    "objects the screen needs are missing: \"QUIT\"",
                            .replaced = "objectname = QUIT"}),
    [](const testing::TestParamInfo<RoadRun>& info) { return std::string(info.param.name); });

// Text files with the UTF-8 byte-order mark some editors write before their
// first line, one reader's file a run: each reader starts after the mark,
// and the road runs as on the tree without it, naming nothing. A mark read
// as text would make the start segment's or the level's script unloadable,
// the arena's event start with an unknown command and the wave's first line
// an unknown one; the effect file would lose its group's line (which the
// road does not show; its reader's tests do). The settings, layouts and
// feedback files (the one reader of sections and keys) end a line at any
// byte from 0x80 up, the mark's among them. A line named after a mark keeps
// its number.
using MarkedText = WholeGame;

TEST_P(MarkedText, IsReadFromAfterTheMark) {
  EXPECT_EXIT(runRoad(GetParam()), testing::ExitedWithCode(0), "road run checked") << leftOnStderr();
}

constexpr char kMark[] = "\xEF\xBB\xBF";

RoadRun markedRun(const char* name, const char* file) {
  return RoadRun{.name = name,
                 .presser = Presser::kPad,
                 .languageSelect = true,
                 .harm = Harm::kPrepend,
                 .damaged = file,
                 .text = kMark,
                 .readPast = true};
}

INSTANTIATE_TEST_SUITE_P(
    Mark, MarkedText,
    testing::Values(markedRun("SegmentScript", "data/Rome/SoR/CX00/CX00.lua"),
                    markedRun("LevelScript", "data/Rome/SoR/SoR.lua"), markedRun("ScriptedEvent", kArenaEvent),
                    markedRun("EffectFile", "data/Rome/SoR/CX00/CX00.pea"), markedRun("SpawnList", kWave),
                    markedRun("Settings", "settings.ini"), markedRun("Layout", "data/global/UI/newUI/Hud/hud.slf"),
                    markedRun("Feedback", "data/global/Feedback/fadetoblack.fdb"),
                    // The mark before a line the reader names: the line keeps
                    // its number.
                    RoadRun{"SpawnLineAfterTheMark", Presser::kPad, true, "road.txt", false, Harm::kPrepend, kWave,
                            "\xEF\xBB\xBFspawn SwordmanClass 2147483647 0 0.1\n",
                            "spawn list: data/Rome/SoR/CX00/wave1.spm:1: the count 2147483647 is outside 0 to 1000; "
                            "the line does nothing"}),
    [](const testing::TestParamInfo<RoadRun>& info) { return std::string(info.param.name); });

// Right data beside the guards: each row a change a modder rightly makes
// near a guard's limit (many cheap calls to the game in one call, a working
// table of some MB, a segment's script holding much data, garbage made
// every frame beside live data, a handler added ahead of a later segment's
// message, autosaves asked close together or before a checkpoint's, a death
// event that respawns, hands on or starts other events), played on the
// whole road: the road passes as on the unchanged tree, and the run writes
// no line to stderr that the unchanged tree's whole road (road.txt, whose
// steps hold those of the shorter roads) does not write. Those lines come
// from a run of it, played once per tree by the first row that needs them.
class ChangedData : public WholeGame {
 protected:
  void TearDown() override {
    if (runOwner_) unsetenv(kRoadUnchangedVariable);
    WholeGame::TearDown();
  }
  // Whether this test plays the unchanged road before its own run. The
  // parent decides (the tree has no lines of it yet) and hands its answer
  // on through the environment: each child runs the test from its start and
  // must meet the same death tests as the parent did.
  bool playsUnchangedRoad(const std::string& lines) {
    if (!runOwner_) return std::getenv(kRoadUnchangedVariable) != nullptr;
    if (std::filesystem::exists(lines)) return false;
    setenv(kRoadUnchangedVariable, "1", 1);
    return true;
  }
  // The unchanged road, in a folder of its own, writing its lines to
  // `lines`; the row's folder is the run's again after it.
  void playUnchangedRoad(const std::string& lines) {
    const RoadRun unchanged{.name = "Unchanged", .presser = Presser::kPad, .languageSelect = true};
    const std::string rowFolder = dir_, rowStderr = stderr_;
    if (runOwner_) makeRunFolder(unchanged);
    EXPECT_EXIT(runRoad(unchanged, Quiet::kWrite, lines), testing::ExitedWithCode(0), "road run checked")
        << "the unchanged road:\n"
        << leftOnStderr();
    if (!runOwner_) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::remove(stderr_, ec);
    dir_ = rowFolder;
    stderr_ = rowStderr;
    setenv(kRoadRunVariable, dir_.c_str(), 1);
    setenv(kRoadStderrVariable, stderr_.c_str(), 1);
  }
};

TEST_P(ChangedData, PlaysAsWrittenWithNothingSaid) {
  const RoadRun& row = GetParam();
  const std::string lines = tree_ + "/unchanged-road-lines.txt";
  if (playsUnchangedRoad(lines)) playUnchangedRoad(lines);
  EXPECT_EXIT(runRoad(row, Quiet::kHold, lines), testing::ExitedWithCode(0), "road run checked") << leftOnStderr();
}

constexpr char kStartScript[] = "data/Rome/SoR/CX00/CX00.lua";

// A death event that starts 70 short events, then the one that shows Die
// and reloads.
std::string deathStartingSeventyEvents() {
  std::string text;
  for (int i = 0; i < 70; ++i) text += "runEvent $(SE)/blink.se\n";
  return text + "runEvent $(SE)/dielate.se %who";
}
const std::string kDeathStartingSeventyEvents = deathStartingSeventyEvents();

const std::vector<RoadRun> kRightData = {
    // Many cheap calls to the game in one call (beside the budget of a
    // call): the start segment's activate asks the player's place 30,000
    // and 100,000 times.
    RoadRun{.name = "PositionAsked30000TimesInActivate",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = kStartScript,
            .text = "Player.ensureCreated()\n  local i = 0 while i < 30000 do i = i + 1 local p = player1:getPos() end",
            .replaced = "Player.ensureCreated()",
            .readPast = true},
    RoadRun{.name = "PositionAsked100000TimesInActivate",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = kStartScript,
            .text = "Player.ensureCreated()\n  local i = 0 while i < 100000 do i = i + 1 local p = player1:getPos() end",
            .replaced = "Player.ensureCreated()",
            .readPast = true},
    // The same activate formats and cuts 300,000 numbers and counts a table
    // as often (the budget of a call, on the library's own functions).
    RoadRun{.name = "TextsAndCountsInActivate",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = kStartScript,
            .text = "Player.ensureCreated()\n  local t = {1, 2, 3} local i = 0 while i < 300000 do i = i + 1 "
                    "local s = strsub(format(\"%06d\", i), 2, 4) local n = getn(t) end",
            .replaced = "Player.ensureCreated()",
            .readPast = true},
    // The game script's top measures a text a million times (the budget of
    // a file's load).
    RoadRun{.name = "GameScriptTopMeasuresATextAMillionTimes",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kPrepend,
            .damaged = "data/game.lua",
            .text = "local i = 0 while i < 1000000 do i = i + 1 local n = strlen(\"abc\") end\n",
            .readPast = true},
    // A working table of some MB (the memory one call may grow the state
    // by): the start segment's activate puts 300,000 numbers in a local
    // table.
    RoadRun{.name = "ActivateBuildsAWorkingTable",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = kStartScript,
            .text = "Player.ensureCreated()\n  local t = {} local i = 0 while i < 300000 do i = i + 1 tinsert(t, i) end",
            .replaced = "Player.ensureCreated()",
            .readPast = true},
    // A file's top that holds a table of 200,000 numbers (some 3 MB, more
    // than one call from the game may grow the state by): it loads, and
    // nothing is named.
    RoadRun{.name = "GameScriptHoldsALargeTable",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kPrepend,
            .damaged = "data/game.lua",
            .text = "GameTable = {} local i = 0 while i < 200000 do i = i + 1 GameTable[i] = i end\n",
            .readPast = true},
    // A segment's script holding some 20 MB of data (the memory of the
    // whole state): 200,000 small tables kept by the hall's script top, and
    // by the room's.
    RoadRun{.name = "HallScriptHoldsSmallTables",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kPrepend,
            .damaged = "data/Rome/SoR/EN00/EN00.lua",
            .text = "EN00Points = {} local i = 0 while i < 200000 do i = i + 1 EN00Points[i] = {x = i, y = i} end\n",
            .readPast = true},
    RoadRun{.name = "RoomScriptHoldsSmallTables",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kPrepend,
            .damaged = "data/Rome/SoR/CX01/CX01.lua",
            .text = "CX01Points = {} local i = 0 while i < 200000 do i = i + 1 CX01Points[i] = {x = i, y = i} end\n",
            .readPast = true},
    // The segment's activate makes 200,000 vectors and keeps none, many
    // times what one call may grow the state by, beside that table:
    // the garbage goes, the call is not stopped, nothing is named.
    RoadRun{.name = "ActivateMakesMuchGarbage",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = kStartScript,
            .text = "function beCX00SegmentInfo.activate() local i = 0 while i < 200000 do i = i + 1 "
                    "local p = vector(i, 0, 0) end",
            .replaced = "function beCX00SegmentInfo.activate()",
            .readPast = true,
            .alsoDamaged = "data/game.lua",
            .alsoText = "GameTable = {} local i = 0 while i < 200000 do i = i + 1 GameTable[i] = i end\n"
                        "function beGameInfo.setLocationEnv()",
            .alsoReplaced = "function beGameInfo.setLocationEnv()"},
    // Garbage made every frame beside live data (the collections and their
    // charge to the budget): the game script's top keeps 80,000 small
    // tables, and the function the game calls every frame makes 10,000
    // tables it drops.
    RoadRun{.name = "GarbageEveryFrameBesideLiveData",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kPrepend,
            .damaged = "data/game.lua",
            .text = "GameKept = {} local i = 0 while i < 80000 do i = i + 1 GameKept[i] = {x = i, y = i} end\n"
                    "function updateStateMachines() local i = 0 while i < 10000 do i = i + 1 local t = {x = i} end "
                    "end\n",
            .readPast = true},
    // A handler added ahead of a later segment's message (the line for a
    // handler no one can reach): the start segment's activate adds one to the
    // hall's frame message, which runs once the hall is entered; to a message
    // the hall's activate declares; to one a function sends that the
    // checkpoint's event calls.
    RoadRun{.name = "HandlerListensForALaterSegmentsFrames",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = "data/Rome/SoR/CX00/CX00.lua",
            .text = "  if CX00Ahead == nil then\n    CX00Ahead = 1\n    function CX00SeesEN00() CX00SawEN00 = 1 end\n"
                    "    Msg.addHandler(CX00SeesEN00, \"EN00_FRAMESYNC\")\n  end\n  CX00Doorway.sent = 0\n",
            .replaced = "  CX00Doorway.sent = 0\n",
            .readPast = true},
    RoadRun{.name = "HandlerListensForAMessageALaterSegmentDeclares",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = "data/Rome/SoR/CX00/CX00.lua",
            .text = "  if CX00Ahead == nil then\n    CX00Ahead = 1\n    function CX00Probed() CX00WasProbed = 1 end\n"
                    "    Msg.addHandler(CX00Probed, \"EN00_PROBE\")\n  end\n  CX00Doorway.sent = 0\n",
            .replaced = "  CX00Doorway.sent = 0\n",
            .readPast = true,
            .alsoDamaged = "data/Rome/SoR/EN00/EN00.lua",
            .alsoText = "  if EN00ProbeAdded == nil then\n    EN00ProbeAdded = 1\n"
                        "    Msg.add(\"EN00_PROBE\", \"\", \"=iiii\")\n  end\n  EN00Arrive()\nend",
            .alsoReplaced = "  EN00Arrive()\nend"},
    RoadRun{.name = "HandlerListensForAMessageAnEventSendsLater",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = "data/Rome/SoR/CX00/CX00.lua",
            .text = "  if CX00Ahead == nil then\n    CX00Ahead = 1\n    function CX00Probed() CX00WasProbed = 1 end\n"
                    "    function CX00SendProbe() Msg.send(\"CX00_PROBE\") end\n"
                    "    Msg.addHandler(CX00Probed, \"CX00_PROBE\")\n  end\n  CX00Doorway.sent = 0\n",
            .replaced = "  CX00Doorway.sent = 0\n",
            .readPast = true,
            .alsoDamaged = "data/Rome/SoR/CX00/checkpoint.se",
            .alsoText = "luaCall CX00SendProbe\nsave.autosave",
            .alsoReplaced = "save.autosave"},
    // Autosaves asked before the checkpoint's or close together, a pausing
    // one, and one the death event asks after its reload (the autosave
    // queue, and the refusal of a dead player's autosave): the slot holds
    // the last moment asked for.
    // An autosave at the new game's entry before the checkpoint's: the
    // checkpoint's autosave still writes its own moment, which Continue
    // and the slot's load bring back.
    RoadRun{.name = "AutosaveAtTheEntryBeforeTheCheckpoints",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = "data/Rome/SoR/CX00/CX00.lua",
            .text = "beSetPlayerStart()\n  if not CX00SavedOnce then CX00SavedOnce = 1 "
                    "SE.runEvent(\"$(SE)/autosave.se\") end",
            .replaced = "beSetPlayerStart()",
            .readPast = true},
    // The same autosave asked by the segment's frame handler 30 frames
    // after the entry.
    RoadRun{.name = "AutosaveAfterTheEntryBeforeTheCheckpoints",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = "data/Rome/SoR/CX00/CX00.lua",
            .text = "function beCX00SegmentInfo.doorway()\n  CX00Frames = (CX00Frames or 0) + 1\n  if "
                    "CX00Frames == 30 then SE.runEvent(\"$(SE)/autosave.se\") end",
            .replaced = "function beCX00SegmentInfo.doorway()",
            .readPast = true},
    // The checkpoint saves, counts two seconds later and saves again
    // while the first autosave still runs: the second is made when the
    // first ends, so Continue and the slot bring the count back.
    RoadRun{.name = "CheckpointSavesTwiceWhileTheFirstRuns",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = "data/Rome/SoR/CX00/checkpoint.se",
            .text = "save.autosave\nwaitTime 2\nflag.add flag#checkpoints 1\nsave.autosave",
            .replaced = "flag.add flag#checkpoints 1\nsave.autosave",
            .readPast = true},
    // The checkpoint's autosave holds the game still: the game is frozen
    // while it runs (the road's check of a silent autosave is left out),
    // then it ends, the slot is written and play goes on.
    RoadRun{.name = "CheckpointAutosaveHoldsTheGame",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = "data/Rome/SoR/CX00/checkpoint.se",
            .text = "save.autoSavePauseGame 1",
            .without = "autosaved",
            .replaced = "save.autosave",
            .readPast = true},
    // The death event autosaves after its checkpoint load: the autosave
    // is made once the load is done, of the player brought back.
    RoadRun{.name = "DeathEventAutosavesAfterItsReload",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = kDeathEvent,
            .text = "save.loadCheckpoint\nsave.autosave",
            .replaced = "save.loadCheckpoint",
            .readPast = true,
            .autosavedAfter = "atCheckpoint"},
    // A death event that brings the player back without Die (a respawn
    // after the dying clip): nothing is named, the checkpoint is loaded
    // once and no Die comes.
    RoadRun{.name = "DeathRespawnsWithoutDie",
            .presser = Presser::kPad,
            .languageSelect = true,
            .script = "road_death_respawn.txt",
            .harm = Harm::kReplace,
            .damaged = kDeathEvent,
            .text = "save.loadCheckpoint",
            .replaced = "deathScreen\nsave.loadCheckpoint",
            .readPast = true},
    // A death event that hands the death on to the boss fight's, which
    // waits 3 s before its Die: nothing is named, and the one Die (the
    // boss event's) leads to one reload.
    RoadRun{.name = "DeathHandedOnToBossDeath",
            .presser = Presser::kPad,
            .languageSelect = true,
            .script = "road_death_die.txt",
            .harm = Harm::kReplace,
            .damaged = kDeathEvent,
            .text = "jumpToEvent $(SE)/BossDeath.se %who",
            .replaced = "waitTime 1.5\ndeathScreen\nsave.loadCheckpoint",
            .readPast = true,
            .alsoDamaged = "data/global/ScriptedEvents/BossDeath.se",
            .alsoText = "waitTime 3",
            .alsoReplaced = "waitTime 1.5"},
    // A respawn started by the death event (which ends at once) waits
    // 3 s, then reloads: it plays as written, without Die, reloaded
    // once and with nothing said.
    RoadRun{.name = "DeathStartsARespawn",
            .presser = Presser::kPad,
            .languageSelect = true,
            .script = "road_death_respawn.txt",
            .harm = Harm::kReplace,
            .damaged = kDeathEvent,
            .text = "runEvent $(SE)/BossDeath.se %who",
            .replaced = "waitTime 1.5\ndeathScreen\nsave.loadCheckpoint",
            .readPast = true,
            .alsoDamaged = "data/global/ScriptedEvents/BossDeath.se",
            .alsoText = "waitTime 3\nsave.loadCheckpoint",
            .alsoReplaced = "waitTime 1.5\ndeathScreen\nsave.loadCheckpoint"},
    // A death event that names one event in 70 lines before the event it
    // hands the death on to: every event it names is loaded with it, and
    // the death plays as written (Die once, one reload) with nothing said.
    RoadRun{.name = "DeathNamesSeventyOfOneEventThenAnother",
            .presser = Presser::kPad,
            .languageSelect = true,
            .script = "road_death_die.txt",
            .harm = Harm::kReplace,
            .damaged = kDeathEvent,
            .text = kDeathStartsSeventyThenTheReload.c_str(),
            .replaced = "waitTime 1.5\ndeathScreen\nsave.loadCheckpoint",
            .readPast = true},
    // A death event that starts 70 short events and then the one that shows
    // Die and reloads (every event a line names is loaded): one Die, one
    // reload.
    RoadRun{.name = "DeathStartsSeventyEventsThenItsDie",
            .presser = Presser::kPad,
            .languageSelect = true,
            .script = "road_death_die.txt",
            .harm = Harm::kReplace,
            .damaged = kDeathEvent,
            .text = kDeathStartingSeventyEvents.c_str(),
            .replaced = "waitTime 1.5\ndeathScreen\nsave.loadCheckpoint",
            .readPast = true,
            .added = {{"data/global/ScriptedEvents/blink.se", "-- A blink as the player falls.\nwaitFrame\n"},
                      {"data/global/ScriptedEvents/dielate.se",
                       "[PARAMS] who:e\n-- Die once the dying clip has played out, then the checkpoint.\n"
                       "waitTime 1.5\ndeathScreen\nsave.loadCheckpoint\n"}}},
    // A death event that starts a loop (a camera sway while the player lies
    // dead) and goes on to its own Die and reload: the loop runs on, and
    // the road plays as on the unchanged tree.
    RoadRun{.name = "DeathStartsALoopAndShowsDie",
            .presser = Presser::kPad,
            .languageSelect = true,
            .harm = Harm::kReplace,
            .damaged = kDeathEvent,
            .text = "runEvent $(SE)/DeathLoop.se\nwaitTime 1.5",
            .replaced = "waitTime 1.5",
            .readPast = true,
            .added = {{"data/global/ScriptedEvents/DeathLoop.se",
                       "-- A camera sway while the player lies dead, until the game ends it.\ntop:\nwaitFrame\n"
                       "goto top\n"}}},
    // The checkpoint's event kills the player with entity.kill: the
    // player's death, as a blow's, with the death event's Die and one
    // reload, and nothing said.
    RoadRun{.name = "ScriptKillsThePlayer",
            .presser = Presser::kPad,
            .languageSelect = true,
            .script = "road_death_killed.txt",
            .harm = Harm::kReplace,
            .damaged = "data/Rome/SoR/CX00/checkpoint.se",
            .text = "save.autosave\nwaitTime 12\nentity.kill %who",
            .replaced = "save.autosave",
            .readPast = true},
};

INSTANTIATE_TEST_SUITE_P(RightData, ChangedData, testing::ValuesIn(kRightData),
                         [](const testing::TestParamInfo<RoadRun>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace EMBER_TEST_FILE
