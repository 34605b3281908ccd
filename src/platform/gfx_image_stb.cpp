// The stb decoders and encoder the image role uses, compiled here with only
// what it needs: TGA and BMP from memory, sides up to 8192, and DXT encoding.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstring>
#include <utility>

#include "platform/gfx_image.h"

#if defined(__SSE2__)
#include <emmintrin.h>

// The DXT5 encoder's normal mode (alpha block; colour by the principal axis,
// matched along it, then one least-squares refinement), done on sixteen
// pixels at a time with SSE2. Every step computes what the scalar encoder
// computes, in the same order and with the same float and double
// arithmetic, so the blocks are the same bytes; it takes its tables and its
// per-block scalar steps from the encoder itself.
namespace {

// Sixteen pixels, one channel each, as 16-bit lanes: pixels 0-7 and 8-15.
struct Lanes {
  __m128i lo, hi;
};

// Products over the sixteen lanes, as four 32-bit partial sums.
inline __m128i dot16(const Lanes& a, const Lanes& b) {
  return _mm_add_epi32(_mm_madd_epi16(a.lo, b.lo), _mm_madd_epi16(a.hi, b.hi));
}
inline __m128i sum16(const Lanes& a) { return dot16(a, Lanes{_mm_set1_epi16(1), _mm_set1_epi16(1)}); }
// The totals of four sets of partial sums at once.
inline void total4(__m128i a, __m128i b, __m128i c, __m128i d, int* out) {
  const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd)));
}

// One block read from four rows of A8R8G8B8 words.
struct Block {
  Lanes ch[4];           // R, G, B, A
  __m128i rg[4], b0[4];  // R,G pairs and B,0 pairs of pixels 4k..4k+3, for
                         // products with a colour direction
  uint32_t px[16];
  uint32_t low, high;  // each channel's least and greatest value, as a pixel
};

// Splits four rows of four pixels into channels.
inline void load(const uint8_t* rows, size_t pitch, Block* b) {
  __m128i w[4];
  for (int y = 0; y < 4; y++) {
    w[y] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + y * pitch));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&b->px[4 * y]), w[y]);
  }
  __m128i low = _mm_min_epu8(_mm_min_epu8(w[0], w[1]), _mm_min_epu8(w[2], w[3]));
  __m128i high = _mm_max_epu8(_mm_max_epu8(w[0], w[1]), _mm_max_epu8(w[2], w[3]));
  low = _mm_min_epu8(low, _mm_shuffle_epi32(low, 0x4E));
  high = _mm_max_epu8(high, _mm_shuffle_epi32(high, 0x4E));
  b->low = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_min_epu8(low, _mm_shuffle_epi32(low, 0xB1))));
  b->high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_max_epu8(high, _mm_shuffle_epi32(high, 0xB1))));
  const __m128i byte = _mm_set1_epi32(0xFF);
  static const int shifts[4] = {16, 8, 0, 24};
  for (int c = 0; c < 4; c++) {
    const __m128i s = _mm_cvtsi32_si128(shifts[c]);
    __m128i v[4];
    for (int y = 0; y < 4; y++) v[y] = _mm_and_si128(_mm_srl_epi32(w[y], s), byte);
    b->ch[c].lo = _mm_packs_epi32(v[0], v[1]);
    b->ch[c].hi = _mm_packs_epi32(v[2], v[3]);
  }
  const __m128i zero = _mm_setzero_si128();
  b->rg[0] = _mm_unpacklo_epi16(b->ch[0].lo, b->ch[1].lo);
  b->rg[1] = _mm_unpackhi_epi16(b->ch[0].lo, b->ch[1].lo);
  b->rg[2] = _mm_unpacklo_epi16(b->ch[0].hi, b->ch[1].hi);
  b->rg[3] = _mm_unpackhi_epi16(b->ch[0].hi, b->ch[1].hi);
  b->b0[0] = _mm_unpacklo_epi16(b->ch[2].lo, zero);
  b->b0[1] = _mm_unpackhi_epi16(b->ch[2].lo, zero);
  b->b0[2] = _mm_unpacklo_epi16(b->ch[2].hi, zero);
  b->b0[3] = _mm_unpackhi_epi16(b->ch[2].hi, zero);
}

// r*dr + g*dg + b*db of every pixel, as 32-bit lanes of pixels 4k..4k+3.
inline void project(const Block& b, int dr, int dg, int db, __m128i* out) {
  const __m128i vrg =
      _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(dg) << 16) | (static_cast<uint32_t>(dr) & 0xFFFFu)));
  const __m128i vb = _mm_set1_epi32(db & 0xFFFF);
  for (int k = 0; k < 4; k++) out[k] = _mm_add_epi32(_mm_madd_epi16(b.rg[k], vrg), _mm_madd_epi16(b.b0[k], vb));
}

inline __m128i blend(__m128i m, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

// The first pixel holding the smallest and the largest value.
inline void extremes(const __m128i* d, int* lowest, int* highest) {
  __m128i mn = d[0], mx = d[0];
  for (int k = 1; k < 4; k++) {
    mn = blend(_mm_cmpgt_epi32(mn, d[k]), d[k], mn);
    mx = blend(_mm_cmpgt_epi32(d[k], mx), d[k], mx);
  }
  const auto narrow = [&](__m128i a, __m128i b) {
    mn = blend(_mm_cmpgt_epi32(mn, a), a, mn);
    mx = blend(_mm_cmpgt_epi32(b, mx), b, mx);
  };
  narrow(_mm_shuffle_epi32(mn, 0x4E), _mm_shuffle_epi32(mx, 0x4E));
  narrow(_mm_shuffle_epi32(mn, 0xB1), _mm_shuffle_epi32(mx, 0xB1));
  int lowBits = 0, highBits = 0;
  for (int k = 0; k < 4; k++) {
    lowBits |= _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(d[k], mn))) << (4 * k);
    highBits |= _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(d[k], mx))) << (4 * k);
  }
  *lowest = __builtin_ctz(static_cast<unsigned>(lowBits));
  *highest = __builtin_ctz(static_cast<unsigned>(highBits));
}

// Two bits a pixel from 16-bit lanes holding 0..3.
inline uint32_t packIndices2(__m128i lo, __m128i hi) {
  const __m128i a = _mm_madd_epi16(lo, _mm_set1_epi32(4 << 16 | 1));
  const __m128i b = _mm_madd_epi16(hi, _mm_set1_epi32(4 << 16 | 1));
  __m128i c = _mm_madd_epi16(_mm_packs_epi32(a, b), _mm_set1_epi32(16 << 16 | 1));
  c = _mm_packs_epi32(c, c);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(c, c)));
}

// The alpha half: the two ends, then three bits a pixel chosen by where the
// value falls between them.
void alphaBlock(const Block& b, uint8_t* dest) {
  const Lanes& a = b.ch[3];
  const int mn = static_cast<int>(b.low >> 24), mx = static_cast<int>(b.high >> 24);
  dest[0] = static_cast<uint8_t>(mx);
  dest[1] = static_cast<uint8_t>(mn);
  const int dist = mx - mn;
  if (dist == 0) {
    // One alpha (an opaque image): every pixel takes index 1, the second end.
    static const uint8_t kAllOnes[6] = {0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    std::memcpy(dest + 2, kAllOnes, 6);
    return;
  }
  int bias = dist < 8 ? dist - 1 : dist / 2 + 2;
  bias -= mn * 7;
  const __m128i d4 = _mm_set1_epi16(static_cast<int16_t>(dist * 4)),
                d2 = _mm_set1_epi16(static_cast<int16_t>(dist * 2));
  const __m128i d4m = _mm_set1_epi16(static_cast<int16_t>(dist * 4 - 1)),
                d2m = _mm_set1_epi16(static_cast<int16_t>(dist * 2 - 1)),
                d1m = _mm_set1_epi16(static_cast<int16_t>(dist - 1));
  const __m128i seven = _mm_set1_epi16(7), vbias = _mm_set1_epi16(static_cast<int16_t>(bias));
  __m128i idx[2];
  const __m128i in[2] = {a.lo, a.hi};
  for (int h = 0; h < 2; h++) {
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(in[h], seven), vbias);
    __m128i t = _mm_cmpgt_epi16(v, d4m);
    __m128i k = _mm_and_si128(t, _mm_set1_epi16(4));
    v = _mm_sub_epi16(v, _mm_and_si128(t, d4));
    t = _mm_cmpgt_epi16(v, d2m);
    k = _mm_add_epi16(k, _mm_and_si128(t, _mm_set1_epi16(2)));
    v = _mm_sub_epi16(v, _mm_and_si128(t, d2));
    k = _mm_sub_epi16(k, _mm_cmpgt_epi16(v, d1m));
    k = _mm_and_si128(_mm_sub_epi16(_mm_setzero_si128(), k), seven);
    k = _mm_xor_si128(k, _mm_and_si128(_mm_cmpgt_epi16(_mm_set1_epi16(2), k), _mm_set1_epi16(1)));
    idx[h] = k;
  }
  // Three bits a pixel: pairs into 6 bits, then quads into 12.
  const __m128i p = _mm_packs_epi32(_mm_madd_epi16(idx[0], _mm_set1_epi32(8 << 16 | 1)),
                                    _mm_madd_epi16(idx[1], _mm_set1_epi32(8 << 16 | 1)));
  alignas(16) uint32_t q[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(q), _mm_madd_epi16(p, _mm_set1_epi32(64 << 16 | 1)));
  const uint64_t bits =
      q[0] | static_cast<uint64_t>(q[1]) << 12 | static_cast<uint64_t>(q[2]) << 24 | static_cast<uint64_t>(q[3]) << 36;
  for (int i = 0; i < 6; i++) dest[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Indices of the pixels along the palette's line, and each one's weight of the
// first end.
uint32_t match(const Block& b, const uint8_t* color, Lanes* w1) {
  const int dr = color[0] - color[4], dg = color[1] - color[5], db = color[2] - color[6];
  int stops[4];
  for (int k = 0; k < 4; k++) stops[k] = color[4 * k] * dr + color[4 * k + 1] * dg + color[4 * k + 2] * db;
  const __m128i c0 = _mm_set1_epi32(stops[1] + stops[3]), half = _mm_set1_epi32(stops[3] + stops[2]),
                c3 = _mm_set1_epi32(stops[2] + stops[0]);
  __m128i dots[4], idx[4], w[4];
  project(b, dr, dg, db, dots);
  const __m128i three = _mm_set1_epi32(3), one = _mm_set1_epi32(1);
  for (int k = 0; k < 4; k++) {
    const __m128i d = _mm_slli_epi32(dots[k], 1);
    const __m128i lh = _mm_cmpgt_epi32(half, d), l0 = _mm_cmpgt_epi32(c0, d), l3 = _mm_cmpgt_epi32(c3, d);
    idx[k] = blend(lh, _mm_add_epi32(three, _mm_add_epi32(l0, l0)),
                   _mm_sub_epi32(_mm_setzero_si128(), _mm_add_epi32(l3, l3)));
    w[k] = blend(lh, _mm_add_epi32(one, l0), _mm_add_epi32(three, l3));
  }
  w1->lo = _mm_packs_epi32(w[0], w[1]);
  w1->hi = _mm_packs_epi32(w[2], w[3]);
  return packIndices2(_mm_packs_epi32(idx[0], idx[1]), _mm_packs_epi32(idx[2], idx[3]));
}

// Channel sums of a block (R, G, B).
struct Stats {
  int sum[3];
};

// Solves for the two ends that best fit the chosen indices; 1 when they
// changed. A block whose pixels all took one index gets the ends that give
// its mean colour best.
int refine(const Block& b, const Stats& st, uint16_t* pmax16, uint16_t* pmin16, uint32_t mask, const Lanes& w1) {
  const uint16_t oldMin = *pmin16, oldMax = *pmax16;
  uint16_t min16, max16;
  if ((mask ^ (mask << 2)) < 4) {
    const int r = (st.sum[0] + 8) >> 4, g = (st.sum[1] + 8) >> 4, bl = (st.sum[2] + 8) >> 4;
    max16 = static_cast<uint16_t>((stb__OMatch5[r][0] << 11) | (stb__OMatch6[g][0] << 5) | stb__OMatch5[bl][0]);
    min16 = static_cast<uint16_t>((stb__OMatch5[r][1] << 11) | (stb__OMatch6[g][1] << 5) | stb__OMatch5[bl][1]);
  } else {
    const Lanes w2 = {_mm_sub_epi16(_mm_set1_epi16(3), w1.lo), _mm_sub_epi16(_mm_set1_epi16(3), w1.hi)};
    int w[4], at1[4], at2[3];
    total4(dot16(w1, w1), dot16(w2, w2), dot16(w1, w2), _mm_setzero_si128(), w);
    total4(dot16(w1, b.ch[0]), dot16(w1, b.ch[1]), dot16(w1, b.ch[2]), _mm_setzero_si128(), at1);
    const int xx = w[0], yy = w[1], xy = w[2];
    for (int c = 0; c < 3; c++) at2[c] = 3 * st.sum[c] - at1[c];
    const float f = 3.0f / 255.0f / (xx * yy - xy * xy);
    max16 = static_cast<uint16_t>(stb__Quantize5((at1[0] * yy - at2[0] * xy) * f) << 11);
    max16 |= static_cast<uint16_t>(stb__Quantize6((at1[1] * yy - at2[1] * xy) * f) << 5);
    max16 |= stb__Quantize5((at1[2] * yy - at2[2] * xy) * f);
    min16 = static_cast<uint16_t>(stb__Quantize5((at2[0] * xx - at1[0] * xy) * f) << 11);
    min16 |= static_cast<uint16_t>(stb__Quantize6((at2[1] * xx - at1[1] * xy) * f) << 5);
    min16 |= stb__Quantize5((at2[2] * xx - at1[2] * xy) * f);
  }
  *pmin16 = min16;
  *pmax16 = max16;
  return oldMin != min16 || oldMax != max16;
}

// The colour half. A block of one colour takes the ends that represent it
// best; any other starts from the pixels farthest apart along the principal
// axis (a few steps of power iteration on the covariance).
void colourBlock(const Block& b, uint8_t* dest) {
  int mn[3], mx[3];
  for (int c = 0; c < 3; c++) {
    mn[c] = static_cast<int>(b.low >> (16 - 8 * c) & 0xFF);
    mx[c] = static_cast<int>(b.high >> (16 - 8 * c) & 0xFF);
  }
  uint32_t mask;
  uint16_t max16, min16;
  if (mn[0] == mx[0] && mn[1] == mx[1] && mn[2] == mx[2]) {
    const int r = mn[0], g = mn[1], bl = mn[2];
    mask = 0xAAAAAAAAu;
    max16 = static_cast<uint16_t>((stb__OMatch5[r][0] << 11) | (stb__OMatch6[g][0] << 5) | stb__OMatch5[bl][0]);
    min16 = static_cast<uint16_t>((stb__OMatch5[r][1] << 11) | (stb__OMatch6[g][1] << 5) | stb__OMatch5[bl][1]);
  } else {
    Stats st;
    Lanes d[3];
    int sums[4];
    total4(sum16(b.ch[0]), sum16(b.ch[1]), sum16(b.ch[2]), _mm_setzero_si128(), sums);
    for (int c = 0; c < 3; c++) {
      st.sum[c] = sums[c];
      const __m128i mu = _mm_set1_epi16(static_cast<int16_t>((st.sum[c] + 8) >> 4));
      d[c] = {_mm_sub_epi16(b.ch[c].lo, mu), _mm_sub_epi16(b.ch[c].hi, mu)};
    }
    int cov[8];
    total4(dot16(d[0], d[0]), dot16(d[0], d[1]), dot16(d[0], d[2]), dot16(d[1], d[1]), cov);
    total4(dot16(d[1], d[2]), dot16(d[2], d[2]), _mm_setzero_si128(), _mm_setzero_si128(), cov + 4);
    float covf[6];
    for (int i = 0; i < 6; i++) covf[i] = cov[i] / 255.0f;
    float vfr = static_cast<float>(mx[0] - mn[0]), vfg = static_cast<float>(mx[1] - mn[1]),
          vfb = static_cast<float>(mx[2] - mn[2]);
    for (int it = 0; it < 4; it++) {
      const float r = vfr * covf[0] + vfg * covf[1] + vfb * covf[2];
      const float g = vfr * covf[1] + vfg * covf[3] + vfb * covf[4];
      const float bl = vfr * covf[2] + vfg * covf[4] + vfb * covf[5];
      vfr = r;
      vfg = g;
      vfb = bl;
    }
    double magn = std::fabs(vfr);
    if (std::fabs(vfg) > magn) magn = std::fabs(vfg);
    if (std::fabs(vfb) > magn) magn = std::fabs(vfb);
    int vr, vg, vb;
    if (magn < 4.0f) {
      vr = 299, vg = 587, vb = 114;
    } else {
      magn = 512.0 / magn;
      vr = static_cast<int>(vfr * magn);
      vg = static_cast<int>(vfg * magn);
      vb = static_cast<int>(vfb * magn);
    }
    __m128i dots[4];
    project(b, vr, vg, vb, dots);
    int lo, hi;
    extremes(dots, &lo, &hi);
    const uint32_t pl = b.px[lo], ph = b.px[hi];
    max16 = stb__As16Bit(ph >> 16 & 0xFF, ph >> 8 & 0xFF, ph & 0xFF);
    min16 = stb__As16Bit(pl >> 16 & 0xFF, pl >> 8 & 0xFF, pl & 0xFF);
    uint8_t color[16];
    Lanes w1 = {_mm_set1_epi16(3), _mm_set1_epi16(3)};
    if (max16 != min16) {
      stb__EvalColors(color, max16, min16);
      mask = match(b, color, &w1);
    } else {
      mask = 0;
    }
    if (refine(b, st, &max16, &min16, mask, w1)) {
      if (max16 != min16) {
        stb__EvalColors(color, max16, min16);
        mask = match(b, color, &w1);
      } else {
        mask = 0;
      }
    }
  }
  if (max16 < min16) {
    std::swap(max16, min16);
    mask ^= 0x55555555u;
  }
  dest[0] = static_cast<uint8_t>(max16);
  dest[1] = static_cast<uint8_t>(max16 >> 8);
  dest[2] = static_cast<uint8_t>(min16);
  dest[3] = static_cast<uint8_t>(min16 >> 8);
  for (int i = 0; i < 4; i++) dest[4 + i] = static_cast<uint8_t>(mask >> (8 * i));
}

}  // namespace

void PF_gfxEncodeDxt5Rows(const uint8_t* rows, size_t pitch, uint8_t* out) {
  Block b;
  load(rows, pitch, &b);
  alphaBlock(b, out);
  colourBlock(b, out + 8);
}

#else

void PF_gfxEncodeDxt5Rows(const uint8_t* rows, size_t pitch, uint8_t* out) {
  unsigned char rgba[64];
  for (int i = 0; i < 16; i++) {
    uint32_t v;
    std::memcpy(&v, rows + (i / 4) * pitch + (i % 4) * 4, 4);
    rgba[4 * i] = static_cast<unsigned char>(v >> 16);
    rgba[4 * i + 1] = static_cast<unsigned char>(v >> 8);
    rgba[4 * i + 2] = static_cast<unsigned char>(v);
    rgba[4 * i + 3] = static_cast<unsigned char>(v >> 24);
  }
  stb_compress_dxt_block(out, rgba, 1, STB_DXT_NORMAL);
}

#endif
