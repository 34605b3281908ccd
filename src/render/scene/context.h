// Render contexts: named scenes with their own cameras, lights, processors
// and drawable objects, drawn each frame by six callbacks that the context's
// type supplies. Modules work on a current context, selected by id or name.
//
// Each frame a context builds a three-level tree of elements (one per camera,
// under it one per visible object instance, under those one per draw item)
// from one pool of 8192 elements shared by every context; the finish
// callback returns them in the same frame. Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/set.h"

struct HX_CAMERA;
struct HX_LIGHT;
struct HX_MODEL;
struct HX_OBJECT;
struct HX_CONTEXT;

enum { HX_CONTEXT_ELEMENTS = 8192 };

struct HX_CONTEXT_ELEMENT {
  HX_CONTEXT_ELEMENT* next;  // in the pool's free or used list
  HX_CONTEXT_ELEMENT* prev;
  void* item;  // a camera, an object instance or a draw item, by level
  HX_CONTEXT_ELEMENT* child;
  HX_CONTEXT_ELEMENT* sibling;
  uintptr_t spare;
};

// A visibility step run once per camera and frame.
struct HX_PROCESSOR {
  uint32_t byteCount;
  void* data;
  int32_t passKind;  // 0 "Octree", 1 "TFC"
  int32_t loaded, enabled;
  int32_t maskUpdate;  // 1: record in objects and draw items what the camera sees
  uint32_t passFlags;
  void (*load)(HX_PROCESSOR* processor, HX_CONTEXT* context, void* data, int32_t zero);
  void (*camera)(HX_PROCESSOR* processor, HX_CONTEXT* context, HX_CONTEXT_ELEMENT* cameraElement);
  void (*free)(HX_PROCESSOR* processor);
};

typedef int32_t (*HxContextCreateFn)(HX_CONTEXT* context);
typedef void (*HxContextFn)(HX_CONTEXT* context);
typedef void* (*HxContextCommandFn)(HX_CONTEXT* context, int32_t kind, void* data);

struct HX_CONTEXT {
  int32_t id;
  const char* name;  // the caller's text, not copied
  int32_t created;
  int32_t active;
  HX_CONTEXT* next;
  void* typeData;
  PointerSet lights, processors, cameras, objects;
  HX_CONTEXT_ELEMENT* frameList;  // this frame's camera elements
  HxContextCreateFn create;
  HxContextFn gather;
  HxContextFn render;
  HxContextFn finish;
  HxContextFn destroy;
  HxContextCommandFn command;
};

void HX_contextInit();
void HX_contextShutdown();

// Answers the new context's id; the context is not made current.
int32_t HX_contextCreate(const char* name);
int32_t HX_contextSelect(int32_t id);
// Names compared without regard to case.
int32_t HX_contextSelectByName(const char* name);
int32_t HX_contextGetCurrentId();
HX_CONTEXT* HX_contextGetCurrent();
void HX_contextDestroy();

void HX_contextSetCreateFn(HxContextCreateFn fn);
void HX_contextSetGatherFn(HxContextFn fn);
void HX_contextSetRenderFn(HxContextFn fn);
void HX_contextSetFinishFn(HxContextFn fn);
void HX_contextSetDestroyFn(HxContextFn fn);
void HX_contextSetCommandFn(HxContextCommandFn fn);

void HX_contextAddProcessor(HX_PROCESSOR* processor);
void HX_contextAddCamera(HX_CAMERA* camera);
void HX_contextRemoveCamera(HX_CAMERA* camera);
void HX_contextAddLight(HX_LIGHT* light);
void HX_contextRemoveLight(HX_LIGHT* light);
void HX_contextRemoveObject(HX_OBJECT* object);
// Each object instance of the model, in index order.
void HX_contextAddModel(HX_MODEL* model);
void HX_contextRemoveModel(HX_MODEL* model);
int32_t HX_contextHasModel(HX_MODEL* model);

// Null without a current context or command callback.
void* HX_contextCommand(int32_t kind, void* data);
// Runs each context's create callback once.
void HX_contextCreateAll();
// Presents the previous picture (not the first time), checks the device and
// chooses the frame target.
void HX_frameBegin();
// One frame: the frame begin, then gather, render and finish of each active
// context in creation order.
void HX_contextRenderAll();
// The finish callback of every context type: returns the frame's elements.
void HX_contextFinish(HX_CONTEXT* context);

// An element from the pool with its item set, or null when the pool is
// empty; once it was empty nothing more is handed out until the next frame
// begin (the items are not drawn) and the count is reported once per frame.
HX_CONTEXT_ELEMENT* hx_contextElementTake(void* item);
void hx_contextElementReturn(HX_CONTEXT_ELEMENT* element);
// Elements on the free list, and elements refused since the frame began.
uint32_t hx_contextElementsFree();
uint32_t hx_contextElementOverflow();
