// Writes the fuzz targets' starting inputs: for each target a folder of
// valid files of the kinds its reader knows, made by the writers in tools/,
// and a few cut or damaged copies of them. The text formats take the small
// texts the tests and the demo data already hold. Nothing here is committed
// as bytes: the fuzz build runs this program into its own folder.
//
//   fuzz_seeds <output folder> <source folder>
//
// Each target's folder is <output folder>/<target>, the target named as its
// fuzz/<name>.cpp; an input that a target reads behind a few bytes of its own
// (a mode, a tag, a split) carries them in front.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "billboard_writer.h"
#include "bloom_shaders.h"
#include "config_writer.h"
#include "csm_writer.h"
#include "demo_writer.h"
#include "font_writer.h"
#include "../fuzz_setup.h"
#include "game/main/options.h"
#include "game/main/prewindow.h"
#include "hxd_writer.h"
#include "mfs_writer.h"
#include "modifier_shaders.h"
#include "movie_writer.h"
#include "platform/gfx.h"
#include "platform/gfx_shader.h"
#include "player_writer.h"
#include "psy_writer.h"
#include "shader_builder.h"
#include "packet_writer.h"
#include "slot_writer.h"
#include "smd_writer.h"
#include "sound_bank_writer.h"
#include "standalone.h"
#include "slf_writer.h"
#include "tdb_writer.h"
#include "enemies/types/typetuning.h"
#include "enemy_tuning.h"
#include "env_writer.h"
#include "wcd_writer.h"
#include "wim_writer.h"
#include "wnd_writer.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

fs::path g_out;
fs::path g_source;
int g_failures = 0;

void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_seeds: %s\n", what.c_str());
  ++g_failures;
}

std::string readText(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (!f && !f.eof()) fail("could not read " + path.string());
  return text;
}

// One target's folder.
class Seeds {
 public:
  explicit Seeds(const char* target) : dir_(g_out / target) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    fs::create_directories(dir_);
  }

  void add(const std::string& name, const Bytes& bytes) {
    std::ofstream f(dir_ / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) fail("could not write " + (dir_ / name).string());
  }
  void add(const std::string& name, const std::string& text) { add(name, Bytes(text.begin(), text.end())); }

  // The file and three damaged copies: cut in half, cut by its last byte and
  // with a byte a third of the way in inverted. `prefix` bytes in front are
  // the target's own and stay whole.
  void addWithDamage(const std::string& name, const Bytes& bytes, size_t prefix = 0) {
    add(name, bytes);
    if (bytes.size() <= prefix + 2) return;
    const size_t body = bytes.size() - prefix;
    add(name + ".half", Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(prefix + body / 2)));
    add(name + ".short", Bytes(bytes.begin(), bytes.end() - 1));
    Bytes flipped = bytes;
    flipped[prefix + body / 3] ^= 0xFF;
    add(name + ".flip", flipped);
  }

  // Every file of the source folder `folder` whose name ends in `suffix`.
  void addTexts(const std::string& folder, const std::string& suffix) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(g_source / folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!it->is_regular_file() || name.size() < suffix.size() ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      add(name, readText(it->path()));
    }
    if (error) fail("could not list " + (g_source / folder).string());
  }

 private:
  fs::path dir_;
};

void putU32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes wordBytes(const std::vector<uint32_t>& words) {
  Bytes out;
  for (uint32_t w : words) putU32(&out, w);
  return out;
}

// --- Animations -------------------------------------------------------------

// An animation with every chunk kind: TCB and linear tracks, notes,
// variables of both kinds, collision nodes, pre-matrices, loop flags and the
// root's offset.
AnwAnim richAnimation() {
  AnwAnim a = ANW_withRoot(20);
  a.offsets = a.pivots = a.frozen = true;
  a.roof = true;
  a.rootOffset[1] = 2.0f;
  a.xflg = true;
  a.xflgBits = 1;
  AnwBone arm;
  arm.name = "arm";
  arm.parent = 0;
  arm.posFormat = arm.rotFormat = 1;
  for (float t : {0.0f, 10.0f, 20.0f}) {
    AnwKey k;
    k.time = t;
    k.v[0] = t / 10;
    k.tcb.tension = 0.5f;
    arm.pos.push_back(k);
    k.v[0] = 0;
    k.v[3] = 1;
    arm.rot.push_back(k);
    arm.scale.push_back(k);
  }
  arm.notes = {{0.0f, "start"}, {12.0f, "hit"}};
  a.bones.push_back(arm);
  AnwBone hand;
  hand.name = "hand";
  hand.parent = 1;
  hand.pos = arm.pos;
  hand.notes = {{5.0f, "sound swing"}};
  a.bones.push_back(hand);
  AnwVar scalar;
  scalar.bone = 1;
  scalar.id = 3;
  scalar.keys = {{0, 1, 0, 0}, {20, 2, 0, 0}};
  AnwVar vector;
  vector.bone = 2;
  vector.id = 4;
  vector.kind = 1;
  vector.interpolation = 1;
  vector.keys = {{0, 1, 2, 3}, {10, 4, 5, 6}};
  vector.params.resize(2);
  a.vars = {scalar, vector};
  a.coll = {{1, 0, 0.5f, 1.0f, 0.0f}, {2, 1, 0.25f, 0.5f, 0.75f}};
  a.pre = {AnwPreMatrix{2, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}}};
  return a;
}

// A whole file: the split bytes (0) in front.
Bytes wholeAnimation(const AnwAnim& a, const AnwOptions& o) { return concat({0, 0}, ANW_build(a, o)); }

// A stream: the header block and a window, the split at the header's end.
Bytes streamedAnimation(const AnwAnim& a, const AnwOptions& o, float start, float end) {
  const Bytes header = ANW_buildStreamHeader(a, o);
  const Bytes window = ANW_buildWindow(ANW_windowOf(a, start, end), o);
  Bytes out = {static_cast<uint8_t>(header.size()), static_cast<uint8_t>(header.size() >> 8)};
  return concat(concat(out, header), window);
}

void animFile() {
  Seeds s("anim_file");
  const AnwAnim rich = richAnimation();
  struct Variant {
    const char* name;
    AnwOptions options;
  };
  std::vector<Variant> variants(6);
  variants[0].name = "rich";
  variants[1].name = "rich-align16";
  variants[1].options.alignment = 16;
  variants[2].name = "rich-container";
  variants[2].options.container = true;
  variants[2].options.alignment = 4;
  variants[3].name = "rich-v299";
  variants[3].options.version = 299;
  variants[4].name = "rich-prn2";
  variants[4].options.parents = 1;
  variants[5].name = "rich-v302-both";
  variants[5].options.version = 302;
  variants[5].options.parents = 2;
  variants[5].options.alignment = 4;
  for (const Variant& v : variants) {
    s.addWithDamage(std::string(v.name) + ".ani", wholeAnimation(rich, v.options), 2);
    s.add(std::string(v.name) + ".stream", streamedAnimation(rich, v.options, 5, 15));
  }
  // Cuts inside the later chunks' headers and data.
  const Bytes file = wholeAnimation(rich, variants[0].options);
  for (size_t cut : {file.size() - 4, file.size() - 13, file.size() * 3 / 4})
    s.add("rich-cut" + std::to_string(cut) + ".ani", Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));

  s.addWithDamage("skeleton.ani", wholeAnimation(PLW_skeleton(10.0f), AnwOptions()), 2);
  // The demo figure's motions, from their texts.
  std::error_code error;
  for (fs::directory_iterator it(g_source / "data/global/chars/dorran", error), end; !error && it != end;
       it.increment(error)) {
    AnwAnim a;
    AnwOptions o;
    std::string why;
    if (!ANW_parseText(readText(it->path()), &a, &o, &why)) {
      fail(it->path().string() + ": " + why);
      continue;
    }
    const std::string name = it->path().stem().stem().string();
    s.add(name + ".ani", wholeAnimation(a, o));
    s.add(name + ".stream", streamedAnimation(a, o, 0, a.length / 2));
  }
  if (error) fail("could not list the demo animations");
}

// --- Renderer files ---------------------------------------------------------

void billboards() {
  Seeds s("billboards");
  struct Case {
    const char* name;
    uint32_t primitiveInfo, defaultFlags, ownFlags;
  };
  const Case cases[] = {
      {"plain", 1, 0, 0},
      {"defaults", 1, 0x3FE, 0},
      {"own", 2, 0x2, 0x3FC},
      {"facing0", 0, 0x10, 0x6},
  };
  for (const Case& c : cases) {
    BillboardBlock b;
    b.defaultFlags = c.defaultFlags;
    b.ownFlags = c.ownFlags;
    b.defaults.push = 0.5f;
    b.defaults.size[0] = 2.0f;
    b.recordsWithoutNormal = c.primitiveInfo == 0;
    for (int i = 0; i < 5; ++i) {
      BillboardRecord r;
      r.position[0] = static_cast<float>(i);
      r.values.colour = 0xFF000000u | static_cast<uint32_t>(i * 0x111111);
      r.values.spin = 0.1f * static_cast<float>(i);
      b.records.push_back(r);
    }
    Bytes head;
    putU32(&head, static_cast<uint32_t>(b.records.size()));
    putU32(&head, c.primitiveInfo);
    s.addWithDamage(c.name, concat(head, BB_write(b)), 8);
  }
}

WimDesc imageDesc(uint32_t format, uint16_t w, uint16_t h, uint32_t levels, uint32_t images) {
  WimDesc d;
  d.format = format;
  d.width = w;
  d.height = h;
  d.levels = levels;
  for (uint32_t i = 0; i < images; ++i) d.images.push_back(WIM_pattern(d, i + 1));
  if (format == PF_GFX_FMT_P8) {
    d.palettes.push_back({0x61, {0x11223344u, 0x55667788u, 0xFF00FF00u}});
    d.palettes.push_back({0x33, {0x00ABCDEFu}});
  }
  return d;
}

struct ImageCase {
  const char* name;
  uint32_t format;
  uint16_t w, h;
  uint32_t levels, images;
  bool pow2;
};
const ImageCase kImages[] = {
    {"argb", PF_GFX_FMT_A8R8G8B8, 8, 8, 4, 1, false}, {"rgb565", PF_GFX_FMT_R5G6B5, 16, 4, 3, 1, false},
    {"p8", PF_GFX_FMT_P8, 8, 8, 2, 1, false},         {"dxt1", PF_GFX_FMT_DXT1, 16, 16, 3, 1, false},
    {"dxt3", PF_GFX_FMT_DXT3, 8, 8, 2, 1, false},     {"dxt5", PF_GFX_FMT_DXT5, 8, 16, 2, 1, false},
    {"cube", PF_GFX_FMT_A8R8G8B8, 4, 4, 2, 6, false}, {"pow2", PF_GFX_FMT_A8R8G8B8, 6, 3, 1, 1, true},
    {"tall", PF_GFX_FMT_DXT1, 4, 32, 4, 1, false},
};

void wim() {
  Seeds s("wim");
  for (const ImageCase& c : kImages) {
    WimDesc d = imageDesc(c.format, c.w, c.h, c.levels, c.images);
    d.pow2Flag = c.pow2;
    s.addWithDamage(std::string(c.name) + ".wim", WIM_write(d));
  }
}

void wff() {
  Seeds s("wff");
  for (const ImageCase& c : kImages) {
    if (c.format == PF_GFX_FMT_P8 || c.images != 1) continue;
    WimDesc d = imageDesc(c.format, c.w, c.h, c.levels, 1);
    d.pow2Flag = c.pow2;
    s.addWithDamage(std::string(c.name) + ".wff", WFF_write(d));
  }
}

// Fonts: a few glyphs with images and one without, over an atlas.
void font() {
  Seeds s("font");
  FontwDesc d;
  std::string error;
  if (!FONTW_fromText("height 4\ngap 1\nglyph 65 4 0 0\n.##.\n#..#\n####\n#..#\nglyph 0x20 2 0 0\n"
                      "glyph 66 3 0 1\n##.\n###\n##.\n",
                      &d, &error))
    fail("font text: " + error);
  s.addWithDamage("glyphs.wff", FONTW_write(d));
  s.add("empty.wff", FONTW_write(FontwDesc()));
}

// Particle libraries: the writer's sample and its damaged variants.
void psy() {
  Seeds s("psy");
  s.addWithDamage("sample.psy", PSY_build(PSY_sampleLibrary()));
  int n = 0;
  for (const PsyDamaged& d : PSY_damagedFiles()) s.add("damaged-" + std::to_string(n++) + ".psy", d.bytes);
}

// String tables: entries with repeated ids, a skip, and each damage.
void slf() {
  Seeds s("slf");
  s.add("every-key.slf", SLF_write(SLF_everyKey()));
  SlfLayout texts;
  SlfSection t = SLF_object("object1", "text", "TEXT_EX");
  SLF_key(&t, "text", {"3"});
  SLF_key(&t, "align", {"6"});
  SLF_key(&t, "textwrap", {"1"});
  SLF_key(&t, "width", {"100"});
  texts.sections = {t, SLF_object("object2", "ab", "RECTANGLE")};
  s.add("texts.slf", SLF_write(texts));
  // Values past those a key holds (a decimal comma) and a colour of three parts.
  SlfSection r = SLF_object("object1", "fade", "RECTANGLE");
  SLF_key(&r, "yposition", {"0", "5"});
  SLF_key(&r, "uvs", {"0", "0", "1", "1", "0"});
  SLF_key(&r, "rectcolour", {"40", "0", "0"});
  SlfLayout values;
  values.sections = {r};
  s.add("values.slf", SLF_write(values));
}

void tdb() {
  Seeds s("tdb");
  std::vector<TdbEntry> entries = {{1, u"Start"}, {2, u"Options\nand more"}, {2, u"again"}, {40, u""}};
  const std::vector<uint8_t> table = TDB_write(entries, 2);
  s.add("table.tdb", table);
  s.add("empty.tdb", TDB_write({}));
  const TdbDamage damages[] = {TDB_OFFSET_PAST_POOL, TDB_UNTERMINATED_LAST, TDB_COUNT_TOO_LARGE, TDB_NEGATIVE_SKIP};
  for (TdbDamage d : damages) s.add("damaged-" + std::to_string(static_cast<int>(d)) + ".tdb", TDB_damage(table, d));
}

std::vector<uint32_t> pixels(uint32_t w, uint32_t h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < p.size(); ++i) p[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203u) | ((i & 3) ? 0 : 0xFF);
  return p;
}

void image() {
  Seeds s("image");
  s.addWithDamage("plain.tga", TGA_write32(8, 4, pixels(8, 4), false));
  // Runs of one colour so that the run-length packets are of both kinds.
  std::vector<uint32_t> runs = pixels(16, 4);
  for (size_t i = 0; i < 20; ++i) runs[i] = 0xFF808080u;
  s.addWithDamage("runs.tga", TGA_write32(16, 4, runs, true));
  s.addWithDamage("plain.bmp", BMP_write24(7, 5, pixels(7, 5)));
  s.add("one.bmp", BMP_write24(1, 1, pixels(1, 1)));
}

void hxx() {
  Seeds s("hxx");
  s.add("two.hxx", HXX_write({{"wood", 0.5f}, {"stone", 0.25f}}));
  std::vector<HxxFrame> many;
  for (int i = 0; i < 20; ++i) many.push_back({"frame" + std::to_string(i), 0.1f});
  const std::string text = HXX_write(many);
  s.add("many.hxx", text);
  s.add("cut.hxx", text.substr(0, text.size() / 2));
  s.add("zero.hxx", HXX_write({{"wood", 0.0f}}));
}

// Shader programs of each version the translator knows.
struct Shader {
  const char* name;
  std::vector<uint32_t> words;
};

std::vector<Shader> shaders() {
  std::vector<Shader> out;
  out.push_back({"bloom-a", BLOOM_shaderA()});
  out.push_back({"bloom-b", BLOOM_shaderB()});
  // The modifiers' shaders are many variations of a few programs: every 32nd.
  const std::vector<ModShaderFile> modifiers = MODS_allShaders();
  for (size_t i = 0; i < modifiers.size(); i += 32) out.push_back({nullptr, modifiers[i].words});
  ShaderBuilder b;
  SB_begin(&b, 0, 1, 1);
  SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
  SB_dcl(&b, PF_GFX_DECLUSAGE_COLOR, 0, SB_v(1));
  SB_op(&b, PF_GFX_SOP_M4x4, {SB_oPos(), SB_v(0), SB_c(0)});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oD(0), SB_v(1)});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oT(0), SB_v(0)});
  out.push_back({"vs11", SB_end(&b)});
  SB_begin(&b, 0, 2, 0);
  SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
  SB_def(&b, SB_c(90), 0.25f, 0.5f, 1.0f, 2.0f);
  SB_op(&b, PF_GFX_SOP_MOVA, {SB_mask(SB_a0(), "x"), SB_swizzle(SB_v(0), "x")});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_r(0), SB_relative(20)});
  SB_op(&b, PF_GFX_SOP_DP3, {SB_mask(SB_r(1), "x"), SB_r(0), SB_neg(SB_c(90))});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oPos(), SB_r(0)});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oFog(), SB_swizzle(SB_r(1), "x")});
  out.push_back({"vs20", SB_end(&b)});
  SB_begin(&b, 1, 1, 1);
  SB_op(&b, PF_GFX_SOP_TEX, {SB_t(0)});
  SB_op(&b, PF_GFX_SOP_MUL, {SB_r(0), SB_t(0), SB_v(0)});
  out.push_back({"ps11", SB_end(&b)});
  SB_begin(&b, 1, 1, 4);
  SB_op(&b, PF_GFX_SOP_TEX, {SB_r(0), SB_t(0)});
  SB_op(&b, PF_GFX_SOP_LRP, {SB_r(0), SB_c(1), SB_r(0), SB_c(2)});
  out.push_back({"ps14", SB_end(&b)});
  SB_begin(&b, 1, 2, 0);
  SB_dcl(&b, 0, 0, SB_t(0));
  SB_dclSampler(&b, PF_GFX_STT_2D, SB_s(0));
  SB_op(&b, PF_GFX_SOP_TEX, {SB_r(0), SB_t(0), SB_s(0)});
  SB_op(&b, PF_GFX_SOP_MUL, {SB_sat(SB_r(0)), SB_r(0), SB_c(0)});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oC(0), SB_r(0)});
  out.push_back({"ps20", SB_end(&b)});
  return out;
}

void gfxShader() {
  Seeds s("gfx_shader");
  int n = 0;
  for (const Shader& sh : shaders()) {
    const std::string name = sh.name ? sh.name : "modifier" + std::to_string(n++);
    if (sh.name)
      s.addWithDamage(name, wordBytes(sh.words));
    else
      s.add(name, wordBytes(sh.words));
  }
}

void glsl() {
  Seeds s("glsl");
  // The target's first byte picks the version word from its list; the words
  // after the version follow.
  const uint32_t versions[] = {PF_gfxVsVersion(1, 1), PF_gfxVsVersion(2, 0), PF_gfxPsVersion(1, 1),
                               PF_gfxPsVersion(1, 2), PF_gfxPsVersion(1, 3), PF_gfxPsVersion(1, 4),
                               PF_gfxPsVersion(2, 0)};
  int n = 0;
  for (const Shader& sh : shaders()) {
    uint8_t pick = 0xFF;
    for (uint8_t i = 0; i < 7; ++i)
      if (versions[i] == sh.words[0]) pick = i;
    if (pick == 0xFF) {
      fail("a shader of a version the translator's target does not pick");
      continue;
    }
    const Bytes body = wordBytes(std::vector<uint32_t>(sh.words.begin() + 1, sh.words.end()));
    const std::string name = sh.name ? sh.name : "modifier" + std::to_string(n++);
    if (sh.name)
      s.addWithDamage(name, concat({pick}, body), 1);
    else
      s.add(name, concat({pick}, body));
  }
}

// Models: every kind of content the loader reads, the beam with an
// attenuation texture of its own too.
HxdDesc fullModel() {
  HxdDesc d = HXD_fullModel();
  d.lights[2].attenuationTexture = 1;
  return d;
}

HxdDesc modifierModel() {
  HxdDesc d;
  d.textures = {"wood"};
  d.materials.push_back(HXD_simpleMaterial("skin", 0));
  d.materials[0].passes[0].modifier = "skin_d3d";
  d.materials.push_back(HXD_simpleMaterial("receiver", 0));
  d.materials[1].passes[0].modifier = "PROJRCVR_0_D3D";
  d.materials[1].value84 = -1;
  d.objectsPresent = true;
  HxdObject o;
  o.name = "body";
  o.levels = {{HXD_triangleBatch("skin", 12, 4, 2), HXD_triangleBatch("receiver", 6, 2)}};
  d.objects = {o};
  return d;
}

// Every type's compiled-in tuning as text, and all of them in one text.
void enemyTuning() {
  Seeds s("enemy_tuning");
  static const char* const kNames[] = {"Axeman",  "Swordman",       "TwoSwords",        "Cyclops",        "TridentGirl",
                                       "Gimp",    "TheLost",        "SpartoiSword",     "SpartoiTrident", "SpartoiTwoSwords",
                                       "SpartoiCyclops", "SpartoiAxeman", "Fetter",   "Dummy"};
  std::vector<EtuneType> all;
  for (const char* name : kNames) {
    const EnemyTypeTuning* t = ENEMY_compiledTuning(name);
    if (!t) {
      fail(std::string("no compiled tuning for ") + name);
      continue;
    }
    all.push_back(ETUNE_fromTuning(name, t));
    const std::string text = ETUNE_write({all.back()});
    s.addWithDamage(std::string(name) + ".txt", Bytes(text.begin(), text.end()));
  }
  s.add("all.txt", ETUNE_write(all));
}

void hxd() {
  Seeds s("hxd");
  s.addWithDamage("full.hxd", HXD_write(fullModel()));
  s.addWithDamage("modifiers.hxd", HXD_write(modifierModel()));
  s.add("scene.hxd", HXD_write(SMD_scene(10, 8, 3).model));
  s.add("figure.hxd", HXD_write(DEMO_figure(PLW_skeleton(10.0f), "wood")));
  s.add("one-object.hxd", HXD_write(HXD_oneObject("hero")));
  s.add("empty.hxd", HXD_write(HxdDesc()));
  // The finding of a declaration the device refuses, under the sunlight
  // modifier that read the pass's missing shader.
  s.add("refused-declaration-finding.hxd", HXD_write(HXD_refusedDeclaration("SUNLIGHT_1_D3D")));
}

void smd() {
  Seeds s("smd");
  // The target loads the model of SMD_scene(10, 8, 3): keys 0 to 3.
  const SmdScene scene = SMD_scene(10, 8, 3);
  s.addWithDamage("scene.smd", SMD_write(scene.tree));
  SmdDesc deep = scene.tree;
  SmdNode inner;
  inner.box = SMD_box(-5, 0, -5, 0, 5, 0);
  inner.key = 3;
  SmdNode leaf;
  leaf.box = SMD_box(-5, 0, -5, -2, 2, -2);
  leaf.key = 2;
  SMD_addChild(inner, 7, leaf);
  SMD_addChild(deep.root, 6, inner);
  s.addWithDamage("deep.smd", SMD_write(deep));
  SmdDesc wrongCount = scene.tree;
  wrongCount.countOverride = 99;
  s.add("wrong-count.smd", SMD_write(wrongCount));
  SmdDesc rootOnly;
  rootOnly.root.box = SMD_box(-10, -1, -10, 10, 1, 10);
  rootOnly.root.key = 0;
  s.add("root.smd", SMD_write(rootOnly));
}

// --- Shell files ------------------------------------------------------------

void soundbank() {
  Seeds s("soundbank");
  SbwWaveBank waves;
  waves.name = "fx";
  waves.waves = {SBW_tone(22050, 1, 200, 440.0, 8000), SBW_ramp(11025, 100, -50, 1), SBW_tone(44100, 2, 64, 880.0, 4000)};
  waves.waves[1].loopStart = 10;
  waves.waves[1].loopLength = 50;
  Bytes out;
  if (SBW_buildWaveBank(waves, &out)) s.addWithDamage("fx.wwb", out);
  waves.streamingOnly = 1;
  waves.name = "stream";
  if (SBW_buildWaveBank(waves, &out)) s.add("stream.wwb", out);

  SbwSoundBank bank;
  SbwSound hit;
  hit.tracks = {SbwTrack{{{"fx", 0}, {"fx", 1}}, 10, 20, 0}};
  SbwSound loop;
  loop.category = "music";
  loop.is3D = 1;
  loop.volume = -300;
  loop.tracks = {SbwTrack{{{"fx", 2}}, 0, 0, 1}, SbwTrack{{{"stream", 0}}, 50, 50, 0}};
  bank.sounds = {hit, loop};
  bank.cues = {{"hit", {0}}, {"both", {0, 1, 1}}};
  if (SBW_buildSoundBank(bank, &out)) s.addWithDamage("fx.wsb", out);
  if (out.empty()) fail("the sound bank writer refused its description");
  // A pair as the demo tree's bank texts make them.
  SbwTextBank text;
  std::string why;
  if (!SBW_bankFromText("cue Select tone 880 40\ncue Theme tone 220 60 loop\n", "UI", &text, &why)) {
    fail("the bank text was refused: " + why);
    return;
  }
  if (SBW_buildWaveBank(text.waves, &out)) s.add("text.wwb", out);
  if (SBW_buildSoundBank(text.sounds, &out)) s.add("text.wsb", out);
}

// The bytes and two more, chosen so that fuzzsetup::oneIn64 holds.
Bytes toOneIn64(Bytes bytes) {
  bytes.resize(bytes.size() + 2);
  for (uint32_t tail = 0; tail < 0x10000; tail++) {
    bytes[bytes.size() - 2] = static_cast<uint8_t>(tail);
    bytes[bytes.size() - 1] = static_cast<uint8_t>(tail >> 8);
    if (fuzzsetup::oneIn64(bytes.data(), bytes.size())) return bytes;
  }
  fail("no two bytes put the movie among one in 64");
  return bytes;
}

// Small movies, with and without sound, and cut copies: a tenth, and the
// header object alone (its size in bytes 16 to 23).
void movie() {
  Seeds s("movie");
  MovieDesc desc;
  desc.width = 32;
  desc.height = 16;
  desc.frames = 6;
  Bytes out;
  if (!MOVIE_canWrite()) return;
  if (!MOVIE_write(desc, &out)) {
    fail("the movie writer refused its description");
    return;
  }
  s.addWithDamage("tone.wmv", out);
  // The fuzz target plays one input in 64 through the decoder libraries
  // (fuzzsetup::oneIn64): a copy with two bytes after the end that it does.
  s.add("tone.wmv.real", toOneIn64(out));
  s.add("tone.wmv.tenth", Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.size() / 10)));
  uint64_t header = 0;
  for (int i = 7; i >= 0 && out.size() > 24; i--) header = header << 8 | out[16 + i];
  if (header > 0 && header < out.size())
    s.add("tone.wmv.header", Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(header)));
  desc.audioRate = 0;
  if (MOVIE_write(desc, &out)) {
    s.addWithDamage("silent.wmv", out);
    s.add("silent.wmv.real", toOneIn64(out));
  }
}

void mfsDirectory() {
  Seeds s("mfs_directory");
  const std::string a = "print('a')\n", b(3000, 'b'), c = "c";
  const MfsWriterFile files[] = {{"data/global/game.lua", a.data(), static_cast<uint32_t>(a.size())},
                                 {"data/Rome/big.bin", b.data(), static_cast<uint32_t>(b.size())},
                                 {"data/x.txt", c.data(), static_cast<uint32_t>(c.size())},
                                 {"empty", c.data(), 0}};
  MfsWriterOptions sorted;
  MfsWriterOptions unsorted;
  unsorted.sortDirectory = false;
  std::memcpy(unsorted.magic, "MFS3", 4);
  MfsWriterOptions small;
  small.blockSize = 512;
  Bytes out;
  if (MFSW_build(files, 4, sorted, &out)) s.addWithDamage("sorted.mfs", out);
  if (MFSW_build(files, 4, unsorted, &out)) s.addWithDamage("unsorted.mfs", out);
  if (MFSW_build(files, 3, small, &out)) s.add("small-blocks.mfs", out);
  if (MFSW_build(files, 0, sorted, &out)) s.add("empty.mfs", out);
  if (out.empty()) fail("the archive writer refused its files");
}

// --- Cut-scene scripts ----------------------------------------------------------

void cutscene() {
  Seeds s("cutscene");
  CsmwEvent start{"start-passive", 0, {{"feedbackin", {"in.fdb"}}, {"feedbackout", {"out.fdb"}}}, {}, {}};
  CsmwEvent anim{"animation", 5, {{"animName", {"walk"}}, {"filename", {"walk.ani"}}, {"maxChunkSize", {"4096"}}},
                 {{"0", "Bip01", "PlayerClass", "idle", "1", "2", "3", "4", "relative", "leave", "cleanskel", "keep"},
                  {"2", "Bip02", "GuardClass", "null", "null", "keep"}},
                 {}};
  CsmwEvent sound2D{"audio-def", 6, {{"name", {"click"}}}, {}, {"UI", "Select"}};
  CsmwEvent sound3D{"audio-def", 7, {{"name", {"hit"}}}, {}, {"Entity", "Hit", "0", "walk"}};
  CsmwEvent streamed{"audio-def", 8, {{"name", {"theme"}}}, {}, {"Theme", "Intro"}};
  const CsmDesc scene{{
      start, anim, sound2D, sound3D, streamed,
      {"audio-ref", 9, {{"name", {"click"}}, {"play", {}}}, {}, {}},
      {"camera", 10, {{"animname", {"cam.ani"}}}, {}, {}},
      {"camera", 11, {{"animname", {"missing.ani"}}}, {}, {}},
      {"fadeScreen", 12, {{"fade_from", {"0", "0", "0"}}, {"fade_to", {"0", "0", "0", "1"}}, {"frames", {"30"}}}, {}, {}},
      {"shakeScreen", 13, {{"values", {"1", "2", "3"}}}, {}, {}},
      {"message", 14, {{"message", {"ET_OPEN"}}, {"entityName", {"door"}}}, {}, {}},
      {"luastring", 15, {{"string", {"print(1, 2)"}}}, {}, {}},
      {"stop", 300, {{"filename", {"after.lua"}}}, {}, {}},
      {"loop", 400, {}, {}, {}},
  }};
  s.add("scene.cs", CSMW_write(scene));
  const std::string text = CSMW_write(scene);
  s.add("scene.cs.half", text.substr(0, text.size() / 2));
  const CsmDesc feedback{{{"start", 0, {}, {}, {}},
                          {"fadeScreen", 0, {{"fade_from", {"0", "0", "0", "0"}}, {"fade_to", {"0", "0", "0", "1"}}}, {}, {}},
                          {"padrumble", 2, {{"padindex", {"0"}}, {"rumbler", {"1"}}, {"value", {"0.5"}}}, {}, {}},
                          {"zoomcamera", 4, {{"amount", {"1.2"}}, {"duration", {"0.5"}}, {"pop", {}}}, {}, {}},
                          {"stop", 30, {}, {}, {}}}};
  s.add("effects.fdb", CSMW_write(feedback));
  s.addTexts("data", ".fdb");
}

void ini() {
  Seeds s("ini");
  // The target cuts the last byte off (it chooses whether the key callback
  // stops the parse): the texts end in a line end.
  s.addTexts("tests/data/game/settings", ".ini");
  s.add("values.ini", "[s]\nk = \"a, b\" c\nkey a b c\n; note\n[t] x\nq = \"open\nline\" next\n\n");
}

void settings() {
  Seeds s("settings");
  s.addTexts("tests/data/game/settings", ".ini");
  s.add("twice.ini", "[options]\nHUD = 1\nlanguagemask =\nHUD = 0\n[options]\nlanguagemask = uk, moon\n");
}

void configDat() {
  Seeds s("config_dat");
  // Every row of the options table with a value of its size.
  std::vector<ConfigRecord> records;
  const OptionRow* table = IV_getOptionTable();
  const ControlBinding* bindings = IV_getDefaultBindings();
  int binding = 0;
  for (int i = 0; i < OPTION_ROWS; ++i) {
    const std::string key(table[i].key, strnlen(table[i].key, sizeof table[i].key));
    if (table[i].custom)
      records.push_back({key, CONFIG_binding(bindings[binding++].data)});
    else if (key == "GAMMA")
      records.push_back({key, CONFIG_float(0.75f)});
    else if (key == "SCRRES")
      records.push_back({key, CONFIG_screenSize(800, 600)});
    else
      records.push_back({key, CONFIG_word(key == "MUSIC" || key == "SFX" ? 80 : 1)});
  }
  const Bytes whole = CONFIG_build(records);
  s.addWithDamage("all.dat", whole);
  s.add("gamma-only.dat", CONFIG_build({records[0]}));
  std::vector<ConfigRecord> odd = {records[0], records[1]};
  odd[0].length = 2;
  odd.push_back({"UNKNOWN", CONFIG_word(5)});
  s.add("odd-lengths.dat", CONFIG_build(odd));
  s.add("cut-record.dat", CONFIG_build(records, 30));
}

void gameChunks() {
  Seeds s("game_chunks");
  // The tag looked for, then a run of chunks {tag, size, data}.
  const auto chunk = [](uint32_t tag, uint32_t size, uint32_t dataBytes) {
    Bytes out;
    putU32(&out, tag);
    putU32(&out, size);
    out.resize(out.size() + dataBytes, static_cast<uint8_t>(tag));
    return out;
  };
  Bytes run = concat(concat(chunk(1, 4, 4), chunk(2, 0, 0)), chunk(3, 6, 6));
  for (uint32_t tag : {1u, 3u, 4u}) {
    Bytes head;
    putU32(&head, tag);
    s.addWithDamage("run-" + std::to_string(tag), concat(head, run), 4);
  }
  Bytes wrap;
  putU32(&wrap, 2);
  s.add("wrap", concat(concat(wrap, chunk(1, 0xFFFFFFF8u, 0)), chunk(2, 0, 0)));
}

void slotFile() {
  Seeds s("slot_file");
  // The target's slots: 1,024 data bytes and an 8-byte user block.
  SlotWriterSlot slot;
  slot.dataSize = 1024;
  slot.userSize = 8;
  slot.userBlock = {1, 2, 3, 4, 5, 6, 7, 8};
  slot.flags = 0x600;
  slot.packets = {{SLOTW_tag("AAAA"), 1, 2, Bytes(40, 0xA1)},
                  {SLOTW_tag("BBBB"), 3, 4, Bytes(7, 0xB2)},
                  {SLOTW_tag("CCCC"), 5, 6, {}},
                  {SLOTW_tag("ZZZZ"), 0, 0, Bytes(12, 0xEE)}};
  Bytes image;
  if (!SLOTW_build(slot, &image)) {
    fail("the slot writer refused its packets");
    return;
  }
  // Mode 0: the slot as it is; mode 2: loaded with the capture flag.
  s.addWithDamage("slot", concat({0}, image), 1);
  s.add("slot-capture", concat({2}, image));
  Bytes lie = image;
  SLOTW_lie(&lie, 1024, 8, 1, SLOTW_FIELD_SIZE, 5000);
  s.add("slot-lie", concat({0}, lie));
  // Mode 1: resealed by the target, so a flipped header byte gets past the CRC.
  Bytes flipped = image;
  SLOTW_flipByte(&flipped, SLOTW_packetOffset(image, 8, 0) + 4);
  s.add("slot-resealed", concat({1}, flipped));
  // Mode 4: records {tag choice, length, data} the target builds a slot from;
  // mode 12 makes one header lie (the last six bytes).
  Bytes records = {4, 0, 3, 1, 2, 3, 1, 5, 9, 9, 9, 9, 9, 2, 0, 3, 2, 7, 7};
  s.add("records", records);
  records[0] = 12;
  for (uint8_t b : {1, 1, 0x10, 0, 0, 0}) records.push_back(b);
  s.add("records-lie", records);
}

// Slot files whose user block is the game's summary: a whole one, times and
// volumes out of range, cleared marks, and a user size one byte short.
void saveSummary() {
  Seeds s("save_summary");
  struct Variant {
    const char* name;
    uint32_t hours, music, userSize;
    uint16_t mark;
  } const variants[] = {{"summary", 12, 80, 36, 1},
                        {"summary-long-time", 500, 80, 36, 1},
                        {"summary-loud", 1, 300, 36, 1},
                        {"summary-no-marks", 1, 80, 36, 0},
                        {"summary-short", 1, 80, 35, 1}};
  for (const Variant& v : variants) {
    PacketWriterSummary w;
    w.markA = w.markB = v.mark;
    w.hours = v.hours;
    w.minutes = 59;
    w.seconds = 30;
    w.counts[0] = 3;
    w.counts[3] = 255;
    w.options[2] = v.music;
    SlotWriterSlot slot;
    slot.dataSize = 256;
    slot.userSize = v.userSize;
    slot.userBlock = PKTW_summary(w);
    slot.flags = 0x600;
    slot.packets = {{SLOTW_tag("PLAY"), 1, 0, Bytes(16, 0x11)}};
    Bytes image;
    if (!SLOTW_build(slot, &image)) {
      fail("the slot writer refused the summary slot");
      return;
    }
    s.addWithDamage(v.name, image);
  }
}

void gamePackets() {
  Seeds s("game_packets");
  // Mode 0: packets as they are, of the fixture's names and of others.
  PacketWriterFlags flags;
  flags.flags = {{0, 1, "doneSoR"}, {2, PKTW_floatBits(2.5f), "ratio"}, {1, 7, "kills"}, {1, 9, "unknown"}, {0, 1, ""}};
  s.addWithDamage("flags", concat({0}, PKTW_flags(flags)), 1);
  PacketWriterFlags cut = flags;
  cut.cutTo = 30;
  s.add("flags-cut", concat({0}, PKTW_flags(cut)));
  PacketWriterFlags lying = flags;
  lying.statedCount = 9;
  lying.flags[1].statedLength = 200;
  s.add("flags-lie", concat({0}, PKTW_flags(lying)));
  // Mode 1: records the target builds a packet from.
  s.add("records", Bytes{1, 0, 0, 1, 5, 1, 0x82, 2, 9, 7, 0x83, 0, 3, 3, 3, 'a', 'b', 'c'});
  s.add("records-lie", Bytes{1, 0x83, 20, 1, 5, 30, 0x82});
  // PUPS: packets as they are (mode 2) and records (mode 3).
  PacketWriterPickups pickups;
  pickups.entries = {{0, 0x3}, {3, 0x8}, {7, 0xfff}, {12, 0xe}, {40, 1}};
  s.addWithDamage("pickups", concat({2}, PKTW_pickups(pickups)), 1);
  PacketWriterPickups wide = pickups;
  wide.headerSize = 9;
  wide.entrySize = 12;
  s.add("pickups-wide", concat({2}, PKTW_pickups(wide)));
  PacketWriterPickups cutPickups = pickups;
  cutPickups.cutTo = 27;
  s.add("pickups-cut", concat({2}, PKTW_pickups(cutPickups)));
  PacketWriterPickups lyingPickups = pickups;
  lyingPickups.statedCount = 200;
  lyingPickups.entrySize = 5;
  s.add("pickups-lie", concat({2}, PKTW_pickups(lyingPickups)));
  s.add("pickups-records", Bytes{3, 4, 8, 0, 0, 3, 8, 0, 0, 0, 7, 0xff, 0x0f, 0, 0});
  s.add("pickups-records-lie", Bytes{3, 2, 6, 0x85, 11, 1, 1, 0, 0, 0});
  // IVBE: packets as they are (mode 4) and records (mode 5), over the
  // target's two locations W/L/S1 and W/L/S2.
  PacketWriterBackEnd backEnd;
  backEnd.locations.resize(2);
  backEnd.locations[0].state = 2;
  backEnd.locations[0].names = {"W", "L", "S2"};
  backEnd.locations[1].names = {"W", "L", "S1", "TP1"};
  s.addWithDamage("backend", concat({4}, PKTW_backEnd(backEnd)), 1);
  PacketWriterBackEnd lyingBackEnd = backEnd;
  lyingBackEnd.locations[1].statedSize = 400;
  s.add("backend-lie", concat({4}, PKTW_backEnd(lyingBackEnd)));
  s.add("backend-records", Bytes{5, 0, 0, 2, 0, 1, 3, 0, 1, 0, 1, 2, 6});
  // BENT: packets as they are (mode 6, version 1) and records (mode 7).
  PacketWriterEntityLocation here;
  here.names = {"W", "L", "S1"};
  here.entities = {{15, 1, "door", PKTW_gateState(1)}, {13, 1, "pot", PKTW_breakableState(4)},
                   {11, 0, "lever", PKTW_contextState(true, false)}};
  PacketWriterEntityLocation later = here;
  later.names = {"W", "L", "S2"};
  s.addWithDamage("entities", concat({6}, PKTW_entities({{here, later}})), 1);
  s.add("entities-old", concat({14}, PKTW_entities({{here}})));
  s.add("entities-records", Bytes{7, 0, 0, 1, 3, 2, 0, 1, 4, 4, 2, 1, 2, 2, 1, 0, 3, 0xe3});
}

// --- World files ------------------------------------------------------------

void wcd() {
  Seeds s("wcd");
  WcdMesh grid = WCD_gridMesh(4, 3, 1.0f, 0.5f, 0.25f, 0.0f);
  for (size_t i = 0; i < grid.triangles.size(); ++i) {
    grid.triangles[i].items.push_back(WCD_surface("grnd", static_cast<int32_t>(i % 2)));
    if (i % 3 == 0) grid.triangles[i].items.push_back(WCD_floatSurface("fric", 0.5f));
  }
  s.addWithDamage("grid.wcd", WCD_build(grid));
  s.add("plain.wcd", WCD_build(WCD_gridMesh(2, 2, 2.0f)));
  WcdWriteOptions open;
  open.openCycleFace = 1;
  s.add("open-cycle.wcd", WCD_build(grid, open));
  WcdWriteOptions twin;
  twin.unmutualTwin = 2;
  s.add("unmutual.wcd", WCD_build(grid, twin));
  WcdWriteOptions dropped;
  dropped.surfaceWordsDropped = 3;
  s.add("dropped.wcd", WCD_build(grid, dropped));
  WcdMesh demo;
  std::string why;
  if (WCD_fromText(readText(g_source / "data/Rome/SoR/CX00/CX00.wcd.txt").c_str(), &demo, &why))
    s.add("demo.wcd", WCD_build(demo));
  else
    fail("the demo collision text: " + why);
}

void wnd() {
  Seeds s("wnd");
  const WndNetwork grid = WND_gridNetwork(5, 4, 2.0f, 2, 3.0f);
  s.addWithDamage("grid.wnd", WND_build(grid));
  s.add("small.wnd", WND_build(WND_gridNetwork(2, 1, 1.0f, 1, 1.0f)));
  WndWriteOptions wrong;
  wrong.nodeCount = 50;
  s.add("wrong-count.wnd", WND_build(grid, wrong));
  WndWriteOptions cells;
  cells.cellCount = 1;
  s.add("wrong-cells.wnd", WND_build(grid, cells));
  WndNetwork zeroCells = grid;
  zeroCells.grid.cellSize = 0.0f;
  s.add("zero-cell-size.wnd", WND_build(zeroCells));
  s.add("empty-grid-finding.wnd", WND_emptyGridFinding());
  WndNetwork demo;
  std::string why;
  if (WND_fromText(readText(g_source / "data/Rome/SoR/CX00/CX00.wnd.txt").c_str(), &demo, &why))
    s.add("demo.wnd", WND_build(demo));
  else
    fail("the demo network text: " + why);
}

// --- Scripts and effects ----------------------------------------------------

void seCompiler() {
  Seeds s("se_compiler");
  s.addTexts("tests/data", ".se");
}

// Spawn-manager command lists: the tests' authored lists.
void spm() {
  Seeds s("spm");
  s.addTexts("tests/data/level/spm", ".spm");
  s.add("notes.spm", "grouplimit 0\nspawn SwordmanClass 2 0 0.1 // two\nwait 5 -- five\nwait 5 seconds\n"
                     "spawn(\"C\",3,0,2)--three\nwaitgroupdead\n");
}

// Settings tables of the environment target: every key kind, colours and
// vectors of the wrong length, "FOG" colours and repeated fog-plane counts.
void envSettings() {
  Seeds s("env_settings");
  s.add("fog", ENV_settingsLua({ENV_number("FOG", 1), ENV_list("fogColor", {0.2, 0.3, 0.4}), ENV_number("fogNear", 5),
                                ENV_number("fogFar", 80), ENV_string("fogPlaneColor", "FOG")}));
  s.add("sky", ENV_settingsLua({ENV_number("sky", 1), ENV_list("SkyHorizonColor", {0.3, 0.3, 0.4}),
                                ENV_list("SkySunDirection", {0, 1}), ENV_list("SkyNadirColor", {0, 0, 0}),
                                ENV_list("clearBackground", {0.1, 0.2, 0.3}), ENV_string("name", "dusk")}));
  s.add("clouds", ENV_settingsLua({ENV_number("Clouds", 1), ENV_string("CloudsColor", "fog"),
                                   ENV_list("CloudsCenter", {1, 2, 3, 4}), ENV_list("Wind", {0, 1, 0})}));
  s.add("planes", ENV_settingsLua({ENV_number("fogPlaneCount", 8), ENV_number("fogPlaneCount", -3),
                                   ENV_list("fogPlaneDrift", {1, 0, 0}), ENV_string("fogPlaneTexture", "fogTex"),
                                   ENV_list("shadowOveridePoint", {1, 2, 3})}));
}

void pea() {
  Seeds s("pea");
  s.addTexts("tests/data", ".pea");
}

// Operations of the enemy tuning target: (0..2) a tuning call with type,
// row, field and a 16-bit value; (3) an editable variable with its value,
// integer and switch; (4) a level.
void enemyScript() {
  Seeds s("enemy_script");
  s.add("level-vars", Bytes{0, 0, 1, 0, 0x80, 0x02, 0, 0, 5, 1, 0x40, 0, 0, 2, 0, 2, 0x00, 0x01});
  s.add("definitions", Bytes{1, 0, 4, 1, 0x00, 0x03, 1, 0, 0, 0, 0x40, 0, 1, 1, 5, 0, 0x40, 0});
  s.add("sequences", Bytes{2, 0, 1, 2, 3, 0, 2, 0, 16, 4, 0x10, 0, 2, 0, 17, 2, 1, 0});
  s.add("variables", Bytes{3, 1, 0, 0, 3, 1, 3, 2, 0, 0, 0, 1, 3, 4, 0, 0, 0, 1, 3, 0, 0x00, 0x08, 0, 0});
  s.add("levels", Bytes{4, 0, 4, 9, 4, 0xfd, 4, 3, 0, 1, 2, 5, 0x00, 0x04});
}

// Operations of the boss library target: (0..2) a tuning call with boss,
// row, key and a 16-bit value; (3) an anim-sound list with class, capacity
// and entity capacity; (4) an anim sound with class, animation, bank and
// cue form and frame; (5) a slot load or flush with class; (6) an editable
// variable with its value, integer and switch; (7) a bind of an animation.
void bossScript() {
  Seeds s("boss_script");
  s.add("tunings", Bytes{0, 1, 2, 0, 0x80, 0x02, 1, 0, 4, 3, 0, 0x03, 2, 1, 4, 3, 0x10, 0, 2, 4, 1, 1, 0, 0});
  s.add("anim-sounds", Bytes{3, 1, 4, 2, 4, 1, 0, 0x10, 12, 4, 1, 1, 0x20, 3, 4, 1, 3, 0, 5, 4, 1, 1, 1, 9, 7, 1, 7, 2});
  s.add("variables", Bytes{6, 0, 0, 0x08, 0, 0, 6, 1, 0, 0, 3, 0, 6, 2, 0, 0, 0, 1, 6, 10, 0, 0, 2, 0, 6, 3, 0x60, 0, 0, 0});
  s.add("slots", Bytes{5, 0, 1, 5, 1, 1, 5, 0, 3, 5, 1, 4});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds <output folder> <source folder>\n");
    return 2;
  }
  g_out = argv[1];
  g_source = argv[2];
  standalone::startMemory();
  animFile();
  billboards();
  bossScript();
  configDat();
  cutscene();
  enemyScript();
  enemyTuning();
  font();
  gameChunks();
  gamePackets();
  gfxShader();
  glsl();
  hxd();
  hxx();
  image();
  ini();
  mfsDirectory();
  movie();
  envSettings();
  pea();
  psy();
  seCompiler();
  settings();
  saveSummary();
  slotFile();
  smd();
  spm();
  soundbank();
  slf();
  tdb();
  wcd();
  wff();
  wim();
  wnd();
  return g_failures ? 1 : 0;
}
