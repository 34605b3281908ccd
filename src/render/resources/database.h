// The resource database: the renderer's front end for everything loaded once
// and shared. Resources of nine kinds are found by name (path-expanded,
// compared case-insensitively), carry a 16-bit reference count and stay
// loaded at zero references until a purge of their kind or a release at zero
// removes them. The database also keeps one entry per model file loaded,
// drives asynchronous model-file loads one step per frame with pause, resume
// and unload requests, holds the shader folders and keeps the registry of
// vertex-modifier kinds. Main thread only.
#pragma once
#include <cstdint>

#include "render/modifiers/modifier.h"

struct HX_MODEL;
struct HX_ANIM;
struct HX_OBJECT;
struct HX_LIGHT;
struct HX_MATERIAL;
struct HX_TEXTURE;
struct HX_VSHADER;
struct HX_HXD;
struct MfsArchive;
struct AsyncRequest;

enum {
  DB_KIND_MODEL = 0,
  DB_KIND_ANIM = 1,
  DB_KIND_OBJECT = 2,
  DB_KIND_LIGHT = 3,
  DB_KIND_MATERIAL = 4,
  DB_KIND_TEXTURE = 5,
  DB_KIND_MODIFIER = 6,
  DB_KIND_PSHADER = 7,
  DB_KIND_VSHADER = 8,
  DB_KIND_COUNT = 9,
};

enum {
  DB_NAME_SIZE = 256,       // names are cut to 255 characters
  DB_ANI_NAME_COUNT = 1024, // animation file names recorded
};

// What an asynchronous load's completion callback receives, by value.
struct HxdCompletion {
  int32_t loadId;
  int32_t stepCount;
  int32_t unused;
  int32_t complete;  // 1
  void* userData;
};
typedef void (*HxdCallback)(HxdCompletion record);

// One model file loaded or being loaded.
struct HXDInfo {
  int32_t loadId;     // asynchronous loads: 0, 1, 2, ... in start order
  int32_t stepCount;  // loader calls after the first (asynchronous loads)
  HxdCallback callback;
  void* userData;
  int32_t callbackDone;
  int32_t pauseRequest;
  int32_t resumeRequest;
  int32_t unloadRequest;
  char* name;  // the expanded file name without extension
  char path[256];
  HX_MODEL* model;
  uint32_t objectCount;
  uint32_t lightCount;
  int32_t createModel;
  int32_t async;
  int32_t step;  // the loader's next step
  int32_t complete;
  int32_t readQueue;
  AsyncRequest* readRequest;
  // The loader's working fields.
  char* textureNames;
  HX_TEXTURE** textures;
  uint32_t directoryCount;
  void* directory;
  HX_MATERIAL** materials;
  uint32_t materialsRead;
  uint32_t materialsInBatch;
  uint32_t materialDirIndex;
  uint32_t objectsRead;
  uint32_t objectsInBatch;
  uint32_t objectDirIndex;
  int32_t bonesRead;
  HXDInfo* next;
  HX_HXD* context;  // null once the load has finished
};

// The model-file loader the database drives: `load` runs the whole load of a
// synchronous entry or one step of an asynchronous one (answers 1, 0 when a
// load failed); `lock` and `unlock` suspend and resume the entry's reads;
// `unload` cancels an unfinished asynchronous load. Null slots do nothing;
// a record without `load` (or none) stands for the model-file loader
// (HX_hxdLoad and its companions).
struct HxdLoader {
  int (*load)(HXDInfo* entry);
  void (*lock)(HXDInfo* entry);
  void (*unlock)(HXDInfo* entry);
  void (*unload)(HXDInfo* entry);
};
void DB_setHxdLoader(const HxdLoader* loader);

// Start and end.
void DB_init();
void DB_shutdown();
void DB_setShaderPaths(const char* archivePath, const char* vertexShaderFolder, const char* pixelShaderFolder);
const char* DB_getVertexShaderFolder();
const char* DB_getPixelShaderFolder();

// Model files.
int DB_loadHxd(const char* name, int createModel);
int DB_loadHxdAsync(const char* name, int createModel, int32_t* id, HxdCallback callback, void* userData);
void DB_hxdAsyncPause(int32_t id);
void DB_hxdAsyncResume(int32_t id);
void DB_hxdAsyncUnload(int32_t id);
void DB_hxdAsyncPump();
uint32_t DB_getHxdLightCount(const char* name);
// The file entry of that name, or null.
HXDInfo* DB_findHxd(const char* name);

// Models.
void DB_addModel(HX_MODEL* model);
HX_MODEL* DB_getModel(const char* name);
HX_MODEL* DB_findModel(const char* name);
HX_MODEL* DB_getModelEx(const char* name, int addReference);
HX_MODEL* DB_instanceModel(const char* name);
void DB_releaseModel(HX_MODEL* model);
void DB_purgeModels();

// Objects.
void DB_addObject(HX_OBJECT* object);
HX_OBJECT* DB_getNamedObject(const char* fileName, const char* objectName);
HX_OBJECT* DB_getObject(const char* fileName, uintptr_t key);
void DB_releaseObject(HX_OBJECT* object);

// Lights.
void DB_addLight(HX_LIGHT* light);
HX_LIGHT* DB_getLight(const char* fileName, int32_t index);
HX_LIGHT* DB_findLight(const char* fileName, const char* lightName);
void DB_releaseLight(HX_LIGHT* light);

// Materials and textures.
void DB_addMaterial(HX_MATERIAL* material);
HX_MATERIAL* DB_getMaterial(const char* fileName, const char* materialName);
void DB_releaseMaterial(HX_MATERIAL* material);
void DB_purgeMaterials();

// Animations.
void DB_addAnim(HX_ANIM* anim);
int DB_loadAni(const char* name, uint32_t nodeFlags, float rate);
int DB_loadAniEx(const char* name, uint32_t nodeFlags, float rate, int keep);
// DB_loadAniEx for a clip the caller expects to be there: when its file is
// missing, one line names it (`<what> "<name>.ANI" not loaded: ...`); a
// damaged file is said by the animation loader.
int DB_loadNeededAni(const char* what, const char* name, uint32_t nodeFlags, float rate, int keep);
HX_ANIM* DB_instanceAni(const char* name, uint32_t nodeFlags);
HX_ANIM* DB_getAni(const char* name);
HX_ANIM* DB_findAni(const char* name);
void DB_releaseAni(HX_ANIM* anim);
void DB_purgeAnims();
// The recorded animation file names, in load order.
int32_t DB_getAniNameCount();
const char* DB_getAniName(int32_t index);

// Whole database.
void DB_purgeAll();
void DB_walkLists();
int DB_getAllocateNew();
void DB_setAllocateNew(int mode);
// The head of a kind's list, for the modules that manage their kind's list
// themselves (textures, shaders).
void** DB_getList(int kind);

// Vertex-modifier kinds.
// The creators hx_modifiersRegister runs, in order.
void hx_setModifierCreators(const HxModifierCreator* creators, int32_t count);
// Puts a kind's record at the head of the list.
void DB_addModifier(HX_MODIFIER* modifier);
void hx_modifiersRegister();
void hx_modifiersFree();
HX_MODIFIER* HX_modifierFind(const char* name);
