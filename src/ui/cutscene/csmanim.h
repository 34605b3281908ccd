// Streamed animations of cut-scenes: the entities of an "animation" event
// are taken over (hijacked) and driven by a skeletal animation read from a
// file stream, one window of frames at a time, then given back at the
// scene's end. Main thread only; the stream reads on its own thread.
#pragma once
#include <cstdint>

#include "game/hooks/ui.h"
#include "ui/cutscene/csmscript.h"

// How long the manager waits for a stream packet before it gives up.
enum { CSM_PACKET_WAIT_MS = 2000 };

// The entity functions the animation events use (null slots are skipped).
struct CsmEntityFuncs {
  CsmAnimPlayerFn animPlayer;
  CsmAnimUpdateFn animUpdate;
  CsmMatrixFn matrix;
  CsmModelFn model;
};

// The next packet's data as a new block of the memory pools, the packet
// released; null at the stream's end (a packet of length 0) or when none came
// within CSM_PACKET_WAIT_MS on the platform clock. Under the manual clock the
// wait moves the clock on.
void* csm_takePacket(int32_t stream);
// The animation layer's reader of further windows (the key is the stream).
void* CSM_loadChunk(uint32_t streamKey);

// Binds the entities and opens the stream; an event whose stream gives no
// header and first window within the wait is left without effect.
void csm_prepareAnimation(CsmAnimationData* anim, const CsmEntityFuncs* funcs);
// One frame of a started animation at `frame` frames from its start.
void csm_updateAnimation(CsmAnimationData* anim, float frame, const CsmEntityFuncs* funcs);
// Swapping the model of the bindings of `entityName`: phase 0, before the
// swap, gives the old model its spheres back and drops what was taken from
// it; phase 1, after it, takes the entity's animator, model and matrix again
// and makes the bone map anew.
void csm_rebindAnimation(CsmAnimationData* anim, const char* entityName, const CsmEntityFuncs* funcs, int phase);
// Frees the animator and the stream and gives the entities back: the end
// animation, the saved matrix unless "leave", the end position, the cleared
// skeleton with "cleanskel", the spheres as they were, "ET_RELEASE".
void csm_endAnimation(CsmAnimationData* anim, const CsmEntityFuncs* funcs);
// The binding's entity while it is still the one bound and alive, else null.
EntityRec* csm_bindingEntity(const CsmEntityBinding* b);
