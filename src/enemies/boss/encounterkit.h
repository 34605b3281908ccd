// What the boss families' encounter scripting shares: the messages a set-up
// declares with their script formats, the handler tables a set-up adds and
// its close removes, the events it loads, the game camera placed behind the
// player or by its axes, and the script-library and scripted-event glue.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/core/script.h"
#include "script/se/command.h"
#include "shell/core/maths.h"
#include "shell/msg/msg.h"

struct EntityRec;
struct FightDamageRecord;
struct HX_CAMERA;


// Declares a message of the signature unless it exists, and gives it its
// script format.
void BOSS_declareScriptMessage(const char* name, MsgSignature signature, const char* format);
// The arena lights' messages: the lit entity, a float, the light entity.
#define BOSS_LIGHT_SIGNATURE MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_FLOAT, MSG_PARAM_POINTER, 0)

// One handler of a set-up.
struct BossHandlerRow {
  MsgHandlerFn fn;
  const char* message;
  uint32_t flags;
};
// Adds (or removes) every handler of the rows.
void BOSS_setHandlers(const BossHandlerRow* rows, size_t count, bool add);
template <size_t N>
void BOSS_setHandlers(const BossHandlerRow (&rows)[N], bool add) {
  BOSS_setHandlers(rows, N, add);
}

// Loads (or unloads) every event of the paths.
void BOSS_loadEvents(const char* const* paths, size_t count, bool load);
template <size_t N>
void BOSS_loadEvents(const char* const (&paths)[N], bool load) {
  BOSS_loadEvents(paths, N, load);
}

// An entity argument of a message (none without arguments).
EntityRec* BOSS_msgEntity(MsgWord* args, int n);
// A message handler that hands the message's first entity to a function.
template <void (*Fn)(EntityRec*)>
int BOSS_onEntityMessage(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  Fn(BOSS_msgEntity(args, 0));
  return 0;
}
// An entity argument of a scripted event.
SeArg BOSS_seEntity(EntityRec* e);
// The fight hit of FMESS_DAMAGED (victim, hit record) and its attacker when
// that is an entity of the class kind; none otherwise.
EntityRec* BOSS_hitBy(MsgWord* args, int32_t attackerKind, EntityRec** victim, FightDamageRecord** hit);
// Takes a weapon's hit back: no damage, no reaction request.
void BOSS_cancelHit(EntityRec* boss);
// The class kind of an entity (-1 for none).
int32_t BOSS_classKind(const EntityRec* e);

// Behind the player: the game camera takes the player's matrix, its viewing
// axis the player's facing (minus its Y axis), its up axis the player's Z.
void BOSS_alignCameraWithPlayer(EntityRec* player);
// The camera's axes (right, up, viewing direction) and position.
void BOSS_placeCamera(HX_CAMERA* camera, const VEC3& x, const VEC3& y, const VEC3& z, const VEC3& at);
// From the eye toward the target with no roll (the right axis level);
// nothing when they coincide or the view is vertical.
void BOSS_placeCameraLookAt(HX_CAMERA* camera, const VEC3& eye, const VEC3& target);
// Straight down onto a point, up along the given axis.
void BOSS_placeCameraLookDown(HX_CAMERA* camera, const VEC3& up, const VEC3& at);

// A script-library entry that calls a function of no arguments.
template <void (*Fn)()>
int BOSS_luaCall(lua_State*) {
  Fn();
  return 0;
}
