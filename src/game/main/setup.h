// Set-up services of the game: the entity functions handed to the cut-scene
// manager, the registration of the front end's screens, the feedback files,
// a language's string tables, fonts and cut-scene folder, the "SOUNDNOTE:"
// animation notes, models and animations for entities, and the heading of a
// ground direction.
#pragma once
#include <cstdint>

#include "game/hooks/ui.h"
#include "script/lua4/lua4.h"
#include "shell/core/maths.h"

struct EntityRec;
struct HX_MODEL;
struct HX_ANIM;
struct SoundBank;

enum { IV_LANGUAGE_TABLES = 20, IV_FEEDBACK_FILES = 25, IV_SOUNDNOTE_POOL = 255 };

// The six cut-scene manager callbacks.
void* IV_csmModel(EntityRec* entity);
Animator* IV_csmAnimPlayer(EntityRec* entity);
MTX* IV_csmMatrix(EntityRec* entity);
int IV_csmSwapModel(const char* entity, const char* model, const char* anim);
void* IV_csmEntityInfo(EntityRec* entity, int32_t* out);
void IV_csmAnimUpdate(EntityRec* entity, const CsmPlacement* placement);
// Hands the six to the cut-scene manager.
void IV_installCsmCallbacks();

// Every screen and overlay of the front end, in their order.
void IV_registerScreens();
// The feedback files under their ids.
void IV_loadFeedback();
// The string tables, fonts and cut-scene folder of a language.
void IV_setLanguage(int32_t language);
// The file name of string table `table` (0 to 19) of a language, as loaded.
void IV_languageTableName(int32_t language, int32_t table, char* out, int32_t size);

// The "SOUNDNOTE:" handler with its word pool.
void IV_animNoteInit();
void IV_animNoteShutdown();
void IV_soundNoteHandler(Animator* animator, int32_t bone, const char* text, void* owner);

// Models and animations for entities. A missing model file leaves the entity
// without a model.
void IV_entitySetModel(EntityRec* entity, const char* model, int32_t bindAnim, const char* anim);
void IV_entitySetModelEx(EntityRec* entity, const char* model, int32_t bindAnim, const char* anim, int32_t keep);
// Loads the model file into the database: 1, or 0 when it is missing
// (reported, and nothing loaded) or cannot be read.
int IV_loadModelFile(const char* model);
HX_MODEL* IV_loadModelInstance(const char* model, int32_t bind, const char* anim);
HX_ANIM* IV_modelBindAnim(const char* anim, HX_MODEL* instance, int32_t keep);
// Every particle group running on one of the model's matrices lets go of it.
void IV_releaseModelMatrices(HX_MODEL* model);
void IV_entityFreeModel(EntityRec* entity);
void IV_entitySetScale(EntityRec* entity, const VEC3* scale);
// The script method setModelScale (entity, x, y, z; each 1.0 when omitted).
int IV_luaSetModelScale(lua_State* L);

// The heading in [0, 2 pi) of a ground-plane direction; 0 for a zero one.
float IV_vectorYaw(const VEC3* v);
// The entity of a script global table (its field __entity), or none.
EntityRec* IV_entityFromLua(const char* table);
