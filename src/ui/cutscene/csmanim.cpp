#include "ui/cutscene/csmanim.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/thread.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/file/stream.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/entity/entity.h"

namespace {

const char kCurrentList[] = "beGameInfo.currObjList";

// The oldest packet once one is there, or null after the wait.
const uint8_t* waitPacket(int32_t stream) {
  const uint32_t start = PF_clockMs();
  for (;;) {
    if (const uint8_t* packet = STREAM_getPacket(stream)) return packet;
    if (STREAM_isDone(stream)) return nullptr;
    if (PF_clockMs() - start >= CSM_PACKET_WAIT_MS) return nullptr;
    // The stream thread keeps reading meanwhile; a manual clock is moved on
    // so that the wait ends in test time too.
    if (PF_clockIsManual()) PF_clockAdvance(10);
    PF_sleepMs(1);
  }
}

void bindEntity(CsmEntityBinding* b, const CsmEntityFuncs* funcs) {
  EntityRec* e = ENTITY_findGlobal(b->entityName);
  if (!e && b->className[0]) {
    MSG_send(ET_NEW, b->entityName, b->className, kCurrentList);
    e = ENTITY_findGlobal(b->entityName);
    if (e) b->created = 1;
  }
  b->entity = e;
  if (!e) return;
  b->serial = e->serial;
  MSG_send(ET_HIJACK, static_cast<void*>(e));
  b->animPlayer = funcs->animPlayer ? funcs->animPlayer(e) : nullptr;
  b->model = funcs->model ? funcs->model(e) : nullptr;
  if (MTX* m = funcs->matrix ? funcs->matrix(e) : nullptr) std::memcpy(b->savedMatrix, m, sizeof b->savedMatrix);
}

void freeStream(CsmAnimationData* anim) {
  if (anim->animator) ANM_freeAnimator(anim->animator);
  anim->animator = nullptr;
  if (anim->stream >= 0) STREAM_destroy(anim->stream);
  anim->stream = -1;
}

}  // namespace

void* csm_takePacket(int32_t stream) {
  const uint8_t* packet = waitPacket(stream);
  if (!packet) return nullptr;
  const uint32_t length = BYTES_getU32(packet + 4);
  void* block = length ? MEM_alloc(length, 0) : nullptr;
  if (block) std::memcpy(block, packet + STREAM_PACKET_HEADER, length);
  STREAM_releasePacket(stream);
  return block;
}

void* CSM_loadChunk(uint32_t streamKey) { return csm_takePacket(static_cast<int32_t>(streamKey)); }

EntityRec* csm_bindingEntity(const CsmEntityBinding* b) {
  return b->entity && ENTITY_isSameEntity(b->entity, b->serial) ? b->entity : nullptr;
}

void csm_prepareAnimation(CsmAnimationData* anim, const CsmEntityFuncs* funcs) {
  if (anim->prepared) return;
  anim->prepared = 1;
  anim->stream = -1;
  for (CsmEntityBinding* b = anim->bindings; b; b = b->next) bindEntity(b, funcs);
  const uint32_t blocks = anim->maxChunkSize > 0 ? (static_cast<uint32_t>(anim->maxChunkSize) + STREAM_BLOCK_BYTES - 1) /
                                                       STREAM_BLOCK_BYTES
                                                 : 1;
  anim->stream = STREAM_create(blocks);
  if (anim->stream < 0) return;
  if (!STREAM_open(anim->stream, anim->filename, 0, 0, 0, 0)) {
    freeStream(anim);
    return;
  }
  void* header = csm_takePacket(anim->stream);
  void* window = header ? csm_takePacket(anim->stream) : nullptr;
  AnimNode* node = window ? ANM_openStream(header, window, static_cast<uint32_t>(anim->stream)) : nullptr;
  if (!node) {
    if (!window && header) MEM_free(header);
    freeStream(anim);
    return;
  }
  anim->animator = ANM_allocAnimatorForNode(node, 0);
  if (!anim->animator) {
    ANM_freeNode(node);
    freeStream(anim);
    return;
  }
  ANM_pushNode(anim->animator, node);
  for (CsmEntityBinding* b = anim->bindings; b; b = b->next)
    if (b->animPlayer) b->boneMap = ANM_mapBonesByPrefix(b->animPlayer, b->bonePrefix, anim->animator);
  ANM_nodeSetSpeed(node, 0.0f);
  ANM_advance(anim->animator);
  ANM_evaluate(anim->animator);
}

void csm_updateAnimation(CsmAnimationData* anim, float frame, const CsmEntityFuncs* funcs) {
  if (!anim->animator || !anim->animator->root) return;
  ANM_nodeSetTime(anim->animator->root, frame);
  ANM_advance(anim->animator);
  ANM_evaluate(anim->animator);
  for (CsmEntityBinding* b = anim->bindings; b; b = b->next) {
    EntityRec* e = csm_bindingEntity(b);
    if (!e || !b->animPlayer || !b->boneMap) continue;
    ANM_copyMappedBones(anim->animator, static_cast<int32_t*>(b->boneMap), b->animPlayer);
    if (funcs->animUpdate) {
      CsmPlacement placement{};
      placement.relative = b->relative;
      std::memcpy(&placement.matrix, b->savedMatrix, sizeof placement.matrix);
      funcs->animUpdate(e, &placement);
    }
  }
}

void csm_endAnimation(CsmAnimationData* anim, const CsmEntityFuncs* funcs) {
  if (!anim->prepared) return;
  freeStream(anim);
  for (CsmEntityBinding* b = anim->bindings; b; b = b->next) {
    if (b->boneMap) MEM_free(b->boneMap);
    b->boneMap = nullptr;
    EntityRec* e = csm_bindingEntity(b);
    if (e) {
      MTX* m = funcs->matrix ? funcs->matrix(e) : nullptr;
      if (m && !b->leave) std::memcpy(m, b->savedMatrix, sizeof b->savedMatrix);
      if (m && b->hasEndPos) {
        m->m[3][0] = b->endPos[0];
        m->m[3][1] = b->endPos[1];
        m->m[3][2] = b->endPos[2];
      }
      if (b->cleanskel && b->animPlayer) ANM_clearTree(b->animPlayer);
      MSG_send(ET_RELEASE, static_cast<void*>(e));
    }
    b->animPlayer = nullptr;
    b->model = nullptr;
  }
  anim->prepared = 0;
  anim->started = 0;
}
