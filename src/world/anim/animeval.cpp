/*
 * Turns an animator's node tree into bone matrices. ANM_evaluate resets the shared channel buffers
 * and walks the tree; the operators of a node sample its key tracks and combine them, bone by
 * bone, from the previous buffer into the current one. After the head of the top node list has run
 * its operators, ANM_buildBoneMatrices turns the finished channels into matrices through the
 * parent chain, and the bind offsets go on last. The two buffers and the matrix scratch live in
 * ANM_module and belong to whichever evaluation is running, so evaluations must not overlap. Bind
 * sets must have been given to a node by ANM_nodeBuildBindMatrices before they take effect.
 */
#include "world/anim/animeval.h"

#include <algorithm>

#include "shell/core/memory.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim/animnotes.h"

namespace {

const MTX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A bone no operator has written: unit scale, no turn, no move.
const AnimChannel kRestChannel = {{1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0}, 0};

// A key begins with its time, so the time is the float at k times the key stride. ANM_findKeySpan
// calls this through its timeAt pointer, which lets one search serve both key layouts.
float vecKeyTime(const void* keys, int32_t k) {
  return ANM_readFloat(static_cast<const uint8_t*>(keys) + static_cast<uint32_t>(k) * ANM_POS_KEY_BYTES);
}
float rotKeyTime(const void* keys, int32_t k) {
  return ANM_readFloat(static_cast<const uint8_t*>(keys) + static_cast<uint32_t>(k) * ANM_ROT_KEY_BYTES);
}

bool isLoop(const AnimNode* n) { return (n->flags & ANM_NF_LOOP) != 0; }

VEC3 lerp(const VEC3& a, const VEC3& b, float u) {
  return VEC3{a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}

VEC3 sampleVecLinear(const AnimNode* n, const uint8_t* keys, int32_t count, float t) {
  int32_t a, b;
  float u;
  ANM_findKeySpan(count, t, n->header->length, isLoop(n), vecKeyTime, keys, &a, &b, &u);
  const VEC3 va = ANM_readPosKey(keys + static_cast<uint32_t>(a) * ANM_POS_KEY_BYTES).v;
  // Equal indices mean there is nothing to interpolate: a single key, a time held at an end, or a
  // gap that is not positive.
  if (a == b) return va;
  const VEC3 vb = ANM_readPosKey(keys + static_cast<uint32_t>(b) * ANM_POS_KEY_BYTES).v;
  return lerp(va, vb, u);
}

QUAT sampleRotLinear(const AnimNode* n, const uint8_t* keys, int32_t count, float t) {
  int32_t a, b;
  float u;
  ANM_findKeySpan(count, t, n->header->length, isLoop(n), rotKeyTime, keys, &a, &b, &u);
  const QUAT qa = ANM_readRotKey(keys + static_cast<uint32_t>(a) * ANM_ROT_KEY_BYTES).q;
  if (a == b) return qa;
  const QUAT qb = ANM_readRotKey(keys + static_cast<uint32_t>(b) * ANM_ROT_KEY_BYTES).q;
  QUAT q;
  QUAT_slerp(&q, u, &qa, &qb);
  return q;
}

// The TCB curve of a bone's track, or null when the track is sampled
// linearly (the linear flag, a key format other than 1, or no table built).
const void* tcbCurve(const AnimNode* n, const uint8_t* formats, int kind, int32_t bone) {
  if ((n->flags & ANM_NF_LINEAR) || !formats || formats[bone] != 1 || !n->tcb[kind]) return nullptr;
  return n->tcb[kind][bone].curve;
}

// Expects a track with at least one key. The linear path reads key 0 even for a count of 0, so
// callers test the count or the HAS_POSITION bit first.
VEC3 samplePosition(const AnimNode* n, int32_t bone, float t) {
  const AnimHeader* h = n->header;
  if (const void* curve = tcbCurve(n, h->posFormat, TCB_POSITION, bone)) {
    VEC3 v;
    TCB_evalVector(static_cast<const TcbVecCurve*>(curve), t, &v);
    return v;
  }
  return sampleVecLinear(n, h->posKeys[bone], h->posCounts[bone], t);
}

QUAT sampleRotation(const AnimNode* n, int32_t bone, float t) {
  const AnimHeader* h = n->header;
  if (const void* curve = tcbCurve(n, h->rotFormat, TCB_ROTATION, bone)) {
    QUAT q;
    TCB_evalRotation(static_cast<const TcbRotCurve*>(curve), t, &q);
    return q;
  }
  return sampleRotLinear(n, h->rotKeys[bone], h->rotCounts[bone], t);
}

struct Sample {
  VEC3 scale;
  QUAT rotation;
  VEC3 position;
  uint32_t has;
};

enum : uint32_t { HAS_SCALE = 1, HAS_ROTATION = 2, HAS_POSITION = 4 };

// A bone sampled at the node's time; in delta mode the rotation and the
// position are the change since the previous time, the position with the
// root offset across a wrap.
void sample(const AnimNode* n, int32_t bone, bool delta, Sample* s) {
  ANM_sampleBone(n, bone, n->time, &s->scale, &s->rotation, &s->position, &s->has);
  if (!delta) return;
  const AnimHeader* h = n->header;
  if (s->has & HAS_ROTATION) {
    // The track is sampled a second time at prevTime. Scale has no such step and stays absolute in
    // delta mode.
    const QUAT before = sampleRotation(n, bone, n->prevTime);
    QUAT_mulInverse(&s->rotation, &before);
    QUAT_normalise(&s->rotation);
  }
  if (s->has & HAS_POSITION) {
    const VEC3 before = samplePosition(n, bone, n->prevTime);
    s->position = VEC3{s->position.x - before.x, s->position.y - before.y, s->position.z - before.z};
    if (h->rootOffset) {
      const VEC3& r = *h->rootOffset;
      // Example with a root offset of 10 along x: the track stood at 9.5 before the wrap and is at
      // 0.5 after it. The difference is -9, and adding 10 gives the true step of 1. A backward
      // wrap subtracts the offset instead.
      if (n->flags & ANM_NF_WRAPPED) s->position = VEC3{s->position.x + r.x, s->position.y + r.y, s->position.z + r.z};
      if (n->flags & ANM_NF_WRAPPED_BACK)
        s->position = VEC3{s->position.x - r.x, s->position.y - r.y, s->position.z - r.z};
    }
  }
}

// A channel the file has no keys for is left as the current buffer holds it, instead of being
// pulled towards the rest value. With keys, a previous x of 2, a sample of 6 and w = 0.25 give 3.
void blend(AnimChannel* cur, const AnimChannel& prev, const Sample& s, float w) {
  if (s.has & HAS_SCALE) cur->scale = lerp(prev.scale, s.scale, w);
  if (s.has & HAS_ROTATION) {
    QUAT_slerp(&cur->rotation, w, &prev.rotation, &s.rotation);
    QUAT_normalise(&cur->rotation);
  }
  if (s.has & HAS_POSITION) cur->position = lerp(prev.position, s.position, w);
}

// One pass of a sampling operator over the node's bones: each mapped bone is
// sampled and combined with the previous buffer into the current one; the
// previous buffer then becomes the current one.
template <class Combine>
void runSampling(AnimNode* n, AnimBoneControl* controls, int32_t controlCount, Combine combine) {
  AnimModule& m = ANM_module;
  const AnimHeader* h = n->header;
  if (n->boneMap) {
    int32_t next = 0;  // the bone control looked at
    for (int32_t i = 0; i < h->boneCount; ++i) {
      const int32_t c = n->boneMap[i];
      if (c < 0) continue;
      bool delta = false;
      // The cursor moves on only when its bone is met, so the controls must stand in the order in
      // which the bone map reaches their bones. With a map giving 0, 3, 5, controls for 0 and 5
      // both match; in the order 5, 0 only 5 would.
      if (next < controlCount && controls[next].bone == c) {
        delta = (controls[next].flags & ANM_AF_DELTA) != 0;
        ++next;
      }
      Sample s;
      sample(n, i, delta, &s);
      // Copied because previous and current are often the same buffer, and the combine step writes
      // into the current channel while still reading the old one.
      const AnimChannel prev = m.previous[c];
      AnimChannel* cur = &m.current[c];
      combine(cur, prev, s, c);
      cur->written = 1;
    }
  }
  // The next operator builds on this result. This also ends the effect of a swap or select, which
  // therefore lasts for one sampling pass; a node without a bone map reaches this line too.
  m.previous = m.current;
}

// --- Bone matrices -----------------------------------------------------------

void setTranslation(MTX* m, const VEC3& t) {
  m->m[3][0] = t.x;
  m->m[3][1] = t.y;
  m->m[3][2] = t.z;
}

void mulScale(VEC3* a, const VEC3& b) { *a = VEC3{a->x * b.x, a->y * b.y, a->z * b.z}; }

const MTX& rootParent(const Animator* a) {
  return (a->flags & ANM_AF_IDENTITY_SCALE_MATRIX) ? kIdentity : a->scaleMatrix;
}

// The offset matrix of a bone: scale x rotation, with the offset position as
// translation.
MTX offsetMatrix(const AnimBoneOffset& o) {
  MTX m;
  ANM_composeMatrix(&m, &o.position, &o.rotation, &o.scale);
  return m;
}

// Bits are only added, not cleared, and a null flag table is accepted.
void setFlagBit(uint8_t* flags, int32_t i, uint8_t bit, bool on) {
  if (flags && on) flags[i] |= bit;
}

}  // namespace

// Finds the keys a and b around t and the fraction u between them; key times must ascend. Keys at
// 0, 1 and 3 with t = 2 give a = 1, b = 2 and u = (2 - 1) / 2 = 0.5.
void ANM_findKeySpan(int32_t count, float t, float length, int loop, float (*timeAt)(const void*, int32_t),
                     const void* keys, int32_t* a, int32_t* b, float* u) {
  *u = 0;
  if (count <= 1) {
    *a = *b = 0;
    return;
  }
  // k ends as the last key at or before t, or stays -1 when t lies before the first key.
  int32_t lo = 0, hi = count - 1, k = -1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const float tm = timeAt(keys, mid);
    if (tm == t) {
      k = mid;
      break;
    }
    if (tm < t) {
      k = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // A looping track before its first key is still on the way from its last one, so t is moved one
  // length on. With length 4, keys at 1 and 3 and t = 0.5, k is the key at 3, t becomes 4.5, the
  // gap is 1 + (4 - 3) = 2 and u is 0.75. Without looping the first key is held.
  if (k < 0) {
    if (loop) {
      k = count - 1;
      t += length;
    } else {
      k = 0;
      t = timeAt(keys, 0);
    }
  }
  const float kt = timeAt(keys, k);
  int32_t next = k;
  float gap = 0;
  // Past the last key a looping track heads for key 0 across the end. Otherwise the gap stays 0
  // and the last key is held.
  if (k == count - 1) {
    if (loop) {
      next = 0;
      gap = timeAt(keys, 0) + (length - kt);
    }
  } else {
    next = k + 1;
    gap = timeAt(keys, next) - kt;
  }
  *a = k;
  // Written as a negation so that a NaN gap is caught along with zero and negative ones. It keeps
  // the division below from running on coinciding keys, such as a first key at 0 and a last one at
  // the full length.
  if (!(gap > 0)) {
    *b = k;
    return;
  }
  *b = next;
  *u = (t - kt) / gap;
}

// A track without keys yields its rest value and leaves its bit in has clear. That lets the plain
// sample operator write all three channels, while the combining ones use the bits to skip what the
// file does not animate.
void ANM_sampleBone(const AnimNode* n, int32_t bone, float t, VEC3* scale, QUAT* rotation, VEC3* position,
                    uint32_t* has) {
  const AnimHeader* h = n->header;
  *has = 0;
  if (h->scaleCounts[bone] == 0) {
    *scale = VEC3{1, 1, 1};
  } else {
    *has |= HAS_SCALE;
    const void* curve = tcbCurve(n, h->scaleFormat, TCB_SCALE, bone);
    if (curve)
      TCB_evalVector(static_cast<const TcbVecCurve*>(curve), t, scale);
    else
      *scale = sampleVecLinear(n, h->scaleKeys[bone], h->scaleCounts[bone], t);
  }
  if (h->rotCounts[bone] == 0) {
    *rotation = QUAT{0, 0, 0, 1};
  } else {
    *has |= HAS_ROTATION;
    *rotation = sampleRotation(n, bone, t);
  }
  if (h->posCounts[bone] == 0) {
    *position = VEC3{0, 0, 0};
  } else {
    *has |= HAS_POSITION;
    *position = samplePosition(n, bone, t);
  }
}

// --- Operators -----------------------------------------------------------------

void ANM_opEvaluateSample(AnimNode* n, AnimOp*, AnimBoneControl* controls, int32_t controlCount) {
  // Ignores both the previous pose and the has bits, so missing tracks overwrite the bone with
  // rest values. Anything earlier operators left in the mapped bones of this buffer is lost.
  runSampling(n, controls, controlCount, [](AnimChannel* cur, const AnimChannel&, const Sample& s, int32_t) {
    cur->scale = s.scale;
    cur->rotation = s.rotation;
    cur->position = s.position;
  });
}

void ANM_opEvaluateSlerp(AnimNode* n, AnimOp* op, AnimBoneControl* controls, int32_t controlCount) {
  const float w = op->value;
  runSampling(n, controls, controlCount,
              [w](AnimChannel* cur, const AnimChannel& prev, const Sample& s, int32_t) { blend(cur, prev, s, w); });
}

void ANM_opEvaluateBlend(AnimNode* n, AnimOp* op, AnimBoneControl* controls, int32_t controlCount) {
  const float w = op->value;
  const float* weights = op->boneWeights;
  // Without a weight table every bone takes the operator's value.
  runSampling(n, controls, controlCount,
              [w, weights](AnimChannel* cur, const AnimChannel& prev, const Sample& s, int32_t c) {
                // The table is indexed by the animator's bone c, not by the file's bone. An
                // operator value of 0.5 and a bone weight of 0.5 blend a quarter of the way to the
                // sample.
                blend(cur, prev, s, weights ? w * weights[c] : w);
              });
}

// Layers the sample on the previous pose: scales multiply, rotations compose and positions add. It
// suits a clip that holds differences, since a rest sample changes nothing.
void ANM_opEvaluateAdd(AnimNode* n, AnimOp*, AnimBoneControl* controls, int32_t controlCount) {
  runSampling(n, controls, controlCount, [](AnimChannel* cur, const AnimChannel& prev, const Sample& s, int32_t) {
    if (s.has & HAS_SCALE) cur->scale = VEC3{s.scale.x * prev.scale.x, s.scale.y * prev.scale.y, s.scale.z * prev.scale.z};
    if (s.has & HAS_ROTATION) {
      QUAT q = prev.rotation;
      QUAT_mul(&q, &s.rotation);
      QUAT_normalise(&q);
      cur->rotation = q;
    }
    if (s.has & HAS_POSITION)
      cur->position = VEC3{s.position.x + prev.position.x, s.position.y + prev.position.y, s.position.z + prev.position.z};
  });
}

// The counterpart of the add operator, with the sample as the value subtracted from: a sampled
// position of 5 over a previous 2 leaves 3.
void ANM_opEvaluateSubtract(AnimNode* n, AnimOp*, AnimBoneControl* controls, int32_t controlCount) {
  runSampling(n, controls, controlCount, [](AnimChannel* cur, const AnimChannel& prev, const Sample& s, int32_t) {
    if (s.has & HAS_SCALE) cur->scale = VEC3{s.scale.x / prev.scale.x, s.scale.y / prev.scale.y, s.scale.z / prev.scale.z};
    if (s.has & HAS_ROTATION) {
      QUAT q = s.rotation;
      QUAT_mulInverse(&q, &prev.rotation);
      QUAT_normalise(&q);
      cur->rotation = q;
    }
    if (s.has & HAS_POSITION)
      cur->position = VEC3{s.position.x - prev.position.x, s.position.y - prev.position.y, s.position.z - prev.position.z};
  });
}

// Keeps the finished pose as the previous buffer and sends later writes to the other one. The
// previous pointer must be set first, while current still names the old buffer.
void ANM_opEvaluateSwap(AnimNode*, AnimOp*, AnimBoneControl*, int32_t) {
  AnimModule& m = ANM_module;
  m.previous = m.current;
  m.currentIndex ^= 1;
  m.current = m.channels[m.currentIndex];
}

// Changes only where the next sampling pass reads from. After pose A in buffer 0, a swap and pose
// B in buffer 1, this makes A the previous pose; the next pass then combines its sample with A and
// writes over B.
void ANM_opEvaluateSelect(AnimNode*, AnimOp*, AnimBoneControl*, int32_t) {
  AnimModule& m = ANM_module;
  m.previous = m.channels[m.currentIndex ^ 1];
}

// --- Bone matrices -------------------------------------------------------------

AnimMatrixPath ANM_matrixPath(const Animator* a, const AnimNode* n) {
  if (!(n->flags & ANM_NF_INHERIT_ALL)) return ANM_PATH_GENERAL;
  const uint32_t unit = ANM_AF_UNIT_SCALE | ANM_AF_IDENTITY_SCALE_MATRIX;
  // Both animator bits are required, hence the comparison with the whole mask. The fast path drops
  // scale and the animator's scale matrix, so it may be picked only when neither has an effect.
  if ((n->flags & ANM_NF_UNIT_SCALE) && (a->flags & unit) == unit) return ANM_PATH_FAST;
  return ANM_PATH_SCALED;
}

// Walks the bones in file order and needs parents ahead of their children: a parent that is not
// yet done counts as missing, and the bone is then attached to the root.
void ANM_buildBoneMatrices(Animator* a, AnimNode* n, AnimMatrixPath path) {
  AnimModule& m = ANM_module;
  const AnimHeader* h = n->header;
  // Called before the channels are read, so changes it makes to the current pose still reach the
  // matrices. It runs even when the node has no bone map.
  if (a->bonePass) a->bonePass(a, a->bonePassUser);
  if (!n->boneMap) return;
  const bool fast = path == ANM_PATH_FAST;
  const bool general = path == ANM_PATH_GENERAL;
  const bool noHierarchy = (n->flags & ANM_NF_NO_HIERARCHY) != 0;
  const bool noParents = (n->flags & ANM_NF_NO_PARENTS) || (a->flags & ANM_AF_NO_PARENTS);
  const bool preMatrices = (n->flags & ANM_NF_PRE_MATRICES) && h->preMatrices;
  const uint8_t* offsetFlags = n->boneOffsetFlags;
  AnimChannel* channels = m.current;
  int32_t control = 0;
  int32_t pre = 0;
  for (int32_t k = 0; k < h->boneCount; ++k) {
    const int32_t b = n->boneMap[k];
    if (b < 0) continue;
    AnimChannel c = channels[b];
    // Root motion taken out through the next bone control.
    if (control < a->controlCount && a->controls[control].bone == b) {
      AnimBoneControl& ctl = a->controls[control];
      // The control receives the value and the bone keeps the rest value, so the motion does not
      // also appear in the matrices. Only the local copy c changes here.
      if (ctl.flags & ANM_AF_TAKE_POSITION) {
        ctl.position = c.position;
        c.position = VEC3{0, 0, 0};
      }
      if (ctl.flags & ANM_AF_TAKE_ROTATION) {
        ctl.rotation = c.rotation;
        c.rotation = QUAT{0, 0, 0, 1};
      }
      if (ctl.flags & ANM_AF_TAKE_SCALE) {
        ctl.scale = c.scale;
        c.scale = VEC3{1, 1, 1};
      }
      ++control;
    }
    // The parent.
    const int32_t p = h->parents[k];
    const int32_t e = p >= 0 && p < h->boneCount ? n->boneMap[p] : -1;
    // Scratch and scales of e belong to this evaluation only once done is set; ANM_evaluate clears
    // it at the start.
    const bool found = !noHierarchy && e >= 0 && a->done[e];
    VEC3& boneScale = a->scales[b];
    MTX parent;
    if (noHierarchy) {
      parent = kIdentity;
    } else if (found) {
      parent = m.scratch[e];
      // ANM_evaluate set the bone's scale to 1, so this leaves the parent's accumulated scale in
      // it. The bone's own scale is multiplied in further down.
      if (!fast) mulScale(&boneScale, a->scales[e]);
    } else if (fast) {
      parent = kIdentity;
    } else {
      parent = rootParent(a);
      if (!(a->flags & ANM_AF_UNIT_SCALE)) mulScale(&boneScale, a->scale);
    }
    // Inherit flags.
    VEC3 scaleCancel = {1, 1, 1};
    VEC3 moveCancel = {0, 0, 0};
    if (general && !noHierarchy) {
      const uint32_t f = noParents ? 0x10000u : h->inheritFlags[k];
      // This bit accepts the parent as it was found, so the branch has nothing to do. The next one
      // drops the parent and restarts from the animator's own scale.
      if (f & 0x8000) {
      } else if (!found || (f & 0x10000)) {
        parent = rootParent(a);
        boneScale = a->scale;
      } else {
        QUAT cancel = {0, 0, 0, 1};
        // In the groups below a set bit inherits one axis and a clear bit cancels it, while 0x400,
        // 0x800 and 0x200 switch off the cancelling of rotation, scale and position as a whole.
        const bool rotationCancel = !(f & 0x400);
        if (rotationCancel) {
          // Holds the parent's accumulated rotation by now, because the general path writes each
          // finished channel back.
          const QUAT& pr = channels[e].rotation;
          if (!(f & 0x8)) cancel.x = pr.x;
          if (!(f & 0x10)) cancel.y = pr.y;
          if (!(f & 0x20)) cancel.z = pr.z;
          QUAT_normalise(&cancel);
          QUAT_conjugate(&cancel);
        }
        if (!(f & 0x800)) {
          // boneScale still holds just the inherited scale here. With an inherited 2 and an own
          // scale of 3, the cancel is 0.5, the applied scale 1.5 and the accumulated result 2 *
          // 1.5 = 3, as if the parent had none.
          if (!(f & 0x40)) scaleCancel.x = 1.0f / boneScale.x;
          if (!(f & 0x80)) scaleCancel.y = 1.0f / boneScale.y;
          if (!(f & 0x100)) scaleCancel.z = 1.0f / boneScale.z;
        }
        if (!(f & 0x200)) {
          // Cancels the parent's translation ahead of the multiplication by the parent matrix.
          // Under an unrotated, unscaled parent at 10, an own position of 2 becomes -8 and ends at
          // 2.
          if (!(f & 0x1)) moveCancel.x = -parent.m[3][0];
          if (!(f & 0x2)) moveCancel.y = -parent.m[3][1];
          if (!(f & 0x4)) moveCancel.z = -parent.m[3][2];
        }
        if (rotationCancel) QUAT_mul(&c.rotation, &cancel);
      }
    }
    // Rotation; the channel keeps the accumulated world rotation.
    QUAT_normalise(&c.rotation);
    MTX local;
    QUAT_toMatrix(&c.rotation, &local);
    // Must follow the conversion to local: the parent matrix brings in the parent's turn by
    // itself, and accumulating earlier would apply it twice.
    if (!fast && e >= 0) QUAT_mul(&c.rotation, &channels[e].rotation);
    if (fast) {
      setTranslation(&local, c.position);
    } else {
      VEC3 s = c.scale;
      if (general) mulScale(&s, scaleCancel);
      VEC3 move = c.position;
      if (!(s.x == 1 && s.y == 1 && s.z == 1)) {
        mulScale(&boneScale, s);
        if (h->pivots) {
          const VEC3& q = h->pivots[k];
          MTX scaling;
          MTX_scaling(s.x, s.y, s.z, &scaling);
          // Scaling about the pivot: this shift and the pivot added back below keep that point in
          // place. With no rotation, a pivot at 1 and scale 2, the translation is -2 + 1 = -1, and
          // the point 1 maps to 2 - 1 = 1.
          setTranslation(&scaling, VEC3{-s.x * q.x, -s.y * q.y, -s.z * q.z});
          MTX_multiply(&scaling, &local, &local);
          move = VEC3{local.m[3][0] + q.x + move.x, local.m[3][1] + q.y + move.y, local.m[3][2] + q.z + move.z};
        } else {
          // Scaling the rows equals putting a scale matrix in front of the rotation, so the scale
          // acts along the bone's own axes.
          const float axis[3] = {s.x, s.y, s.z};
          for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) local.m[r][col] *= axis[r];
        }
      }
      if (general) move = VEC3{move.x + moveCancel.x, move.y + moveCancel.y, move.z + moveCancel.z};
      setTranslation(&local, move);
    }
    MTX bone;
    MTX_multiply(&local, &parent, &bone);
    // Entries are matched by file bone k, not by animator bone b, and by a cursor that waits for
    // its bone. They must therefore be sorted by bone.
    if (preMatrices && pre < h->preMatrixCount && h->preMatrices[pre].bone == k) {
      MTX_multiply(&h->preMatrices[pre].matrix, &bone, &bone);
      ++pre;
    }
    if ((a->flags & ANM_AF_SECOND_SET) && a->second) {
      // Bit 0x20 marks a second bind matrix found to be the identity when the sets were built, so
      // a plain copy gives the same result.
      if (n->bind[1] && !(offsetFlags && (offsetFlags[k] & 0x20)))
        MTX_multiply(&n->bind[1][k], &bone, &a->second[b]);
      else
        a->second[b] = bone;
    }
    m.scratch[b] = bone;
    // Children read the accumulated rotation from here. The fast path never uses it and leaves the
    // channel as sampled.
    if (!fast) channels[b] = c;
    if (a->boneCallback) a->boneCallback(a, b, a->boneUser);
    // Read back from scratch after the callback, so that a matrix the callback changed there
    // reaches both the output and the children built later.
    a->matrices[b] = m.scratch[b];
    a->done[b] = 1;
  }
}

namespace {

void setLinear(AnimNode* n, bool on) {
  for (; n; n = n->next) {
    if (on)
      n->flags |= ANM_NF_LINEAR;
    else
      n->flags &= ~ANM_NF_LINEAR;
    if (n->chainChild) setLinear(n->chainChild, on);
  }
}

// Later siblings and the chain child go first and the node's own operators last: a list A, B, C
// runs as C, B, A. Since all share the same buffers, the head of the list combines over what the
// others produced.
void evaluateNode(Animator* a, AnimNode* n) {
  const AnimHeader* h = n->header;
  const bool shortcut = (n->flags & ANM_NF_NO_REFERENCE) && n->level < 2 && h->boneCount > 0 && h->posFormat &&
                        h->posFormat[0] == 1 && !(n->flags & ANM_NF_LINEAR);
  // The flag also reaches the later siblings and chain children. Nested calls then see it set and
  // take no shortcut of their own, so only this call clears it again.
  if (shortcut) setLinear(n, true);
  if (n->next) evaluateNode(a, n->next);
  if (n->chainChild) evaluateNode(a, n->chainChild);
  // Other nodes get a count of 0, which makes them sample absolute values and ignore the delta
  // flags.
  const int32_t controlCount = (n->flags & ANM_NF_ROOF) ? a->controlCount : 0;
  for (AnimOp* op = n->ops; op; op = op->next)
    if (op->evaluate) op->evaluate(n, op, a->controls, controlCount);
  if (n->flags & ANM_NF_VARS) ANM_nodeSampleVars(n);
  if (n->postEvaluate) n->postEvaluate(n, n->postUser);
  // True only for the head of the top list. Its operators run after those of the whole tree, so
  // the matrices are built once, from the complete pose.
  if (!n->chainParent && !n->prev) ANM_buildBoneMatrices(a, n, ANM_matrixPath(a, n));
  if (shortcut) setLinear(n, false);
}

// The bind offsets of the root's file: "FZMX" without bind sets, else the
// first bind set and the offset scales.
void applyBindOffsets(Animator* a, const AnimNode* n) {
  const AnimHeader* h = n->header;
  if (!n->boneMap) return;
  const uint8_t* flags = n->boneOffsetFlags;
  for (int32_t j = 0; j < h->boneCount; ++j) {
    const int32_t b = n->boneMap[j];
    if (b < 0) continue;
    MTX& matrix = a->matrices[b];
    if (!n->bind[0]) {
      // Only the animator's output matrices take the offsets. Scratch, from which children were
      // built, stays without them, so an offset is not inherited.
      if (h->frozenMatrices) MTX_multiply(&h->frozenMatrices[j], &matrix, &matrix);
      continue;
    }
    const uint8_t f = flags ? flags[j] : 0;
    // A bone not built in this evaluation may still hold an earlier result, and multiplying onto
    // that would pile up the offset from call to call.
    if (a->done[b] != 1) matrix = kIdentity;
    if (!(f & 0x40)) MTX_multiply(&n->bind[0][j], &matrix, &matrix);
    if ((f & 0x4) && n->boneOffsets) mulScale(&a->scales[b], n->boneOffsets[j].scale);
  }
}

}  // namespace

int ANM_evaluate(Animator* a) {
  if (!a) return 0;
  if (!a->root) {
    // Nothing to play (a clip that could not be made emptied the tree): the
    // delta controls take no change, so that the last node's step does not
    // go on moving the owner every frame; absolute ones keep their place.
    for (int32_t i = 0; i < a->controlCount; ++i) {
      AnimBoneControl& c = a->controls[i];
      if (!(c.flags & ANM_AF_DELTA)) continue;
      c.position = VEC3{0, 0, 0};
      QUAT_identity(&c.rotation);
      c.scale = VEC3{1, 1, 1};
    }
    return 0;
  }
  for (int32_t b = 0; b < a->boneCount; ++b) {
    a->done[b] = 0;
    a->scales[b] = VEC3{1, 1, 1};
  }
  AnimModule& m = ANM_module;
  // The channel buffers are shared by every animator: both start each
  // evaluation at the rest pose, so that operators combining over bones no
  // node of this tree wrote (an empty chain, a file lacking the bone, the
  // other buffer after a swap or select) combine with the rest pose and
  // never with another animator's pose or root motion.
  const int32_t bones = a->boneCount < m.boneCapacity ? a->boneCount : m.boneCapacity;
  for (AnimChannel* buffer : m.channels)
    if (buffer) std::fill(buffer, buffer + (bones > 0 ? bones : 0), kRestChannel);
  if (a->preEvaluate) a->preEvaluate(a, a->preUser);
  // Set after the callback, so each evaluation starts on buffer 0 as both source and target, and
  // the first operator combines with the rest pose.
  m.currentIndex = 0;
  m.current = m.previous = m.channels[0];
  AnimNode* root = a->root;
  evaluateNode(a, root);
  // Comes before the bind offsets, so the animator's matrices are still plain bone matrices at
  // this point. The post callback sees them with the offsets applied.
  if (root->flags & ANM_NF_NOTES) ANM_dispatchNotes(a, root);
  applyBindOffsets(a, root);
  return a->postEvaluate ? a->postEvaluate(a, a->postUser) : 0;
}

// --- Bind sets -------------------------------------------------------------------

void ANM_nodeBuildBindMatrices(AnimNode* n, AnimCacheEntry* entry, AnimCacheEntry* other) {
  // The node borrows the other entry's sets as they stand. Nothing is built here, so null sets
  // there stay null in the node.
  if (other) {
    n->bind[0] = other->bind[0];
    n->bind[1] = other->bind[1];
    n->boneOffsets = other->header->boneOffsets;
    n->boneOffsetFlags = other->header->boneOffsetFlags;
    return;
  }
  // Built once per entry; later nodes share the same matrices. On an early return the node's own
  // fields are left untouched.
  if (!entry->bind[0]) {
    AnimHeader* h = entry->header;
    const int32_t count = h->boneCount;
    // Without bone offsets there is nothing to bind.
    if (!h->boneOffsets || count <= 0) return;
    // Computed in 64 bits so the limit is tested before the value is narrowed. With 64-byte
    // matrices, 33554432 bones make 0x80000000 bytes and are refused.
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(MTX);
    if (bytes > 0x7fffffffu) return;
    auto* first = static_cast<MTX*>(MEM_alloc(static_cast<uint32_t>(bytes), 0));
    auto* second = first ? static_cast<MTX*>(MEM_alloc(static_cast<uint32_t>(bytes), 0)) : nullptr;
    // Both sets or neither: the entry is filled in only after both allocations succeed, so a set
    // bind[0] implies a set bind[1].
    if (!second) {
      if (first) MEM_free(first);
      return;
    }
    const bool frozen = (n->flags & ANM_NF_FZMX) && h->frozenMatrices;
    // The flag bytes written are the entry's own copy, never the file's.
    uint8_t* flags = h->boneOffsetFlags;
    for (int32_t i = 0; i < count; ++i) {
      second[i] = offsetMatrix(h->boneOffsets[i]);
      if (frozen)
        MTX_multiply(&h->frozenMatrices[i], &second[i], &first[i]);
      else
        first[i] = second[i];
      // Records which products can be skipped: 0x20 is read while building the second matrix set,
      // 0x40 when the bind offsets are applied.
      setFlagBit(flags, i, 0x20, MTX_isIdentity(&second[i]) != 0);
      setFlagBit(flags, i, 0x40, MTX_isIdentity(&first[i]) != 0);
    }
    entry->bind[0] = first;
    entry->bind[1] = second;
  }
  n->bind[0] = entry->bind[0];
  n->bind[1] = entry->bind[1];
  n->boneOffsets = entry->header->boneOffsets;
  n->boneOffsetFlags = entry->header->boneOffsetFlags;
}
