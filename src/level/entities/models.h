// Model entities: "StaticModelClass" (a placed model; without a modelFile
// the shared test door), "AnimModelClass" (a model that plays its animation
// every frame, posed only while visible and moving) and
// "CollidableModelClass" (an animated model in entity collision), with the
// script library "AnimModelClass".
#pragma once
#include <cstdint>

struct EntityRec;
struct EntityClassDef;
struct HX_CAMERA;
struct HX_MODEL;
struct HX_ANIM;

#define GAMENT_TEST_DOOR "$(GLOBAL)/objects/test_door"

void MODELS_registerStatic();
void MODELS_registerAnimated();
void MODELS_shutdownStatic();
void MODELS_clear();

// The callbacks other kinds reuse.
void GAMENT_staticModelInit(EntityRec* entity);
void GAMENT_animModelInit(EntityRec* entity);
void GAMENT_animModelActivate(EntityRec* entity);
void GAMENT_animModelDormant(EntityRec* entity);
void GAMENT_animModelUpdate(EntityRec* entity);
// Makes the animation the entity's only one; 1 done, 0 when it cannot be
// loaded (nothing changes then).
int GAMENT_setAnim(EntityRec* entity, const char* anim, uint32_t flags);
// Gives back every reference of the animation and then its cached file,
// unless something else still holds that.
void MODELS_releaseAnimFully(HX_ANIM* anim);
// Gives back the one reference the caller took (DB_getAni), and the cached
// file once nothing holds the animation. References of playing instances
// stay theirs: the master outlives them.
void MODELS_releaseAnimHeld(HX_ANIM* anim);
// Gives back every reference of the master model (it stays listed at none).
void MODELS_releaseModelFully(HX_MODEL* master);
// The shared default model (null before registration or when it is missing).
HX_MODEL* MODELS_testDoor();

// 1 when the model or animation file "<name>.<extension>" is there.
int MODELS_fileExists(const char* name, const char* extension);

// The renderer camera of the current camera, null without one.
HX_CAMERA* MODELS_currentCamera();

void GAMENT_addGameEntityMethods(EntityClassDef* cls);
