/*
 * Connects entities, models, animations, sounds and the front end, mostly by calling through
 * g_gameHooks, so those slots must be filled before the calls here run. A model name goes through
 * the file check into the database, comes back as an instance, gets an animator bound and lands in
 * the entity's GameEntityExt, from where the cut-scene callbacks, the sound notes and the scaling
 * read it. Language rows drive the string tables, the font and the CUTSCENES variable together.
 * Sound notes share one small word pool in IV_globals, which lives from IV_animNoteInit to
 * IV_animNoteShutdown.
 */
#include "game/main/setup.h"

#include <cmath>
#include <cstring>

#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "render/resources/anim.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/core/str.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "shell/sound/sound.h"
#include "shell/sys/appinfo.h"
#include "world/anim/animcache.h"
#include "world/anim/animfile.h"
#include "world/anim/animnode.h"
#include "world/anim/animnotes.h"
#include "world/anim/animator.h"
#include "world/clock/gameclock.h"
#include "world/collision/pool.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const float kTwoPi = 6.28318530717958647692f;
// Compared with the typeCode of an entity's class; only this kind is asked for a sound bank of its
// own.
const int32_t kEnemyKind = 2;
const int32_t kGameContextBit = 0;

// The ids are written out because they do not follow the row order: 24 and 25 stand before 22 and
// 23. The array length is fixed by IV_FEEDBACK_FILES, so a new row needs that constant raised too.
const struct {
  int32_t id;
  const char* file;
} kFeedbackFiles[IV_FEEDBACK_FILES] = {
    {1, "$(GLOBAL)/Feedback/rumble1.fdb"},
    {2, "$(GLOBAL)/Feedback/fadetoblack.fdb"},
    {3, "$(GLOBAL)/Feedback/fadefromblack.fdb"},
    {4, "$(GLOBAL)/Feedback/fadetowhite.fdb"},
    {5, "$(GLOBAL)/Feedback/fadefromwhite.fdb"},
    {6, "$(GLOBAL)/Feedback/shakehard.fdb"},
    {7, "$(GLOBAL)/Feedback/shakehardtwist.fdb"},
    {8, "$(GLOBAL)/Feedback/shakesmall.fdb"},
    {9, "$(GLOBAL)/Feedback/shakesmall2.fdb"},
    {10, "$(GLOBAL)/Feedback/frameBarOn.fdb"},
    {11, "$(GLOBAL)/Feedback/frameBarOff.fdb"},
    {12, "$(GLOBAL)/Feedback/frameBarOnNow.fdb"},
    {13, "$(GLOBAL)/Feedback/frameBarOffNow.fdb"},
    {14, "$(GLOBAL)/Feedback/fadeToBlackSlow.fdb"},
    {15, "$(GLOBAL)/Feedback/fadeFromBlackSlow.fdb"},
    {16, "$(GLOBAL)/Feedback/clearFade.fdb"},
    {17, "$(GLOBAL)/Feedback/killingmove_start.fdb"},
    {18, "$(GLOBAL)/Feedback/killingmove_end.fdb"},
    {19, "$(GLOBAL)/Feedback/killingmove_returnSegment.fdb"},
    {20, "$(GLOBAL)/Feedback/killingmove_leaveSegment.fdb"},
    {21, "$(GLOBAL)/Feedback/shakeNRumble.fdb"},
    {24, "$(GLOBAL)/Feedback/hercBoom.fdb"},
    {25, "$(GLOBAL)/Feedback/plutoDrain.fdb"},
    {22, "$(GLOBAL)/Feedback/fadetoclear.fdb"},
    {23, "$(GLOBAL)/Feedback/fadetoclearslow.fdb"},
};

// The position is the table number that IV_languageTableName takes, so inserting a name shifts the
// ones after it and the lower-case range below must move with them.
const char* const kLanguageTables[IV_LANGUAGE_TABLES] = {
    "GLOBAL", "DEBUG", "INTROMENU", "CONTROL", "TITLES", "CHALLENGE", "Big", "LEVELTITLES", "defaults", "gatetitles",
    "smalltitles", "ENEMY", "ITEMS", "MISC", "MEMCARD", "Buttons", "XBOX", "OPTIONS", "FIGHTGAUGE", "PC",
};
// English spells its suffix in lower case for the tables "defaults" (8) to
// "FIGHTGAUGE" (18).
const int32_t kLowerEnglishFirst = 8, kLowerEnglishLast = 18;

struct LanguageRow {
  int32_t language;
  const char* suffix;
  const char* fonts;
  const char* cutscenes;
};
// A language without a row here, such as 6 or 8, falls back to kEnglish. Rows 5, 7 and 12 have
// their own fonts and suffix but share the English cut-scene folder.
const LanguageRow kLanguages[] = {
    {1, "French", "$(GLOBAL)/fonts/French", "$(GLOBAL)/cutscenesFre"},
    {2, "German", "$(GLOBAL)/fonts/German", "$(GLOBAL)/cutscenesGer"},
    {3, "Italian", "$(GLOBAL)/fonts/Italian", "$(GLOBAL)/cutscenesIta"},
    {4, "Spanish", "$(GLOBAL)/fonts/Spanish", "$(GLOBAL)/cutscenesSpa"},
    {5, "USA", "$(GLOBAL)/fonts/USA", "$(GLOBAL)/cutscenesEng"},
    {7, "korean", "$(GLOBAL)/fonts/korean", "$(GLOBAL)/cutscenesEng"},
    {12, "Debug", "$(GLOBAL)/fonts/debug", "$(GLOBAL)/cutscenesEng"},
};
const LanguageRow kEnglish = {0, "English", "$(GLOBAL)/fonts/english", "$(GLOBAL)/cutscenesEng"};

// Answers a reference into the static rows, never a copy, because IV_languageTableName recognises
// the English row by its address.
const LanguageRow& languageRow(int32_t language) {
  for (const LanguageRow& row : kLanguages)
    if (row.language == language) return row;
  return kEnglish;
}

HX_MODEL* modelOf(EntityRec* entity) { return entity ? GAME_ext(entity)->model : nullptr; }

// 0 stands for no entity or an entity without a class, so callers can compare the kind without
// checking for null first.
int32_t kindOf(const EntityRec* entity) { return entity && entity->cls ? entity->cls->typeCode : 0; }

// The entity goes on without a model when its file is missing; the debug
// output says so.
bool modelFileExists(const char* model) {
  char path[FILE_PATH_SIZE];
  // Model names carry no extension; "foo" is looked up as "foo.hxd".
  STR_printfN(path, sizeof path, "%s.hxd", model);
  if (FILE_exists(path)) return true;
  FILE_reportNotLoaded("model", path, "the file is missing");
  return false;
}

// Takes the next word (up to a blank or the end) from *text into the pool;
// null for an empty word, one of 255 characters or more, or a full pool.
char* takeWord(const char** text) {
  // The caller's pointer moves past the word even when the word is then refused, so a second call
  // goes on with the next one.
  const char* p = *text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  while (*p && *p != ' ' && *p != '\t') ++p;
  *text = p;
  size_t length = static_cast<size_t>(p - start);
  if (length == 0 || length >= IV_SOUNDNOTE_POOL || !IV_globals.soundNotePool) return nullptr;
  // One unit more than the length holds the terminator: a word of 254 characters takes 255, the
  // size the whole pool was created with.
  char* word = static_cast<char*>(POOL_allocRun(IV_globals.soundNotePool, static_cast<uint32_t>(length + 1)));
  if (!word) return nullptr;
  std::memcpy(word, start, length);
  word[length] = 0;
  return word;
}

// The run's size is worked out again from the string length, so a word must not be shortened or
// lengthened between takeWord and this call.
void giveBack(char* word) {
  if (word) POOL_freeRun(IV_globals.soundNotePool, word, static_cast<uint32_t>(std::strlen(word) + 1));
}

}  // namespace

// --- Cut-scene manager ------------------------------------------------------

void* IV_csmModel(EntityRec* entity) { return modelOf(entity); }

Animator* IV_csmAnimPlayer(EntityRec* entity) {
  HX_MODEL* model = modelOf(entity);
  return model ? model->animator : nullptr;
}

// The result points into the model's root link and is no copy, so it must not be kept once the
// model is released.
MTX* IV_csmMatrix(EntityRec* entity) {
  HX_MODEL* model = modelOf(entity);
  return model ? &MODEL_getRootLink(model)->world : nullptr;
}

// The entity is given by its global name; when none is found the answer is 0 and the hook is not
// called.
int IV_csmSwapModel(const char* entity, const char* model, const char* anim) {
  EntityRec* e = ENTITY_findGlobal(entity);
  return e ? g_gameHooks.level.GAMENT_swapModel(e, model, anim) : 0;
}

// The three numbers in out are zeroed only for entities that are not enemies; for an enemy they
// stay as the caller left them.
void* IV_csmEntityInfo(EntityRec* entity, int32_t* out) {
  if (kindOf(entity) == kEnemyKind) return g_gameHooks.enemies.ENEMY_getSoundBank(entity);
  if (out) out[0] = out[1] = out[2] = 0;
  return nullptr;
}

// Puts the entity where its animation's root control says, optionally moved into a placement's
// space, then brings the heading, the bones, the matrices and the collision volumes into line with
// it. Without a usable root control the root link and the heading keep their values, but the
// animation is still applied.
void IV_csmAnimUpdate(EntityRec* entity, const CsmPlacement* placement) {
  ANM_setFrameTime(g_clockTiming.step);
  HX_MODEL* model = modelOf(entity);
  if (!model) return;
  Animator* animator = model->animator;
  if (animator && animator->controlCount > 0 && animator->controls[0].bone >= 0) {
    const AnimBoneControl& root = animator->controls[0];
    MTX& link = MODEL_getRootLink(model)->local;
    if (!placement || placement->relative == 0) {
      ANM_composeMatrix(&link, &root.position, &root.rotation, &root.scale);
    } else {
      // The placement's own offset, turn and size are taken out first, leaving the root relative
      // to the origin: a root at x 12 with an origin at x 10 gives 2. The placement's matrix then
      // carries that result to its final place.
      VEC3 position = {root.position.x - placement->origin.x, root.position.y - placement->origin.y,
                       root.position.z - placement->origin.z};
      QUAT rotation = root.rotation;
      QUAT inverse = placement->rotation;
      QUAT_conjugate(&inverse);
      QUAT_mul(&rotation, &inverse);
      // A zero component would divide by zero, so it leaves the root's scale alone: 3 over 2 gives
      // 1.5, 3 over 0 stays 3.
      const VEC3& s = placement->scale;
      VEC3 scale = {s.x != 0.0f ? root.scale.x / s.x : root.scale.x, s.y != 0.0f ? root.scale.y / s.y : root.scale.y,
                    s.z != 0.0f ? root.scale.z / s.z : root.scale.z};
      MTX own;
      ANM_composeMatrix(&own, &position, &rotation, &scale);
      MTX_multiply(&own, &placement->matrix, &link);
    }
    // The heading looks along the image of (0, -1, 0).
    const VEC3 ahead = {0.0f, -1.0f, 0.0f};
    VEC3 forward;
    MTX_transformVector(&ahead, &link, &forward);
    GameEntityExt* ext = GAME_ext(entity);
    // Both headings get the same value, so no difference is left between them to turn through. An
    // unrotated link gives (0, -1, 0) and so heading 0.
    ext->facing = ext->targetFacing = IV_vectorYaw(&forward);
  }
  // The order matters: the root's local matrix is written above, the link update works from it,
  // and the volumes come last so that they follow the new matrices.
  MODEL_applyAnimation(model);
  HX_mtxLinkUpdate(MODEL_getRootLink(model));
  ECOLL_updateVolumes(entity);
}

void IV_installCsmCallbacks() {
  const GameUiHooks& ui = g_gameHooks.ui;
  ui.CSM_setModelFunc(IV_csmModel);
  ui.CSM_setAnimPlayerFunc(IV_csmAnimPlayer);
  ui.CSM_setAnimUpdateFunc(IV_csmAnimUpdate);
  ui.CSM_setMatrixFunc(IV_csmMatrix);
  ui.CSM_setSwapModelFunc(IV_csmSwapModel);
  ui.CSM_setEntityInfoFunc(IV_csmEntityInfo);
}

// --- Screens, feedback, language ----------------------------------------------

void IV_registerScreens() {
  void (*registerScreen)(int32_t) = g_gameHooks.front.SCREEN_register;
  registerScreen(GAME_SCREEN_BOOT_OVERLAYS);
  registerScreen(GAME_SCREEN_CREDITS);
  // Country 2 registers the German options screen in place of the usual one, never both.
  registerScreen(SYS_getCountry() == 2 ? GAME_SCREEN_OPTIONS_GERMAN : GAME_SCREEN_OPTIONS);
  // Runs over the enumeration with both ends included, so a screen added between the two values is
  // registered as well.
  for (int32_t screen = GAME_SCREEN_OVERLAY; screen <= GAME_SCREEN_DOLBY; ++screen) registerScreen(screen);
}

void IV_loadFeedback() {
  for (const auto& f : kFeedbackFiles) g_gameHooks.ui.FEEDBACK_register(f.file, f.id);
}

// The table number is used as an index without a check, so callers keep it from 0 to 19. Language
// 0 gives "$(TEXT)/GLOBAL_English.tdb" for table 0 but "$(TEXT)/defaults_english.tdb" for table 8.
void IV_languageTableName(int32_t language, int32_t table, char* out, int32_t size) {
  const LanguageRow& row = languageRow(language);
  const char* suffix = row.suffix;
  if (&row == &kEnglish && table >= kLowerEnglishFirst && table <= kLowerEnglishLast) suffix = "english";
  STR_printfN(out, size, "$(TEXT)/%s_%s.tdb", kLanguageTables[table], suffix);
}

// Everything of the old language goes before the new one is loaded, as both use font slot 0 and
// the same variable. An unknown language loads the English set.
void IV_setLanguage(int32_t language) {
  const GameUiHooks& ui = g_gameHooks.ui;
  const LanguageRow& row = languageRow(language);
  ui.LANG_unloadAll();
  ENV_remove("CUTSCENES");
  if (ui.FONT_find(0)) ui.FONT_unload(0);
  for (int32_t t = 0; t < IV_LANGUAGE_TABLES; ++t) {
    char name[FILE_PATH_SIZE];
    IV_languageTableName(language, t, name, sizeof name);
    // Only the first table, "GLOBAL", is loaded with the flag set.
    ui.LANG_loadDatabase(name, t == 0 ? 1 : 0);
  }
  ui.FONT_load(row.fonts, 0, 0);
  ENV_set("CUTSCENES", row.cutscenes);
  // The font is looked up again after loading, since the one found earlier has been unloaded.
  ui.TEXT_setFont(ui.FONT_find(0));
}

// --- Sound notes ------------------------------------------------------------

void IV_animNoteInit() {
  // The pool is created before the handler is added, so a note never arrives without it; the
  // shut-down goes the other way round.
  IV_globals.soundNotePool = POOL_create(1, IV_SOUNDNOTE_POOL);
  ANM_addNoteHandler("SOUNDNOTE:", IV_soundNoteHandler);
}

void IV_animNoteShutdown() {
  ANM_removeNoteHandler("SOUNDNOTE:");
  if (IV_globals.soundNotePool) POOL_destroy(IV_globals.soundNotePool);
  // With the pointer null, takeWord refuses every word instead of using a destroyed pool.
  IV_globals.soundNotePool = nullptr;
}

// Reads two words, a bank and a sound: "Entity roar" plays "roar" from the owner's own bank, any
// other first word names a bank to find. A missing word, bank or cue plays nothing.
void IV_soundNoteHandler(Animator*, int32_t, const char* text, void* owner) {
  if (!text) return;
  char* bankName = takeWord(&text);
  char* soundName = bankName ? takeWord(&text) : nullptr;
  if (bankName && soundName) {
    EntityRec* entity = static_cast<EntityRec*>(owner);
    SoundBank* bank = nullptr;
    if (std::strcmp(bankName, "Entity") == 0) {
      // The owner's own bank: only enemies have one.
      if (kindOf(entity) == kEnemyKind) bank = g_gameHooks.enemies.ENEMY_getSoundBank(entity);
    } else {
      bank = SOUND_findBank(bankName);
    }
    int32_t cue = bank ? SOUND_findCue(bank, soundName) : -1;
    if (cue >= 0) {
      // With an owner the sound plays at its model's root, the fourth row of the world matrix; an
      // owner without a model stays silent, and only a note without an owner plays in 2D.
      HX_MODEL* model = modelOf(entity);
      if (entity && model) {
        const float* position = &MODEL_getRootLink(model)->world.m[3][0];
        SOUND_play3D(bank, cue, position, 0);
      } else if (!entity) {
        SOUND_play2D(bank, cue);
      }
    }
  }
  // Reached whether or not a sound played, so both words always return to the small pool; null is
  // accepted.
  giveBack(soundName);
  giveBack(bankName);
}

// --- Models -------------------------------------------------------------------

HX_ANIM* IV_modelBindAnim(const char* anim, HX_MODEL* instance, int32_t keep) {
  if (!anim || !instance) return nullptr;
  DB_loadAniEx(anim, 0, 30.0f, keep);
  HX_ANIM* a = DB_instanceAni(anim, 0);
  // The load above is not checked by itself; an animation that could not be loaded shows here as a
  // null instance.
  if (!a) return nullptr;
  MODEL_bindAnimator(instance, a, 0, nullptr);
  // The one node without a parent becomes the root bone; with none or
  // several, the animator keeps no root bone.
  const AnimHeader* header = a->node ? a->node->header : nullptr;
  if (header && header->parents && instance->animator) {
    // Parents {-1, 0, 0} give one root, bone 0; {-1, 0, -1} give two, and no root bone is set.
    int32_t roots = 0, root = -1;
    for (int32_t i = 0; i < header->boneCount; ++i) {
      if (header->parents[i] == -1) {
        ++roots;
        root = i;
      }
    }
    if (roots == 1 && header->names) ANM_setRootBone(instance->animator, header->names[root]);
  }
  return a;
}

// The file check comes before the load, so a missing file is reported and never reaches the
// database.
int IV_loadModelFile(const char* model) { return model && modelFileExists(model) && DB_loadHxd(model, 1) ? 1 : 0; }

HX_MODEL* IV_loadModelInstance(const char* model, int32_t bind, const char* anim) {
  if (!IV_loadModelFile(model)) return nullptr;
  HX_MODEL* instance = DB_instanceModel(model);
  // Without an animation name the model's own name is used for the animation too.
  if (instance && bind) IV_modelBindAnim(anim ? anim : model, instance, 0);
  return instance;
}

void IV_entitySetModelEx(EntityRec* entity, const char* model, int32_t bindAnim, const char* anim, int32_t keep) {
  if (!entity) return;
  HX_MODEL* instance = nullptr;
  if (IV_loadModelFile(model)) {
    instance = DB_instanceModel(model);
    if (instance && bindAnim) IV_modelBindAnim(anim ? anim : model, instance, keep);
  }
  GameEntityExt* ext = GAME_ext(entity);
  // The field is overwritten without a release, so an earlier model has to go through
  // IV_entityFreeModel first. A failed load stores null, and the context and show calls still
  // follow.
  ext->model = instance;
  g_gameHooks.front.UTIL_entityAddContext(entity, kGameContextBit);
  if (!ext->hidden) g_gameHooks.front.UTIL_entityShow(entity, 1);
}

void IV_entitySetModel(EntityRec* entity, const char* model, int32_t bindAnim, const char* anim) {
  IV_entitySetModelEx(entity, model, bindAnim, anim, 0);
}

void IV_releaseModelMatrices(HX_MODEL* model) {
  if (!model) return;
  auto release = g_gameHooks.fx.PART_removeRefMatrix;
  release(&MODEL_getRootLink(model)->world);
  // Every numbered link: the objects' own, the bones', the extra ones.
  const uint32_t links = model->objectCount + model->boneCount + model->extraLinkCount;
  for (uint32_t i = 0; i < links; ++i)
    if (HX_MTXLINK* link = MODEL_getLink(model, i)) release(&link->world);
}

void IV_entityFreeModel(EntityRec* entity) {
  if (!entity) return;
  // Hiding comes first, while the model is still there; a dormant entity is not hidden again.
  if (!(entity->flags & ENTITY_DORMANT)) g_gameHooks.front.UTIL_entityShow(entity, 0);
  GameEntityExt* ext = GAME_ext(entity);
  // Effects started on the model's matrices (a hit's blood on a bone) let go
  // of them before the model goes.
  IV_releaseModelMatrices(ext->model);
  if (ext->model) DB_releaseModel(ext->model);
  // Cleared so that a second call finds no model and releases nothing twice.
  ext->model = nullptr;
}

void IV_entitySetScale(EntityRec* entity, const VEC3* scale) {
  HX_MODEL* model = modelOf(entity);
  if (!model || !model->animator || !scale) return;
  MTX m;
  MTX_scaling(scale->x, scale->y, scale->z, &m);
  // The animator takes the scale in two forms, matrix and vector, and both must be set from the
  // same values.
  ANM_setScaleMatrix(model->animator, &m);
  ANM_setScale(model->animator, scale);
}

int IV_luaSetModelScale(lua_State* L) {
  EntityRec* entity = nullptr;
  float x = 1.0f, y = 1.0f, z = 1.0f;
  // The starting values of 1.0 stay for arguments left out; without an entity the scaling below
  // does nothing.
  SCRIPT_getArgs(L, "Efff", &entity, &x, &y, &z);
  const VEC3 scale = {x, y, z};
  IV_entitySetScale(entity, &scale);
  return 0;
}

// --- Small helpers --------------------------------------------------------------

float IV_vectorYaw(const VEC3* v) {
  // Only x and y count; z is ignored. Lengths up to about 0.001 are treated as zero, which also
  // keeps the division below from failing.
  const float lengthSq = v->x * v->x + v->y * v->y;
  if (lengthSq <= 1e-6f) return 0.0f;
  float c = -v->y / std::sqrt(lengthSq);
  // Rounding can push the quotient just past 1, where acos would give no number.
  c = c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
  const float a = std::acos(c);
  // acos covers only half a turn, so the sign of x picks the side: (-1, 0) gives pi/2, (1, 0)
  // gives 2 pi - pi/2 = 3 pi/2.
  return v->x <= 0.0f ? a : kTwoPi - a;
}

EntityRec* IV_entityFromLua(const char* table) {
  lua_State* L = SCRIPT_lock();
  EntityRec* entity = nullptr;
  if (L && table) {
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) entity = entity_fromValue(L, -1);
    // Taken off whatever type the global had, so the script stack is left as it was found.
    lua_pop(L, 1);
  }
  // Runs on every path, with or without a state or a name, to pair with the lock above.
  SCRIPT_unlock();
  return entity;
}
