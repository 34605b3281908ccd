// The location rules' and resource lists' tests: what the rules ask of other
// modules (the world render context, level collision, waypoint networks,
// players, enemy type groups, breakable types, gate preloads) and of the
// front end and interface (environments, the fight gauge, screens, the
// loading screen's fade) recorded into one log, in order. Location blocks
// are made by hand where no location layer runs.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "level/rules/ingame.h"
#include "level/rules/resources.h"
#include "level/rules/services.h"
#include "render/world/worldcontext.h"
#include "script/se/command.h"
#include "shell/core/str.h"
#include "world/loc/location.h"

namespace rulestest {

inline std::vector<std::string> g_log;
inline int32_t g_faded = 1;
// Loaded enemy groups as type * 8 + group, loaded breakable types.
inline std::set<int32_t> g_enemyGroups;
inline std::set<int32_t> g_breakables;
inline int g_network = 0;  // what the network loads answer point at

inline void log(const std::string& text) { g_log.push_back(text); }
inline std::string num(int32_t v) { return std::to_string(v); }

inline void worldCommand(int32_t kind, void* data) {
  const bool scene = kind >= HXW_LOAD_SCENE && kind <= HXW_HIDE_SCENE;
  std::string text = "cmd " + num(kind);
  if (scene && data) text += std::string(" ") + static_cast<const char*>(data);
  if (kind == HXW_REMOVE_OWNER && data) text += std::string(" ") + static_cast<LocationBlock*>(data)->stepNames[3];
  log(text);
}

inline RulesServices recordingServices() {
  RulesServices s = {};
  s.worldCommand = worldCommand;
  s.openCollision = [](LocationBlock*, EcollLevel*) { log("openCollision"); };
  s.closeCollision = [](LocationBlock*, EcollLevel*) { log("closeCollision"); };
  s.loadNetwork = [](const char* map) -> PathNetwork* {
    log(std::string("loadNetwork ") + map);
    return reinterpret_cast<PathNetwork*>(&g_network);
  };
  s.freeNetwork = [](PathNetwork*) { log("freeNetwork"); };
  // Enemy classes "E<n>" are type n.
  s.enemyType = [](const char* name) -> int32_t { return name[0] == 'E' ? std::atoi(name + 1) : -1; };
  s.enemyGroupLoaded = [](int32_t t, int32_t g) -> int32_t { return g_enemyGroups.count(t * 8 + g) ? 1 : 0; };
  s.enemyLoadGroup = [](int32_t t, int32_t g, int32_t v) { log("enemyLoad " + num(t) + " " + num(g) + " " + num(v)); };
  s.enemyFlushGroup = [](int32_t t, int32_t g) { log("enemyFlush " + num(t) + " " + num(g)); };
  s.enemyFlushGroupAllTypes = [](int32_t g) { log("enemyFlushAll " + num(g)); };
  s.enemyKillType = [](int32_t t) { log("enemyKill " + num(t)); };
  s.enemyKillAll = [] { log("enemyKillAll"); };
  s.breakableLoaded = [](int32_t t) -> int32_t { return g_breakables.count(t) ? 1 : 0; };
  s.breakableLoad = [](int32_t t, int32_t bg, int32_t res) {
    log("breakableLoad " + num(t) + " " + num(bg) + " " + num(res));
  };
  s.breakableKill = [](int32_t t) { log("breakableKill " + num(t)); };
  s.breakableClearResident = [](int32_t t) { log("breakableClearResident " + num(t)); };
  s.breakableRelease = [](int32_t t) { log("breakableRelease " + num(t)); };
  s.playerReset = [](EntityRec*) { log("playerReset"); };
  s.playerRestart = [](EntityRec*) { log("playerRestart"); };
  s.purge = [] { log("purge"); };
  s.gatePreload = [](const char* m) { log(std::string("gatePreload ") + m); };
  s.gateFreePreload = [](const char* m) { log(std::string("gateFree ") + m); };
  return s;
}

inline void install() {
  g_log.clear();
  g_faded = 1;
  g_enemyGroups.clear();
  g_breakables.clear();
  const RulesServices s = recordingServices();
  RULES_setServices(&s);
  GameFrontHooks front = g_gameHooks.front;
  front.GFX_envNew = []() -> void* {
    log("envNew");
    return &g_network;
  };
  front.GFX_envUseLocation = [](LocationBlock* at, LocationGameData* data) {
    log(at && data ? std::string("envUse ") + at->map : std::string(at || data ? "envUse half" : "envUse none"));
  };
  front.GFX_envLoadSettings = [](int32_t kind) { log("envSettings " + num(kind)); };
  front.GFX_envApply = [] { log("envApply"); };
  front.GFX_envFreeList = [](void* first) { log(first ? "envFree" : "envFree none"); };
  front.GFX_stopInterpolators = [] { log("stopInterpolators"); };
  front.HUD_setFightGaugeHidden = [](int32_t hidden) { log("gauge " + num(hidden)); };
  front.SCREEN_isBeLoadingFaded = []() -> int32_t { return g_faded; };
  GAME_setFrontHooks(&front);
  GameUiHooks ui = g_gameHooks.ui;
  ui.UI_gotoScreen = [](const char* name) -> void* {
    log(std::string("screen ") + (name ? name : "(none)"));
    return nullptr;
  };
  GAME_setUiHooks(&ui);
}

inline void uninstall() {
  // Hand-made segments go with their test: no mesh of theirs stays current.
  ECOLL_setCurrentLevel(nullptr);
  RULES_setServices(nullptr);
  IV_rulesClear();
  g_log.clear();
}

inline std::vector<std::string> take() {
  std::vector<std::string> out;
  out.swap(g_log);
  return out;
}

// A segment's block and its data, made by hand.
struct Segment {
  LocationBlock block = {};
  LocationGameData data = {};
};
inline std::unique_ptr<Segment> segment(const char* name, uint32_t state = BE_STATE_NOT_LOADED,
                                        const char* type = "Normal", const char* entry = "") {
  auto s = std::make_unique<Segment>();
  s->block.state = state;
  s->block.flags = BE_LOC_LEAF;
  STR_copyN(s->block.stepNames[0], "Game", BE_NAME_CHARS);
  STR_copyN(s->block.stepNames[1], "W", BE_NAME_CHARS);
  STR_copyN(s->block.stepNames[2], "L", BE_NAME_CHARS);
  STR_copyN(s->block.stepNames[3], name, BE_NAME_CHARS);
  STR_copyN(s->block.map, (std::string("maps/") + name).c_str(), BE_FOLDER_CHARS);
  STR_copyN(s->block.segmentType, type, BE_TYPE_CHARS);
  STR_copyN(s->block.startTP, entry, BE_NAME_CHARS);
  return s;
}

using Log = std::vector<std::string>;

// Calls the command of that full name as a process would; the result code,
// the jump target in *target.
inline int32_t callCommand(const std::string& name, std::vector<SeArg> args, int32_t* target = nullptr) {
  const int32_t handle = SE_findCommand(name.c_str());
  EXPECT_GE(handle, 0) << name;
  std::string letters;
  for (const SeArg& a : args) letters += static_cast<char>(a.letter);
  SeCall c = {};
  c.argTypes = letters.c_str();
  const int32_t result = SE_callCommand(handle, args.data(), static_cast<int32_t>(args.size()), &c);
  if (target) *target = c.jumpTarget;
  return result;
}

}  // namespace rulestest
