/*
 * The level scripts drive the three Phobos encounters through the functions here. A set-up claims
 * the shared setupDone word, then installs messages, the note handler, cameras and events; its
 * matching close takes these back and releases the word, so one encounter is in force at a time.
 * Arena lights are opened and closed by separate calls, which do not look at setupDone but share
 * one arenaLights pointer. While a set-up is in force, animation notes reach the note handler,
 * which turns them into sound messages and feedback files.
 */
#include "enemies/phobos/phoboslib.h"

#include <cstring>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/arenalights.h"
#include "enemies/boss/boss.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/encounterkit.h"
#include "enemies/diemos/internal.h"
#include "enemies/phobos/encounters.h"
#include "enemies/phobos/phobos.h"
#include "game/hooks/hooks.h"
#include "script/core/script.h"
#include "shell/msg/msg.h"
#include "world/anim/animnotes.h"
#include "world/collision/volume.h"
#include "world/entity/entity.h"
#include "world/path/nodes.h"

namespace {

// Values of setupDone. kNone must stay 0, because the set-ups test the word for zero.
enum : int32_t { kNone = 0, kSetup1 = 1, kSetup2 = 2, kSetup3 = 3 };

// Each list goes to BOSS_loadEvents twice, with true at the set-up and false at the close, so both
// calls cover the same events.
const char* const kEvents1[] = {PHOBOS_EVENT_GREENHOUSE_HIT1, PHOBOS_EVENT_GREENHOUSE_HIT2};
const char* const kEvents2[] = {PHOBOS_EVENT_CAVERN_LIGHT_OFF, PHOBOS_EVENT_CAVERN_END};
const char* const kEvents3[] = {PHOBOS_EVENT_COLBOSS_HOR, PHOBOS_EVENT_CB_HOR, PHOBOS_EVENT_COLBOSS_END};
const char* const kPillars[] = {"pillar1", "pillar2", "pillar3"};

// The notes of the Phobos animations that play a cue of the "Phobos" bank;
// the table's other notes have no effect here.
struct NoteRow {
  // Matched whole and case-sensitively against the note's text.
  const char* note;
  const char* cue;
  // Null when the note plays a cue without feedback.
  const char* feedback;
};
// Notes may share a cue: "SummonStomp" plays "Walk" just as "walk" does, but runs no feedback
// file.
const NoteRow kNotes[] = {
    {"slamSfx2", "SlamPt2", nullptr},
    {"slamSfx3", "SlamPt3", nullptr},
    {"walk", "Walk", "$(GLOBAL)/Chars/Phobos/Feedback/Walk.fdb"},
    {"run", "Run", "$(GLOBAL)/Chars/Phobos/Feedback/Run.fdb"},
    {"idle", "Idle", nullptr},
    {"growl1", "Growl1", nullptr},
    {"growl2", "Growl2", nullptr},
    {"growl3", "Growl3", nullptr},
    {"teleport", "Teleport", nullptr},
    {"beamSfx", "Beam", nullptr},
    {"scream", "Scream", nullptr},
    {"SummonStomp", "Walk", nullptr},
    {"SummonGrowl", "Growl1", nullptr},
};

// The beam's colliders: the "PhobosBeam" group's list, none without it.
void* beamColliders() {
  void* group = g_gameHooks.fx.PART_findGroup("PhobosBeam");
  return group ? g_gameHooks.fx.PART_groupColliders(group) : nullptr;
}

// The pillars' hit shapes become colliders of the beam (or stop being
// them), so that the beam stops at a pillar.
void pillarColliders(bool add) {
  // Without the beam's particle group there is no list to change, and the call does nothing.
  void* colliders = beamColliders();
  if (!colliders) return;
  for (const char* name : kPillars) {
    EntityRec* pillar = ENTITY_findGlobal(name);
    CollShape* shape = pillar ? g_gameHooks.level.HELPER_breakableHitShape(pillar) : nullptr;
    // A pillar that is not found or has no hit shape is passed over; the remaining ones are still
    // handled.
    if (!shape) continue;
    if (add)
      g_gameHooks.fx.PART_addCollider(colliders, shape, 0.0f, 1.0f, 1.0f, 0.01f);
    else
      g_gameHooks.fx.PART_removeCollider(colliders, shape);
  }
}

// What the three set-ups share.
void commonSetup(int32_t setup) {
  // Does not test for a set-up in force: the callers must do that first, or the one in force would
  // be overwritten and its close refused.
  PHOBOS_globals()->setupDone = setup;
  BOSS_declareScriptMessage(PHOBOS_MSG_LIGHT, BOSS_LIGHT_SIGNATURE, "=efe");
  BOSS_declareScriptMessage(PHOBOS_MSG_DROLM_TEMP, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), "=e");
  ANM_addNoteHandler(PHOBOS_NOTE_PREFIX, PHOBOS_noteHandler);
  PHOBOS_addHandlers(setup);
  BOSS_alignCameraWithPlayer(DIEMOS_player());
  g_gameHooks.front.GCAM_addSpecialCamera(BOSS_ARENA_CAM, BOSS_arenaCamUpdate);
  BOSS_setArenaCentre(0.0f, 0.0f, 0.0f);
}

// What every close undoes; false when the set-up in force is not this one.
bool closeSetup(int32_t setup) {
  PhobosGlobals* g = PHOBOS_globals();
  // With set-up 2 in force, closing 1 compares 2 with 1 and returns false, so the caller must
  // leave its own extras alone too.
  if (g->setupDone != setup) return false;
  PHOBOS_removeHandlers(setup);
  MSG_undeclare(PHOBOS_MSG_LIGHT);
  MSG_undeclare(PHOBOS_MSG_DROLM_TEMP);
  ANM_removeNoteHandler(PHOBOS_NOTE_PREFIX);
  g_gameHooks.front.GCAM_removeSpecialCamera(BOSS_ARENA_CAM);
  // Lets the next set-up of any kind through again.
  g->setupDone = kNone;
  return true;
}

// The encounter's lights: a set in force is freed before another is made.
void lightsClose() {
  PhobosGlobals* g = PHOBOS_globals();
  BOSS_lightsFree(g->arenaLights);
  // Cleared so that a repeated close or a later init does not free the same set twice.
  g->arenaLights = nullptr;
}

}  // namespace

void PHOBOS_phobos1Setup() {
  if (PHOBOS_globals()->setupDone) return;
  commonSetup(kSetup1);
  BOSS_setArenaCamParams(1.45f, 12.0f, 29.5f, 23, -6, 45, 0.0f, 1.75f, -8.5f);
  BOSS_loadEvents(kEvents1, true);
}

void PHOBOS_phobos1Close() {
  if (!closeSetup(kSetup1)) return;
  BOSS_loadEvents(kEvents1, false);
}

void PHOBOS_phobos2Setup() {
  // The pillars join the beam's colliders with the set-up itself, so that a
  // second call adds none twice and the close takes back what it added.
  if (PHOBOS_globals()->setupDone) return;
  pillarColliders(true);
  commonSetup(kSetup2);
  BOSS_setArenaCamParams(1.45f, 12.0f, 29.5f, 23, -6, 45, 0.0f, 1.75f, -9.0f);
  BOSS_loadEvents(kEvents2, true);
  g_gameHooks.front.GCAM_addSpecialCamera(PHOBOS_LIGHT_CAM, PHOBOS_lightCam);
}

void PHOBOS_phobos2Close() {
  if (!closeSetup(kSetup2)) return;
  // Done after closeSetup has accepted the close, so shapes are taken out only when this
  // encounter's set-up had put them in.
  pillarColliders(false);
  BOSS_loadEvents(kEvents2, false);
  g_gameHooks.front.GCAM_removeSpecialCamera(PHOBOS_LIGHT_CAM);
}

void PHOBOS_phobos3Setup() {
  PhobosGlobals* g = PHOBOS_globals();
  if (g->setupDone) return;
  commonSetup(kSetup3);
  BOSS_setArenaCamParams(0.5f, 25.0f, 31.0f, 50, 10, 45, 0.0f, 3.0f, -12.0f);
  BOSS_loadEvents(kEvents3, true);
  g_gameHooks.front.GCAM_addSpecialCamera(PHOBOS_SUMMON_CAM, PHOBOS_summonCam);
  // Until a boss is created after this, PHOBOS_phobos3Cam sends nothing.
  g->phobos3Created = 0;
}

void PHOBOS_phobos3Close() {
  if (!closeSetup(kSetup3)) return;
  BOSS_loadEvents(kEvents3, false);
  g_gameHooks.front.GCAM_removeSpecialCamera(PHOBOS_SUMMON_CAM);
}

void PHOBOS_phobos3Cam() {
  // Asks for the arena camera by name; commonSetup must have added it under that name.
  if (PHOBOS_globals()->phobos3Created) MSG_send(BOSS_CAMERA_MSG, "special", BOSS_ARENA_CAM);
}

void PHOBOS_phobos2LightsInit() {
  lightsClose();
  ArenaLightSet* set = BOSS_lightsCreate(3, 0);
  PHOBOS_globals()->arenaLights = set;
  PathNetwork* net = BOSS_network();
  // Without a path network the lights are still made and kept; just the closing of nodes is
  // skipped.
  if (!set || !net) return;
  // Phobos keeps clear of the beams whether lit or not.
  for (int32_t i = 0; i < set->count; ++i) {
    VEC3 centre, at;
    float radius;
    EntityRec* beam = ENEMY_refGet(&set->lights[i].beam);
    // A light whose beam entity is gone, or whose circle or position cannot be had, closes no
    // nodes.
    if (!beam || !BOSS_lightCircle(&set->lights[i], &centre, &radius) || !BOSS_position(beam, &at)) continue;
    CollVolume v;
    COLL_volumeInit(&v, COLL_SPHERE);
    v.pos = at;
    // Two units of margin around the light's circle: a radius of 3 closes the nodes within 5 of
    // the beam.
    v.dims.x = radius + 2.0f;
    PATH_disableNodesInVolume(net, &v);
  }
}

void PHOBOS_phobos3LightsInit() {
  lightsClose();
  // The single light has index 0, the one the stagger reaction puts out in the closing fight.
  PHOBOS_globals()->arenaLights = BOSS_followLightsCreate(1);
}

void PHOBOS_phobos2LightsClose() {
  ArenaLightSet* set = PHOBOS_globals()->arenaLights;
  // Fades come before the free, while the set still exists. The 3 matches the number created in
  // PHOBOS_phobos2LightsInit.
  for (int32_t i = 0; i < 3; ++i) BOSS_lightFade(set, i);
  lightsClose();
}

void PHOBOS_phobos3LightsClose() { lightsClose(); }

void PHOBOS_noteHandler(Animator*, int32_t, const char* text, void* owner) {
  // Notes stay silent until the player has been found, even though the handler is already
  // installed.
  if (!PHOBOS_globals()->playerFound || !text) return;
  for (const NoteRow& row : kNotes) {
    // The table's names carry no prefix, so the text has to arrive with "BOSS:" already removed.
    if (std::strcmp(row.note, text) != 0) continue;
    MSG_send(PHOBOS_PLAYENTITYSOUND, static_cast<EntityRec*>(owner), PHOBOS_BANK, row.cue);
    if (row.feedback) g_gameHooks.ui.FEEDBACK_runFile(row.feedback);
    return;
  }
}

void PHOBOS_registerScripting() {
  // Static, so the table outlives this call. The first column holds the names scripts use;
  // renaming one breaks the scripts that call it.
  static const ScriptLibEntry library[] = {
      {"phobos1Setup", BOSS_luaCall<PHOBOS_phobos1Setup>},
      {"phobos1Close", BOSS_luaCall<PHOBOS_phobos1Close>},
      {"phobos2Setup", BOSS_luaCall<PHOBOS_phobos2Setup>},
      {"phobos2Close", BOSS_luaCall<PHOBOS_phobos2Close>},
      {"phobos3Setup", BOSS_luaCall<PHOBOS_phobos3Setup>},
      {"phobos3Close", BOSS_luaCall<PHOBOS_phobos3Close>},
      {"phobos3Cam", BOSS_luaCall<PHOBOS_phobos3Cam>},
      {"phobos2LightsInit", BOSS_luaCall<PHOBOS_phobos2LightsInit>},
      {"phobos3LightsInit", BOSS_luaCall<PHOBOS_phobos3LightsInit>},
      {"phobos2LightsClose", BOSS_luaCall<PHOBOS_phobos2LightsClose>},
      {"phobos3LightsClose", BOSS_luaCall<PHOBOS_phobos3LightsClose>},
  };
  lua_State* L = SCRIPT_lock();
  // The count comes from the array, so a new row is registered without another change here.
  if (L) SCRIPT_registerLibrary(L, "PhobosLib", library, static_cast<int>(sizeof library / sizeof library[0]));
  // Runs even when no Lua state was returned; in that case the library is skipped but the commands
  // below are still handled.
  SCRIPT_unlock();
  PhobosGlobals* g = PHOBOS_globals();
  // The library is registered on every call, the commands once: the flag survives the creation of
  // a new Phobos.
  if (!g->commandsRegistered) {
    g->commandsRegistered = 1;
    PHOBOS_registerSECommands();
  }
}
