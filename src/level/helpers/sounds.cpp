// Sound helpers: a placed sound that plays at its position on demand, or
// when its location becomes active with auto play set.
#include "level/helpers/helper.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/command.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// The type code that HELPER_registerSounds gives to SoundClass.
const int32_t kSoundTypeCode = 17;

struct SoundData {
  int32_t autoPlay;
};

// Guards the class set-up only; the script commands are added on every registration call.
bool g_soundsRegistered = false;

SoundData* soundOf(EntityRec* e) { return HELPER_classData<SoundData>(e); }

// The activate callback: without auto play the sound stays silent until a script or command plays
// it.
void soundActivate(EntityRec* e) {
  if (soundOf(e)->autoPlay) HELPER_playSound(e);
}
void nothing(EntityRec*) {}


// Turning auto play on also starts the sound at once, without waiting for the next activation.
// Turning it off only clears the mark; a voice already playing goes on until stop is called.
int luaSetAutoPlay(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "EI", &e, &on);
  soundOf(e)->autoPlay = on;
  if (on) HELPER_playSound(e);
  return 0;
}

int luaGetAutoPlay(lua_State* L) {
  lua_pushnumber(L, soundOf(HELPER_self(L))->autoPlay);
  return 1;
}

int luaPlay(lua_State* L) {
  HELPER_playSound(HELPER_self(L));
  return 0;
}

int luaStop(lua_State* L) {
  HELPER_stopSound(HELPER_self(L));
  return 0;
}

const ScriptLibEntry kMethods[] = {
    {"setBankName", HELPER_luaSetSoundBankName},
    {"setSoundName", HELPER_luaSetSoundSoundName},
    {"getBankName", HELPER_luaGetSoundBankName},
    {"getSoundName", HELPER_luaGetSoundSoundName},
    {"setAutoPlay", luaSetAutoPlay},
    {"getAutoPlay", luaGetAutoPlay},
    {"play", luaPlay},
    {"stop", luaStop},
};

// A command sent without arguments gives null, and that null is handed on to the play or stop
// call.
EntityRec* cmdEntity(const SeArg* args, int32_t count) {
  return count > 0 ? static_cast<EntityRec*>(args[0].v.p) : nullptr;
}
void cmdPlay(const SeArg* args, int32_t count) { HELPER_playSound(cmdEntity(args, count)); }
void cmdStop(const SeArg* args, int32_t count) { HELPER_stopSound(cmdEntity(args, count)); }

const SeCommandDef kCommands[] = {{"play", "E", cmdPlay, 0}, {"stop", "E", cmdStop, 0}};

}  // namespace

void HELPER_registerSounds() {
  if (!g_soundsRegistered) {
    EntityClassDef* cls = ENTITY_findClass("SoundClass");
    if (!cls) cls = ENTITY_registerClass("SoundClass", "HelperClass");
    if (cls) {
      // Set only once a class was found or registered, so a failed attempt is tried again on the
      // next call.
      g_soundsRegistered = true;
      cls->typeCode = kSoundTypeCode;
      cls->init = nothing;
      cls->free = nothing;
      cls->dormant = nothing;
      cls->activate = soundActivate;
      ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
    }
  }
  SE_addCommands("sound.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
}

// Drops the mark alone: the next registration looks the class up by name first and fills in its
// callbacks again.
void HELPER_clearSounds() { g_soundsRegistered = false; }
