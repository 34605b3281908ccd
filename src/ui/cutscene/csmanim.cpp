#include "ui/cutscene/csmanim.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/thread.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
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
// An end animation plays at 30 frames per second.
const float kEndAnimRate = 30.0f;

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

// The animation moves a model's dynamic objects far from where their
// spheres were measured; grown a hundredfold they are never culled while the
// scene plays. The spheres as they were are kept in the binding.
const float kSphereGrowth = 100.0f;

HX_OBJECT_INSTANCE* dynamicObject(HX_MODEL* model, int32_t i) {
  HX_OBJECT_INSTANCE* o = model->objects ? model->objects[i] : nullptr;
  return o && (o->flags & HX_OBJECT_DYNAMIC) ? o : nullptr;
}

void growSpheres(CsmEntityBinding* b) {
  auto* model = static_cast<HX_MODEL*>(b->model);
  if (!model || model->objectCount == 0 || b->spheres) return;
  const int32_t n = static_cast<int32_t>(model->objectCount);
  b->spheres = static_cast<float*>(MEM_alloc(static_cast<uint32_t>(n) * 4 * sizeof(float), MEM_ZERO_FILL));
  if (!b->spheres) return;
  b->sphereCount = n;
  for (int32_t i = 0; i < n; ++i) {
    HX_OBJECT_INSTANCE* o = dynamicObject(model, i);
    if (!o) continue;
    float* kept = &b->spheres[4 * i];
    HX_instanceGetBoundSphere(o, kept);
    const float grown[4] = {kept[0], kept[1], kept[2], kept[3] * kSphereGrowth};
    HX_instanceSetBoundSphere(o, grown);
  }
}

// Puts the kept spheres back, on the model only while the entity is still
// the one bound (a freed entity's model went with it).
void restoreSpheres(CsmEntityBinding* b, int entityAlive) {
  auto* model = static_cast<HX_MODEL*>(b->model);
  if (model && b->spheres && entityAlive) {
    const int32_t n = b->sphereCount < static_cast<int32_t>(model->objectCount) ? b->sphereCount
                                                                                : static_cast<int32_t>(model->objectCount);
    for (int32_t i = 0; i < n; ++i)
      if (HX_OBJECT_INSTANCE* o = dynamicObject(model, i)) HX_instanceSetBoundSphere(o, &b->spheres[4 * i]);
  }
  if (b->spheres) MEM_free(b->spheres);
  b->spheres = nullptr;
  b->sphereCount = 0;
}

// Takes the entity's animator, model and matrix; the spheres are grown.
void takeEntityParts(CsmEntityBinding* b, EntityRec* e, const CsmEntityFuncs* funcs) {
  b->animPlayer = funcs->animPlayer ? funcs->animPlayer(e) : nullptr;
  b->model = funcs->model ? funcs->model(e) : nullptr;
  if (MTX* m = funcs->matrix ? funcs->matrix(e) : nullptr) std::memcpy(b->savedMatrix, m, sizeof b->savedMatrix);
  growSpheres(b);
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
  takeEntityParts(b, e, funcs);
}

// The streamed animator's control of the bone, -1 when it has none.
int32_t controlOfBone(const Animator* a, int32_t bone) {
  for (int32_t i = 0; i < a->controlCount; ++i)
    if (a->controls[i].bone == bone) return i;
  return -1;
}

// For every bone control of the entity's animator a control of the prefixed
// bone on the streamed animator, taking the rotation and position out
// absolutely, so that copying the mapped bones hands the entity the root
// motion it places itself by.
void addBoneControls(Animator* streamed, const CsmEntityBinding* b) {
  const Animator* own = b->animPlayer;
  char name[ANM_PREFIXED_NAME_MAX + 1];
  for (int32_t i = 0; i < own->controlCount; ++i) {
    const int32_t bone = own->controls[i].bone;
    if (bone < 0 || bone >= own->boneCount) continue;
    std::snprintf(name, sizeof name, "%s%s", b->bonePrefix, own->boneNames[bone]);
    const int32_t target = ANM_findBone(streamed, name);
    if (target < 0) continue;
    int32_t control = controlOfBone(streamed, target);
    if (control < 0) control = ANM_addBoneControl(streamed, name);
    if (control < 0) continue;
    ANM_setBoneControlFlags(streamed, control, ANM_AF_TAKE_ROTATION | ANM_AF_TAKE_POSITION);
    ANM_clearBoneControlFlags(streamed, control, ANM_AF_DELTA);
  }
}

// The bone map from the entity's bones to the prefixed streamed ones, and
// the streamed controls the entity's controls read.
void mapBinding(CsmAnimationData* anim, CsmEntityBinding* b) {
  if (b->boneMap) MEM_free(b->boneMap);
  b->boneMap = nullptr;
  if (!anim->animator || !b->animPlayer) return;
  b->boneMap = ANM_mapBonesByPrefix(anim->animator, b->bonePrefix, b->animPlayer);
  addBoneControls(anim->animator, b);
}

// Keeps the streamed root-bone control of the binding as it stands: the
// origin of a relative placement.
void keepOrigin(const CsmAnimationData* anim, CsmEntityBinding* b) {
  b->origin = {0.0f, 0.0f, 0.0f};
  b->rotation = {0.0f, 0.0f, 0.0f, 1.0f};
  b->scale = {1.0f, 1.0f, 1.0f};
  const Animator* own = b->animPlayer;
  const int32_t* map = static_cast<const int32_t*>(b->boneMap);
  if (!anim->animator || !own || !map || own->controlCount == 0) return;
  const int32_t bone = own->controls[0].bone;
  if (bone < 0 || bone >= own->boneCount || map[bone] < 0) return;
  const int32_t control = controlOfBone(anim->animator, map[bone]);
  if (control < 0) return;
  const AnimBoneControl& c = anim->animator->controls[control];
  b->origin = c.position;
  b->rotation = c.rotation;
  b->scale = c.scale;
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

// A killed entity is let go at once: its class frees its parts (animator,
// model) in the next upkeep, before its record is given back.
EntityRec* csm_bindingEntity(const CsmEntityBinding* b) {
  return b->entity && ENTITY_isSameEntity(b->entity, b->serial) && (b->entity->flags & ENTITY_LIVE) ? b->entity
                                                                                                     : nullptr;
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
  for (CsmEntityBinding* b = anim->bindings; b; b = b->next) mapBinding(anim, b);
  // The node's time is set every frame from the scene's.
  ANM_nodeSetSpeed(node, 0.0f);
  ANM_advance(anim->animator);
  ANM_evaluate(anim->animator);
  for (CsmEntityBinding* b = anim->bindings; b; b = b->next) keepOrigin(anim, b);
}

void csm_rebindAnimation(CsmAnimationData* anim, const char* entityName, const CsmEntityFuncs* funcs, int phase) {
  if (!anim->prepared) return;
  for (CsmEntityBinding* b = anim->bindings; b; b = b->next) {
    if (std::strcmp(b->entityName, entityName) != 0) continue;
    if (phase == 0) {
      // Before the swap: the old model gets its spheres back while it lives.
      restoreSpheres(b, csm_bindingEntity(b) != nullptr);
      if (b->boneMap) MEM_free(b->boneMap);
      b->boneMap = nullptr;
      b->animPlayer = nullptr;
      b->model = nullptr;
      continue;
    }
    EntityRec* e = ENTITY_findGlobal(b->entityName);
    b->entity = e;
    if (!e) continue;
    b->serial = e->serial;
    takeEntityParts(b, e, funcs);
    mapBinding(anim, b);
  }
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
      placement.origin = b->origin;
      placement.rotation = b->rotation;
      placement.scale = b->scale;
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
    restoreSpheres(b, e != nullptr);
    if (e) {
      if (b->endAnim[0] && b->animPlayer) {
        if (AnimNode* node = ANM_newNode(b->endAnim, 0, kEndAnimRate)) {
          ANM_clearTree(b->animPlayer);
          ANM_setRootNode(b->animPlayer, node);
        }
      }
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
