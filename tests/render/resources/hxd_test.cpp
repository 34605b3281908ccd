#include "render/resources/hxd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/hxd_fixture.h"
#include "render/resources/stream.h"
#include "shell/core/bytes.h"

namespace EMBER_TEST_FILE {

namespace {

std::vector<std::string> g_failures;
void recordFailure(const char* text) { g_failures.push_back(text); }

class Hxd : public HxdUp {
 protected:
  void SetUp() override {
    HxdUp::SetUp();
    g_failures.clear();
  }
  // Loads with the fail routine returning; answers the failure texts.
  std::vector<std::string> loadFailing(const std::string& name, bool async) {
    hx_hxdSetFailHook(recordFailure);
    if (async)
      loadAsync(name);
    else
      EXPECT_EQ(0, DB_loadHxd(path(name).c_str(), 1));
    hx_hxdSetFailHook(nullptr);
    return g_failures;
  }
};

TEST_F(Hxd, AFileWithoutFlagsGivesAnEmptyModel) {
  writeHxd("empty", HxdDesc{});
  HX_MODEL* m = loadSync("empty");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(0u, m->objectCount);
  EXPECT_EQ(0u, m->boneCount);
  EXPECT_EQ(nullptr, *DB_getList(DB_KIND_MATERIAL));
  EXPECT_EQ(nullptr, *DB_getList(DB_KIND_LIGHT));
  EXPECT_EQ(0u, DB_getHxdLightCount(path("empty").c_str()));
  // Asynchronously too, with no texture chunk to read.
  unloadAll("empty");
  loadAsync("empty");
  m = DB_findModel(path("empty").c_str());
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(0u, m->objectCount);
}

TEST_F(Hxd, SynchronousAndAsynchronousLoadsGiveTheSameDatabase) {
  writeHxd("tree", fullDesc());
  ASSERT_NE(nullptr, loadSync("tree"));
  const std::string sync = dump();
  EXPECT_NE(std::string::npos, sync.find("object trunk")) << sync;
  EXPECT_NE(std::string::npos, sync.find("light beam")) << sync;
  EXPECT_EQ(3u, DB_getHxdLightCount(path("tree").c_str()));
  unloadAll("tree");
  EXPECT_EQ(nullptr, *DB_getList(DB_KIND_MATERIAL));
  const int frames = loadAsync("tree");
  EXPECT_GE(frames, 10);
  EXPECT_EQ(sync, dump());
}

TEST_F(Hxd, WhatTheFileGivesLandsInTheRecords) {
  writeHxd("tree", fullDesc());
  HX_MODEL* m = loadSync("tree");
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(2u, m->boneCount);
  EXPECT_STREQ("knee", m->boneNames[1]);
  EXPECT_EQ(5.0f, m->frame0Bones[0].m[3][0]);
  ASSERT_EQ(2u, m->objectCount);
  HX_OBJECT* trunk = m->objects[0];
  EXPECT_EQ(m, trunk->model);
  EXPECT_EQ(HX_OBJECT_MASTER | HX_OBJECT_DYNAMIC | HX_OBJECT_NAMED, trunk->flags);
  // The sphere as stored when no batch is skinned.
  EXPECT_EQ(1.0f, trunk->sphere[0]);
  EXPECT_EQ(10.0f, trunk->link.local.m[3][0]);
  EXPECT_EQ(2u, trunk->batchCount);
  EXPECT_TRUE(m->objects[1]->flags & HX_OBJECT_SKINNED);
  const PBATCH* billboard = m->objects[1]->batches[1];
  EXPECT_EQ(HX_PRIMITIVETYPE_BILLBOARD, billboard->type);
  ASSERT_EQ(8u + 16 + 5 * 12, billboard->billboardInfoSize);  // flags, push and normal, five positions
  EXPECT_EQ(0x6u, BYTES_getU32(static_cast<const uint8_t*>(billboard->billboardInfo)));
  HX_LIGHT* sun = DB_getLight(path("tree").c_str(), 0);
  ASSERT_NE(nullptr, sun);
  EXPECT_EQ(HX_LIGHT_DIRECTIONAL, sun->type);
  EXPECT_EQ(1.0f, sun->nearRange);  // 0.5 in the file
  EXPECT_EQ(-1.0f, sun->link.world.m[2][2]);
  EXPECT_EQ(1.0f, sun->colour[3]);
  HX_LIGHT* beam = DB_findLight(path("tree").c_str(), "beam");
  ASSERT_NE(nullptr, beam);
  EXPECT_EQ(HX_LIGHT_SPOT, beam->type);
  EXPECT_STREQ(path("wood").c_str() + 0, path("wood").c_str());
  EXPECT_EQ(m->objects[0]->batches[0]->material->passes[0].stages[0].texture, beam->projectorTexture);
  EXPECT_NE(nullptr, beam->attenuationTexture);  // the default "$(HX)\attenuation"
  sun->refCount--;
  beam->refCount--;
}

TEST_F(Hxd, TextureNamesStreamAsTheyAreOrWithWim) {
  const struct {
    const char* name;
    const char* streamed;
  } cases[] = {{"wood", "$(RENDER)\\wood.wim"}, {"fire.hxx", "$(RENDER)\\fire.hxx"}, {"FIRE.HXX", "$(RENDER)\\FIRE.HXX"},
               {"a.tga", "$(RENDER)\\a.tga.wim"}};
  for (const auto& c : cases) {
    char out[260];
    hx_hxdStreamName(c.name, out, sizeof out);
    EXPECT_STREQ(c.streamed, out);
  }
}

// A texture that has no ".wim" file cannot be streamed; the load does not
// wait for it, and the texture loader reads the file it finds.
TEST_F(Hxd, ATextureThatCannotBeStreamedIsNotWaitedFor) {
  writeFile("rock.tga", TGA_write32(2, 2, {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u}, false));
  HxdDesc d;
  d.textures = {"rock"};
  d.materials = {HXD_simpleMaterial("stone", 0)};
  writeHxd("rocks", d);
  loadAsync("rocks");
  HX_MATERIAL* m = DB_getMaterial(path("rocks").c_str(), "stone");
  ASSERT_NE(nullptr, m);
  EXPECT_NE(std::string::npos, std::string(m->passes[0].stages[0].texture->name).find("rock"));
  m->refCount--;
}

// A texture loaded before leaves its streamed file unused: the file's data
// is freed with its entry.
TEST_F(Hxd, AStreamedFileOfATextureLoadedBeforeIsFreed) {
  HxdDesc d;
  writeTexture("wood.wim");
  d.textures = {"wood"};
  d.materials = {HXD_simpleMaterial("bark", 0)};
  writeHxd("first", d);
  writeHxd("second", d);
  // The first file's model and material are held through the purge below.
  HX_MODEL* first = loadSync("first");
  first->refCount++;
  HX_MATERIAL* bark = DB_getMaterial(path("first").c_str(), "bark");
  ASSERT_NE(nullptr, bark);
  const uint32_t pool = poolUsed();
  loadAsync("second");
  char name[260];
  hx_hxdStreamName("wood", name, sizeof name);
  char expanded[260];
  FILE_expandPath(name, expanded);
  EXPECT_EQ(0, hx_streamExists(expanded));
  unloadAll("second");
  EXPECT_EQ(pool, poolUsed());
  EXPECT_EQ(1, bark->passes[0].stages[0].texture->refCount);
  bark->refCount--;
  first->refCount--;
}

TEST_F(Hxd, ADirectionalProjectorGetsAnOrthographicProjection) {
  HxdDesc d;
  d.textures = {"wood"};
  writeTexture("wood.wim");
  d.lightsPresent = true;
  HxdLight l;
  l.name = "shadow";
  l.projector = 1;
  l.type = 2;
  l.fov = 0.5f;
  l.aspect = 2.0f;
  l.projectorTexture = 0;
  l.attenuationTexture = 0;
  l.staticScale = 2.0f;
  d.lights = {l};
  writeHxd("proj", d);
  loadSync("proj");
  HX_LIGHT* light = DB_getLight(path("proj").c_str(), 0);
  ASSERT_NE(nullptr, light);
  EXPECT_EQ(HX_LIGHT_DIRECTIONAL, light->type);
  EXPECT_NEAR(57.2958f, 1.0f / light->projection.m[0][0], 1e-3f);
  EXPECT_NEAR(28.6479f, -1.0f / light->projection.m[1][1], 1e-3f);
  EXPECT_NEAR(2.0f * light->projection.m[0][0], light->staticProjection.m[0][0], 1e-6f);
  light->refCount--;
}

TEST_F(Hxd, APerspectiveProjectorMapGetsItsOwnSurface) {
  HxdDesc d = fullDesc();
  d.lights[2].material = "bark";
  d.lights[2].mapWidth = 64;
  d.lights[2].mapHeight = 32;
  writeHxd("map", d);
  loadSync("map");
  HX_LIGHT* beam = DB_getLight(path("map").c_str(), 2);
  ASSERT_NE(nullptr, beam);
  ASSERT_NE(nullptr, beam->projectorSurface);
  EXPECT_EQ(64, beam->projectorSurface->width);
  EXPECT_STREQ("Procedural projector map", beam->projectorTexture->name);
  beam->refCount--;
  unloadAll("map");
  EXPECT_EQ(nullptr, *DB_getList(DB_KIND_LIGHT));
}

// Unloading at each step before the end frees everything the load made.
TEST_F(Hxd, UnloadingAtEveryStepLeaksNothing) {
  writeHxd("tree", fullDesc());
  const uint32_t poolBefore = poolUsed();
  const uint32_t resourcesBefore = PF_headlessGfxCounters()->resourcesAlive;
  // Step 6 goes on to step 7 in the same call once the textures are in.
  for (int stop : {1, 2, 3, 4, 5, 6, 8, 9, 10}) {
    int32_t id = -1;
    ASSERT_EQ(1, DB_loadHxdAsync(path("tree").c_str(), 1, &id, nullptr, nullptr));
    HXDInfo* e = DB_findHxd(path("tree").c_str());
    ASSERT_NE(nullptr, e);
    for (int guard = 0; e->step < stop && !e->complete && guard < 10000; ++guard) {
      HX_streamPoll();
      DB_hxdAsyncPump();
      PF_sleepMs(1);
    }
    ASSERT_FALSE(e->complete) << stop;
    EXPECT_EQ(stop, e->step);
    DB_hxdAsyncUnload(id);
    DB_hxdAsyncPump();
    EXPECT_EQ(nullptr, DB_findHxd(path("tree").c_str())) << stop;
    DB_purgeAll();
    EXPECT_EQ(poolBefore, poolUsed()) << "step " << stop;
    EXPECT_EQ(resourcesBefore, PF_headlessGfxCounters()->resourcesAlive) << "step " << stop;
  }
}

TEST_F(Hxd, AMaterialLargerThanTheBufferLoadsAsynchronously) {
  HxdDesc d;
  writeTexture("wood.wim");
  d.textures = {"wood"};
  HxdMaterial big = HXD_simpleMaterial("big", 0);
  big.passes[0].params.assign(70000, 7);
  d.materials = {HXD_simpleMaterial("small", 0), big};
  d.objectsPresent = true;
  HxdObject o;
  o.name = "huge";
  o.levels = {{HXD_triangleBatch("big", 4000, 100)}};
  d.objects = {o};
  writeHxd("big", d);
  loadAsync("big");
  HX_MODEL* m = DB_findModel(path("big").c_str());
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(1u, m->objectCount);
  EXPECT_EQ(4000u, m->objects[0]->batches[0]->vertexCount);
  HX_MATERIAL* mat = DB_getMaterial(path("big").c_str(), "big");
  ASSERT_NE(nullptr, mat);
  mat->refCount--;
}

// Values the loader has no reading for (a chunk version, a light or
// projector type, a batch's primitive kind), and a file that is missing, are
// refused as any other damage: the file is named once on the debug output,
// with the chunk, its offset and the value, and the load answers 0 with no
// model and nothing left behind, read synchronously or streamed.
TEST_F(Hxd, UnknownValuesAndAMissingFileAreRefusedNamingTheFile) {
  struct Case {
    const char* name;
    void (*spoil)(HxdDesc& d);  // null: no file is written
    const char* says;           // after `model "<file>" not loaded: `
  };
  const Case cases[] = {
      {"matversion", [](HxdDesc& d) { d.materials[0].version = 3; },
       "chunk MAT_, offset [0-9]+: a material chunk of version 3, where only version 0 is read"},
      {"pbversion", [](HxdDesc& d) { d.objects[0].levels[0][0].version = 1; },
       "chunk PB__, offset [0-9]+: a batch chunk of version 1, where only version 0 is read"},
      {"lighttype", [](HxdDesc& d) { d.lights[0].type = 9; },
       "chunk LITI, offset [0-9]+: the light \"sun\" is of the unknown type 9 \\(1 spot, 2 directional, 3 point, "
       "4 ambient\\)"},
      {"projtype", [](HxdDesc& d) { d.lights[2].type = 3; },
       "chunk LITI, offset [0-9]+: the projector \"beam\" is of type 3, where a projector is spot \\(1\\) or "
       "directional \\(2\\)"},
      {"unindexed", [](HxdDesc& d) { d.objects[0].levels[0][0].type = 1; },
       "chunk PB__, offset [0-9]+: a batch of type 0x00000001 with 10 primitives, where only indexed batches "
       "\\(type 2\\) hold them"},
      {"fan", [](HxdDesc& d) { d.objects[0].levels[0][0].primitiveType = 6; },
       "chunk PB__, offset [0-9]+: a batch of primitive type 6, where a batch holds triangle lists \\(4\\) or "
       "strips \\(5\\)"},
      {"missing", nullptr, "the file is missing"},
  };
  const uint32_t resourcesBefore = PF_headlessGfxCounters()->resourcesAlive;
  for (const Case& c : cases)
    for (bool async : {false, true}) {
      const std::string name = std::string(c.name) + (async ? "_streamed" : "");
      SCOPED_TRACE(name);
      if (c.spoil) {
        HxdDesc d = fullDesc();
        c.spoil(d);
        writeHxd(name, d);
      }
      ::testing::internal::CaptureStderr();
      if (async)
        loadAsync(name);
      else
        EXPECT_EQ(0, DB_loadHxd(path(name).c_str(), 1));
      const std::string said = ::testing::internal::GetCapturedStderr();
      EXPECT_THAT(said, ::testing::ContainsRegex("model \"([^\"]*/)?" + name + "\\.hxd\" not loaded: " + c.says + "\n"));
      EXPECT_EQ(said.find(" not loaded: "), said.rfind(" not loaded: ")) << said;
      EXPECT_EQ(nullptr, DB_findModel(path(name).c_str()));
      DB_purgeAll();
      EXPECT_EQ(resourcesBefore, PF_headlessGfxCounters()->resourcesAlive);
    }
}

// A header whose flags claim a chunk the file does not hold, or leave out
// one it holds, and a directory that lists another chunk than the file
// holds at a place, are refused: each chunk read must be the one the flags
// give next, as the directory lists it. The texture chunk's own tag is free.
TEST_F(Hxd, ChunksThatAreNotTheOnesTheHeaderClaimsAreRefused) {
  // A model of textures, materials and objects without bones or lights (as
  // a weapon), and the full one.
  const auto weapon = [this] {
    HxdDesc d = fullDesc();
    d.bones = false;
    d.boneNames.clear();
    d.lightsPresent = false;
    d.lights.clear();
    for (HxdObject& o : d.objects)
      for (auto& level : o.levels)
        for (HxdBatch& b : level) b.palette.clear();
    return d;
  };
  struct Case {
    const char* name;
    bool full;                                 // the full model, else the weapon
    void (*spoil)(std::vector<uint8_t>& bytes);  // the file's bytes
    const char* says;
  };
  const Case cases[] = {
      // Every flag set, with the unread header bytes after them.
      {"claimsall", false,
       [](std::vector<uint8_t>& b) {
         const uint8_t all[4] = {0xff, 0xff, 0xff, 0x7f};
         std::copy(all, all + 4, b.begin() + 32);
       },
       "chunk BONI, offset [0-9]+: the chunk at offset [0-9]+ is a 'OBJI' chunk where the header's flags \\(0xff\\) "
       "give the 'BONI' chunk"},
      {"claimslights", false, [](std::vector<uint8_t>& b) { b[32] |= HXD_HAS_LIGHTS; },
       "chunk LITI, offset [0-9]+: [0-9]+ bytes are read where 0 remain"},
      // The texture chunk claimed by a file of one object: its object
      // information is not read as textures.
      {"claimstextures", false,
       [](std::vector<uint8_t>& b) {
         b = HXD_write(HXD_oneObject("blade"));
         b[32] |= HXD_HAS_TEXTURES;
       },
       "chunk TEXI, offset [0-9]+: the chunk at offset 80 is a 'OBJI' chunk where the header's flags \\(0x05\\) give "
       "the 'TEXI' chunk"},
      {"bonesleft", true, [](std::vector<uint8_t>& b) { b[32] &= ~HXD_HAS_BONES; },
       "chunk OBJI, offset [0-9]+: the chunk at offset [0-9]+ is a 'BONI' chunk where the header's flags "
       "\\(0x0d\\) give the 'OBJI' chunk"},
      {"lightsleft", true, [](std::vector<uint8_t>& b) { b[32] &= ~HXD_HAS_LIGHTS; },
       "chunk LITI, offset [0-9]+: the directory lists this chunk \\(entry 13\\), which the header's flags "
       "\\(0x07\\) leave unread"},
      // The directory's entry of the first material given another tag.
      {"directory", true, [](std::vector<uint8_t>& b) { BYTES_putU32(&b[64 + 8], HXD_TAG('X', 'X', 'X', 'X')); },
       "chunk MAT_, offset [0-9]+: the chunk at offset [0-9]+ is a 'MAT_' chunk where the directory's entry 1 lists "
       "'XXXX'"},
  };
  const uint32_t resourcesBefore = PF_headlessGfxCounters()->resourcesAlive;
  for (const Case& c : cases)
    for (bool async : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (async ? " streamed" : ""));
      std::vector<uint8_t> bytes = HXD_write(c.full ? fullDesc() : weapon());
      c.spoil(bytes);
      writeFile(std::string(c.name) + ".hxd", bytes);
      g_failures.clear();
      const std::vector<std::string> failures = loadFailing(c.name, async);
      ASSERT_EQ(1u, failures.size());
      EXPECT_THAT(failures[0], ::testing::ContainsRegex("model \"([^\"]*/)?" + std::string(c.name) +
                                                        "\\.hxd\" not loaded: " + c.says + "$"));
      EXPECT_EQ(nullptr, DB_findModel(path(c.name).c_str()));
      DB_purgeAll();
      EXPECT_EQ(resourcesBefore, PF_headlessGfxCounters()->resourcesAlive);
    }
  // The texture chunk under a tag of its own, in the chunk and the
  // directory, loads as before, as does the weapon whole.
  std::vector<uint8_t> bytes = HXD_write(fullDesc());
  const uint32_t textures = 64 + 8 * BYTES_getU32(&bytes[36]);
  ASSERT_EQ(HXD_TAG_TEXI, BYTES_getU32(&bytes[textures]));
  BYTES_putU32(&bytes[64], HXD_TAG('T', 'E', 'X', '0'));
  BYTES_putU32(&bytes[textures], HXD_TAG('T', 'E', 'X', '0'));
  writeFile("textag.hxd", bytes);
  writeHxd("weapon", weapon());
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "streamed" : "synchronous");
    g_failures.clear();
    hx_hxdSetFailHook(recordFailure);
    for (const char* name : {"textag", "weapon"})
      if (async)
        loadAsync(name);
      else
        EXPECT_EQ(1, DB_loadHxd(path(name).c_str(), 1));
    hx_hxdSetFailHook(nullptr);
    EXPECT_TRUE(g_failures.empty()) << g_failures[0];
    HX_MODEL* m = DB_findModel(path("textag").c_str());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(2u, m->objectCount);
    ASSERT_NE(nullptr, DB_findModel(path("weapon").c_str()));
    unloadAll("textag");
    unloadAll("weapon");
  }
}

// Without a hook a check that fails names the file, its chunk and offset on
// the debug output, once, and the load answers 0 with no model: the caller
// goes on without it, read synchronously or streamed.
TEST_F(Hxd, ACheckThatFailsNamesTheFileAndRefusesTheLoad) {
  HxdDesc d = fullDesc();
  d.materials[0].passCountOverride = 9;
  for (bool async : {false, true}) {
    const std::string name = async ? "passes_streamed" : "passes";
    SCOPED_TRACE(name);
    writeHxd(name, d);
    ::testing::internal::CaptureStderr();
    if (async)
      loadAsync(name);
    else
      EXPECT_EQ(0, DB_loadHxd(path(name).c_str(), 1));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, ::testing::ContainsRegex("model \".*" + name +
                                               "\\.hxd\" not loaded: chunk MAT_, offset [0-9]+: a material of 9 "
                                               "passes"));
    EXPECT_EQ(said.find(" not loaded: "), said.rfind(" not loaded: ")) << said;
    EXPECT_EQ(nullptr, DB_findModel(path(name).c_str()));
    DB_purgeAll();
  }
}

// Malformed files, each refused through the fail routine (here returning),
// synchronously and asynchronously, with nothing left behind.
TEST_F(Hxd, MalformedFilesAreRefusedAndLeaveNothing) {
  struct Case {
    const char* name;
    void (*spoil)(HxdDesc& d);
    const char* text;
  };
  const Case cases[] = {
      {"stages", [](HxdDesc& d) { d.materials[0].passes[0].stageCountOverride = 5; }, "has 5 texture stages"},
      {"texindex", [](HxdDesc& d) { d.materials[0].passes[0].stages[0].texture = 2; }, "texture index 2 is outside"},
      {"elemindex", [](HxdDesc& d) { d.materials[0].passes[0].indices[0] = {0, 3}; }, "element index 3 of stream 0"},
      {"records", [](HxdDesc& d) { d.materials[0].passes[0].records.push_back({}); }, "2 element records for 1 streams"},
      {"program", [](HxdDesc& d) { d.materials[1].programs = {16, 0}; }, "texture program at 0 does not end"},
      {"noname", [](HxdDesc& d) { d.objects[0].levels[0][0].material = "nothing"; }, "\"nothing\" names no material"},
      {"palette", [](HxdDesc& d) { d.objects[1].levels[0][0].palette = {0, 2}; }, "palette entry 1 names bone 2 of 2"},
      {"batchtype", [](HxdDesc& d) { d.objects[0].levels[0][0].type = 7; }, "batch type 0x00000007"},
      {"stream", [](HxdDesc& d) { d.objects[0].levels[0][0].streams[0].buffer = 4; }, "reads buffer 4 of 1"},
      {"projtex", [](HxdDesc& d) { d.lights[2].projectorTexture = 5; }, "the projector texture 5 is outside"},
      {"projmat", [](HxdDesc& d) { d.lights[2].material = "none"; }, "\"none\" names no material"},
      {"vertices", [](HxdDesc& d) { d.objects[0].levels[0][0].vertexCount = 100000; }, "runs past the end"},
      {"billboards", [](HxdDesc& d) { d.objects[1].levels[0][1].billboardInfo.resize(8 + 16 + 4 * 12 + 11); },
       "billboard information of 83 bytes is short for 5 billboards"},
  };
  const uint32_t resourcesBefore = PF_headlessGfxCounters()->resourcesAlive;
  for (const Case& c : cases)
    for (bool async : {false, true}) {
      HxdDesc d = fullDesc();
      c.spoil(d);
      writeHxd(c.name, d);
      const uint32_t poolBefore = poolUsed();
      g_failures.clear();
      const std::vector<std::string> failures = loadFailing(c.name, async);
      ASSERT_FALSE(failures.empty()) << c.name << (async ? " async" : "");
      EXPECT_NE(std::string::npos, failures[0].find(c.text)) << c.name << ": " << failures[0];
      EXPECT_NE(std::string::npos, failures[0].find(std::string(c.name) + ".hxd")) << failures[0];
      EXPECT_EQ(nullptr, DB_findModel(path(c.name).c_str()));
      // An asynchronous entry stays listed, complete and empty.
      if (HXDInfo* e = DB_findHxd(path(c.name).c_str())) {
        EXPECT_TRUE(e->complete);
        EXPECT_EQ(nullptr, e->context);
      }
      DB_purgeAll();
      EXPECT_EQ(resourcesBefore, PF_headlessGfxCounters()->resourcesAlive) << c.name << (async ? " async" : "");
      // A failed asynchronous entry keeps its name until the database ends.
      if (!async) {
        EXPECT_EQ(poolBefore, poolUsed()) << c.name;
      }
    }
}

TEST_F(Hxd, MoreTextureNamesThanTheTextHoldsAreRefusedWithoutReadingPastIt) {
  // The texture chunk claims 8 names where its 11 bytes of text end two: the
  // load stops at the names, synchronous or streamed, and nothing walks the
  // names it did not find (under AddressSanitizer a read past the text stops
  // the test).
  std::vector<uint8_t> bytes = HXD_write(fullDesc());
  const std::string text("wood\0stone\0", 11);
  auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
  ASSERT_NE(bytes.end(), at);
  const size_t countAt = static_cast<size_t>(at - bytes.begin()) - 28;
  ASSERT_EQ(2u, BYTES_getU32(bytes.data() + countAt));
  ASSERT_EQ(11u, BYTES_getU32(bytes.data() + countAt + 4));
  BYTES_putU32(bytes.data() + countAt, 8);
  writeFile("names.hxd", bytes);
  const uint32_t resourcesBefore = PF_headlessGfxCounters()->resourcesAlive;
  for (bool async : {false, true}) {
    SCOPED_TRACE(async ? "streamed" : "synchronous");
    g_failures.clear();
    const std::vector<std::string> failures = loadFailing("names", async);
    ASSERT_FALSE(failures.empty());
    EXPECT_NE(std::string::npos, failures[0].find("8 texture names do not end inside 11 bytes")) << failures[0];
    EXPECT_EQ(nullptr, DB_findModel(path("names").c_str()));
    DB_purgeAll();
    EXPECT_EQ(resourcesBefore, PF_headlessGfxCounters()->resourcesAlive);
  }
}

TEST_F(Hxd, ADirectoryThatDisagreesWithTheChunksIsRefused) {
  std::vector<uint8_t> bytes = HXD_write(fullDesc());
  // The first material's size in the directory one word larger, the
  // second's one word smaller: the total still fits the file.
  const uint32_t at = 64 + 8 + 4;
  BYTES_putU32(&bytes[at], BYTES_getU32(&bytes[at]) + 4);
  BYTES_putU32(&bytes[at + 8], BYTES_getU32(&bytes[at + 8]) - 4);
  writeFile("dir.hxd", bytes);
  const std::vector<std::string> failures = loadFailing("dir", true);
  ASSERT_FALSE(failures.empty());
  EXPECT_NE(std::string::npos, failures[0].find("where the directory gives")) << failures[0];
  // Sizes beyond the file are refused at once.
  BYTES_putU32(&bytes[at], 0x7FFFFFFF);
  writeFile("dir2.hxd", bytes);
  g_failures.clear();
  const std::vector<std::string> more = loadFailing("dir2", false);
  ASSERT_FALSE(more.empty());
  EXPECT_NE(std::string::npos, more[0].find("do not fit the file")) << more[0];
}

TEST_F(Hxd, ALightTheFileNamesTwiceIsRegisteredOnce) {
  HxdDesc d = fullDesc();
  d.lights.push_back(d.lights[0]);
  writeHxd("twice", d);
  loadSync("twice");
  EXPECT_EQ(3u, DB_getHxdLightCount(path("twice").c_str()));
  int lights = 0;
  for (auto* l = *reinterpret_cast<HX_LIGHT**>(DB_getList(DB_KIND_LIGHT)); l; l = l->next) lights++;
  EXPECT_EQ(3, lights);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
