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
// Frees the animator and the stream and gives the entities back.
void csm_endAnimation(CsmAnimationData* anim, const CsmEntityFuncs* funcs);
// The binding's entity while it is still the one bound, else null.
EntityRec* csm_bindingEntity(const CsmEntityBinding* b);
