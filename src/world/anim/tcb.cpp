#include "world/anim/tcb.h"

#include <cmath>
#include <cstring>

#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "world/anim/animcache.h"

namespace {

// 5-point Gauss-Legendre quadrature over [0, 1].
const float kGaussNodes[5] = {0.046910077f, 0.23076534f, 0.5f, 0.76923466f, 0.9530899f};
const float kGaussWeights[5] = {0.11846344f, 0.23931433f, 0.28444445f, 0.23931433f, 0.11846344f};

// Padding of the rotation keys in frames.
const float kRotationStep = 0.1f;

uint32_t round8(uint64_t bytes) { return static_cast<uint32_t>((bytes + 7) & ~uint64_t(7)); }

void checkCount(int32_t n) {
  if (n < 4) DEBUG_ABORT("numKeys < 4 (%d)", n);
}

TcbSpan spanOf(const TcbKey& a, const TcbKey& b) {
  return TcbSpan{a.time, b.time, 1.0f / (b.time - a.time), a.params.easeOut, b.params.easeIn};
}

QUAT quatOf(const TcbKey& k) { return QUAT{k.v[0], k.v[1], k.v[2], k.v[3]}; }

// log (conjugate (a) x b)
QUAT logBetween(const QUAT& a, const QUAT& b) {
  QUAT c = a, out;
  QUAT_conjugate(&c);
  QUAT_mul(&c, &b);
  QUAT_log(&c, &out);
  return out;
}

// x = p x s + q x t, component-wise over four floats.
QUAT combine(const QUAT& p, float s, const QUAT& q, float t) {
  return QUAT{p.x * s + q.x * t, p.y * s + q.y * t, p.z * s + q.z * t, p.w * s + q.w * t};
}

// q x exp (d / 2)
QUAT control(const QUAT& q, const QUAT& d) {
  QUAT half = QUAT{d.x * 0.5f, d.y * 0.5f, d.z * 0.5f, d.w * 0.5f}, e, out = q;
  QUAT_exp(&half, &e);
  QUAT_mul(&out, &e);
  return out;
}

template <typename Segment>
void findIn(const Segment* seg, int32_t count, float time, int32_t* segment, float* s) {
  if (time <= seg[0].span.t1) {
    *segment = 0;
    *s = 0.0f;
    return;
  }
  if (time >= seg[count - 1].span.t2) {
    *segment = count - 1;
    *s = 1.0f;
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (seg[i].span.t2 > time) {
      const float u = (time - seg[i].span.t1) * seg[i].span.invDt;
      *segment = i;
      *s = TCB_ease(u, seg[i].span.easeOut, seg[i].span.easeIn);
      return;
    }
  }
  // A time that compares with nothing (not a number) ends at the last key.
  *segment = count - 1;
  *s = 1.0f;
}

}  // namespace

uint32_t TCB_vectorBytes(int32_t k) {
  const uint64_t segments = k > 1 ? static_cast<uint64_t>(k - 1) : 0;
  const uint64_t arcs = k > 0 ? static_cast<uint64_t>(k) : 0;
  return round8(sizeof(TcbVecCurve) + segments * sizeof(TcbVecSegment) + arcs * sizeof(float));
}

uint32_t TCB_rotationBytes(int32_t k) {
  const uint64_t segments = k > 1 ? static_cast<uint64_t>(k - 1) : 0;
  return round8(sizeof(TcbRotCurve) + segments * sizeof(TcbRotSegment));
}

float TCB_ease(float u, float e1, float e2) {
  if (e1 + e2 == 0.0f) return u;
  const float sum = e1 + e2;
  if (sum > 1.0f) {
    e1 /= sum;
    e2 /= sum;
  }
  const float m = 1.0f / (2.0f - e1 - e2);
  if (u < e1) return u * u * m / e1;
  if (u < 1.0f - e2) return m * (2.0f * u - e1);
  const float v = 1.0f - u;
  return 1.0f - v * v * m / e2;
}

uint8_t* TCB_buildVector(int32_t n, const TcbKey* keys, uint8_t* storage) {
  checkCount(n);
  const int32_t count = n - 3;
  TcbVecCurve* curve = reinterpret_cast<TcbVecCurve*>(storage);
  curve->segmentCount = count;
  curve->segments = reinterpret_cast<TcbVecSegment*>(storage + sizeof(TcbVecCurve));
  curve->arcLength = reinterpret_cast<float*>(curve->segments + count);
  curve->arcLength[0] = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const TcbKey &k0 = keys[i], &k1 = keys[i + 1], &k2 = keys[i + 2], &k3 = keys[i + 3];
    const AnimTcbParams &p1 = k1.params, &p2 = k2.params;
    const float a = 2.0f * (k2.time - k1.time) / (k2.time - k0.time);
    const float b = 2.0f * (k2.time - k1.time) / (k3.time - k1.time);
    const float in1 = a * (1.0f - p1.tension) * (1.0f + p1.continuity) * (1.0f + p1.bias) * 0.5f;
    const float out1 = a * (1.0f - p1.tension) * (1.0f - p1.continuity) * (1.0f - p1.bias) * 0.5f;
    const float in2 = b * (1.0f - p2.tension) * (1.0f - p2.continuity) * (1.0f + p2.bias) * 0.5f;
    const float out2 = b * (1.0f - p2.tension) * (1.0f + p2.continuity) * (1.0f - p2.bias) * 0.5f;
    TcbVecSegment& seg = curve->segments[i];
    for (int c = 0; c < 3; ++c) {
      const float d = k2.v[c] - k1.v[c];
      const float d1 = in1 * (k1.v[c] - k0.v[c]) + out1 * d;
      const float d2 = in2 * d + out2 * (k3.v[c] - k2.v[c]);
      seg.p1[c] = k1.v[c];
      seg.c1[c] = d1;
      seg.c2[c] = 3.0f * d - 2.0f * d1 - d2;
      seg.c3[c] = d1 + d2 - 2.0f * d;
    }
    seg.span = spanOf(k1, k2);
    // Arc length: the integral of |c1 + 2 c2 s + 3 c3 s^2| over [0, 1].
    float length = 0.0f;
    for (int g = 0; g < 5; ++g) {
      const float s = kGaussNodes[g];
      float sq = 0.0f;
      for (int c = 0; c < 3; ++c) {
        const float v = seg.c1[c] + 2.0f * seg.c2[c] * s + 3.0f * seg.c3[c] * s * s;
        sq += v * v;
      }
      length += kGaussWeights[g] * std::sqrt(sq);
    }
    curve->arcLength[i + 1] = curve->arcLength[i] + length;
  }
  curve->totalLength = curve->arcLength[count];
  return storage + TCB_vectorBytes(n - 2);
}

uint8_t* TCB_buildRotation(int32_t n, const TcbKey* keys, uint8_t* storage) {
  checkCount(n);
  const int32_t count = n - 3;
  TcbRotCurve* curve = reinterpret_cast<TcbRotCurve*>(storage);
  curve->segmentCount = count;
  curve->segments = reinterpret_cast<TcbRotSegment*>(storage + sizeof(TcbRotCurve));
  for (int32_t i = 0; i < count; ++i) {
    const TcbKey &k0 = keys[i], &k1 = keys[i + 1], &k2 = keys[i + 2], &k3 = keys[i + 3];
    const AnimTcbParams &p1 = k1.params, &p2 = k2.params;
    const QUAT q0 = quatOf(k0), q1 = quatOf(k1), q3 = quatOf(k3);
    QUAT q2 = quatOf(k2);
    // The short way round: -q2 is the same rotation.
    if (QUAT_dot(&q1, &q2) < 0.0f) QUAT_negate(&q2);
    const QUAT l1 = logBetween(q1, q2), l0 = logBetween(q0, q1), l2 = logBetween(q2, q3);
    const float a = 2.0f * (k2.time - k1.time) / (k2.time - k0.time);
    const float b = 2.0f * (k2.time - k1.time) / (k3.time - k1.time);
    const QUAT ts = combine(l1, a * (1.0f - p1.tension) * (1.0f - p1.continuity) * (1.0f - p1.bias) * 0.5f, l0,
                            a * (1.0f - p1.tension) * (1.0f + p1.continuity) * (1.0f + p1.bias) * 0.5f);
    const QUAT td = combine(l1, b * (1.0f - p2.tension) * (1.0f - p2.continuity) * (1.0f + p2.bias) * 0.5f, l2,
                            b * (1.0f - p2.tension) * (1.0f + p2.continuity) * (1.0f - p2.bias) * 0.5f);
    TcbRotSegment& seg = curve->segments[i];
    seg.q1 = q1;
    seg.q2 = q2;
    seg.a1 = control(q1, combine(ts, 1.0f, l1, -1.0f));
    seg.b2 = control(q2, combine(l1, 1.0f, td, -1.0f));
    seg.span = spanOf(k1, k2);
  }
  return storage + TCB_rotationBytes(n - 2);
}

void TCB_findSegment(const TcbVecCurve* curve, float time, int32_t* segment, float* s) {
  findIn(curve->segments, curve->segmentCount, time, segment, s);
}

void TCB_findSegment(const TcbRotCurve* curve, float time, int32_t* segment, float* s) {
  findIn(curve->segments, curve->segmentCount, time, segment, s);
}

void TCB_evalVector(const TcbVecCurve* curve, float time, VEC3* out) {
  int32_t i;
  float s;
  TCB_findSegment(curve, time, &i, &s);
  const TcbVecSegment& g = curve->segments[i];
  float r[3];
  for (int c = 0; c < 3; ++c) r[c] = g.p1[c] + s * (g.c1[c] + s * (g.c2[c] + s * g.c3[c]));
  *out = VEC3{r[0], r[1], r[2]};
}

void TCB_evalRotation(const TcbRotCurve* curve, float time, QUAT* out) {
  int32_t i;
  float s;
  TCB_findSegment(curve, time, &i, &s);
  const TcbRotSegment& g = curve->segments[i];
  QUAT_squad(out, s, &g.q1, &g.a1, &g.b2, &g.q2);
}

TcbBoneEntry* TCB_buildTable(const AnimHeader* h, TcbTrackKind kind) {
  const int32_t n = h->boneCount;
  const uint8_t* const* params = kind == TCB_POSITION ? h->posParams : kind == TCB_ROTATION ? h->rotParams : h->scaleParams;
  const uint8_t* const* keys = kind == TCB_POSITION ? h->posKeys : kind == TCB_ROTATION ? h->rotKeys : h->scaleKeys;
  const uint16_t* counts = kind == TCB_POSITION ? h->posCounts : kind == TCB_ROTATION ? h->rotCounts : h->scaleCounts;
  if (!params || n <= 0) return nullptr;

  // A bone uses the table when its format byte is 1 and the params chunk
  // exists: then the loader resolved its params.
  uint64_t bytes = static_cast<uint64_t>(n) * sizeof(TcbBoneEntry);
  int32_t users = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!params[i]) continue;
    checkCount(counts[i] + 2);
    bytes += kind == TCB_ROTATION ? TCB_rotationBytes(counts[i]) : TCB_vectorBytes(counts[i]);
    ++users;
  }
  if (!users || bytes > 0x7fffffffu) return nullptr;
  TcbBoneEntry* table = static_cast<TcbBoneEntry*>(MEM_alloc(static_cast<uint32_t>(bytes), MEM_ZERO_FILL));
  if (!table) return nullptr;

  const float length = h->length;
  uint8_t* storage = reinterpret_cast<uint8_t*>(table + n);
  for (int32_t i = 0; i < n; ++i) {
    if (!params[i]) continue;
    const int32_t k = counts[i];
    const int32_t np = k + 2;
    TcbBoneEntry& e = table[i];
    e.keyCount = np;
    e.keys = static_cast<TcbKey*>(MEM_alloc(static_cast<uint32_t>(np * sizeof(TcbKey)), 0));
    if (!e.keys) {
      MEM_free(table);
      return nullptr;
    }
    for (int32_t j = 0; j < k; ++j) {
      TcbKey& t = e.keys[j + 1];
      if (kind == TCB_ROTATION) {
        const AnimRotKey r = ANM_readRotKey(keys[i] + static_cast<size_t>(j) * ANM_ROT_KEY_BYTES);
        t.time = r.time;
        t.v[0] = r.q.x;
        t.v[1] = r.q.y;
        t.v[2] = r.q.z;
        t.v[3] = r.q.w;
      } else {
        const AnimPosKey p = ANM_readPosKey(keys[i] + static_cast<size_t>(j) * ANM_POS_KEY_BYTES);
        t.time = p.time;
        t.v[0] = p.v.x;
        t.v[1] = p.v.y;
        t.v[2] = p.v.z;
        t.v[3] = 0.0f;
      }
      t.params = ANM_readTcbParams(params[i] + static_cast<size_t>(j) * ANM_TCB_PARAMS_BYTES);
    }
    // One key in front and one behind: copies of the end keys' values and
    // params, a step before the first key and a step past length + 1.
    const float step = kind == TCB_ROTATION ? kRotationStep : (length + 1.0f) / static_cast<float>(k - 1);
    e.keys[0] = e.keys[1];
    e.keys[0].time = e.keys[1].time - step;
    e.keys[np - 1] = e.keys[np - 2];
    e.keys[np - 1].time = (length + 1.0f) + step;
    e.curve = storage;
    storage = kind == TCB_ROTATION ? TCB_buildRotation(np, e.keys, storage) : TCB_buildVector(np, e.keys, storage);
    MEM_free(e.keys);
    e.keys = nullptr;
  }
  return table;
}

void ANM_tcbFreeTables(AnimCacheEntry* entry) {
  for (int k = 0; k < 3; ++k) {
    if (entry->tcb[k]) MEM_free(entry->tcb[k]);
    entry->tcb[k] = nullptr;
  }
}

void ANM_tcbBuildTables(AnimCacheEntry* entry) {
  ANM_tcbFreeTables(entry);
  if (!entry->header) return;
  entry->tcb[TCB_POSITION] = TCB_buildTable(entry->header, TCB_POSITION);
  entry->tcb[TCB_ROTATION] = TCB_buildTable(entry->header, TCB_ROTATION);
  entry->tcb[TCB_SCALE] = TCB_buildTable(entry->header, TCB_SCALE);
}
