// The renderer with its headless device, for model files: writes ".hxd"
// files (from tools/hxd_writer) and textures into the test's folder, loads
// them synchronously or asynchronously (pumping the streamed files and the
// database as the frame sync does) and dumps what the database holds as
// text, so that two loads can be compared.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "hxd_writer.h"
#include "platform/headless/gfx.h"
#include "platform/thread.h"
#include "render/device_fixture.h"
#include "render/resources/hxd.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/resources/shader.h"
#include "shell/core/memory.h"
#include "wim_writer.h"

// Names passed to the helpers serve both as file names and as database keys. writeHxd adds ".hxd"
// itself while the loaders and lookups use path(name) without it, so model names are given bare;
// writeTexture takes the whole file name, extension included.
class HxdUp : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the lights and textures would be set up on a device that may not exist.
    if (HasFatalFailure()) return;
    HX_lightsInit();
    WIM_writeBaseTextures(dir_);
  }
  // The fail hook goes first, so one set by a test cannot reach the next. Loaded files are
  // released while the lights and the device they were created with are still up, and the base
  // class closes those last.
  void TearDown() override {
    hx_hxdSetFailHook(nullptr);
    HXD_releaseAll();
    HX_lightsShutdown();
    DeviceUp::TearDown();
  }

  // A small A8R8G8B8 texture file.
  void writeTexture(const std::string& name) {
    WimDesc d;
    d.width = d.height = 4;
    // The pattern's number is the length of the file name: 8 for "wood.wim", 9 for "stone.wim".
    // Textures that must differ need names of different lengths.
    d.images.push_back(WIM_pattern(d, static_cast<uint32_t>(name.size())));
    writeFile(name, WIM_write(d));
  }
  void writeHxd(const std::string& name, const HxdDesc& desc) { writeFile(name + ".hxd", HXD_write(desc)); }

  HX_MODEL* loadSync(const std::string& name) {
    // A failed load is recorded but does not stop the test, because fatal assertions cannot be
    // used in a function that returns a value. Callers have to check the model for null.
    EXPECT_EQ(1, DB_loadHxd(path(name).c_str(), 1));
    return DB_findModel(path(name).c_str());
  }

  // userData must point to an int that is still alive when the load completes; loadAsync passes
  // its local flag.
  static void done(HxdCompletion r) { *static_cast<int*>(r.userData) = 1; }

  // Starts an asynchronous load and pumps until its callback ran; answers the
  // pump calls it took.
  int loadAsync(const std::string& name, int maxFrames = 10000) {
    int finished = 0;
    int32_t id = -1;
    EXPECT_EQ(1, DB_loadHxdAsync(path(name).c_str(), 1, &id, done, &finished));
    int frames = 0;
    // Streamed files are polled before the database is pumped, so data that arrives in a turn can
    // be used in that same turn. The 1 ms sleep gives the reading time to progress, and maxFrames
    // turns a load that never completes into a failed expectation instead of a hang. A callback
    // that runs within DB_loadHxdAsync itself gives an answer of 0.
    while (!finished && frames < maxFrames) {
      HX_streamPoll();
      DB_hxdAsyncPump();
      frames++;
      if (!finished) PF_sleepMs(1);
    }
    // Looked up only for the failure message, where -1 stands for a file without an entry.
    HXDInfo* e = DB_findHxd(path(name).c_str());
    EXPECT_TRUE(finished) << name << " step " << (e ? e->step : -1) << " complete " << (e ? e->complete : -1);
    return frames;
  }

  // Releases the model (its file entry goes with it) and purges everything
  // at zero references.
  void unloadAll(const std::string& name) {
    // The release has to come before the purge, which takes only what has no references left. A
    // model that is not found is skipped and the purge still runs.
    if (HX_MODEL* m = DB_findModel(path(name).c_str())) DB_releaseModel(m);
    DB_purgeAll();
  }

  static uint32_t poolUsed() {
    MemPoolInfo info{};
    MEM_getPoolInfo("HX POOL", &info);
    return info.usedBlocks;
  }

  // What the database holds, as text; names relative to the test's folder.
  std::string dump() {
    std::ostringstream o;
    // Keeps what follows the last slash or backslash, so "a/b\wood" gives "wood" and dumps made in
    // different folders can be equal. A null name becomes "(null)".
    auto rel = [&](const char* n) -> std::string {
      if (!n) return "(null)";
      std::string s = n;
      const size_t at = s.find_last_of("\\/");
      return at == std::string::npos ? s : s.substr(at + 1);
    };
    // DB_getList gives the address of a list's head pointer without its type, so the cast must
    // match the kind asked for. Entries are written in list order, which means two dumps are equal
    // only if the lists are ordered alike.
    for (auto* m = *reinterpret_cast<HX_MODEL**>(DB_getList(DB_KIND_MODEL)); m; m = m->next) {
      o << "model " << rel(m->name) << " size " << m->size << " objects " << m->objectCount << " bones "
        << m->boneCount << "\n";
      for (uint32_t i = 0; i < m->boneCount; ++i) {
        o << " bone " << m->boneNames[i];
        // k runs through the matrix row by row: k = 6 reads row 1, column 2.
        for (int k = 0; k < 16; ++k) o << " " << m->frame0Bones[i].m[k / 4][k % 4];
        o << "\n";
      }
      for (uint32_t i = 0; i < m->objectCount; ++i) o << " object " << objectKey(m->objects[i]) << "\n";
    }
    for (auto* ob = *reinterpret_cast<HX_OBJECT**>(DB_getList(DB_KIND_OBJECT)); ob; ob = ob->next) {
      o << "object " << objectKey(ob) << " flags " << ob->flags << " refs " << ob->refCount << " levels "
        << ob->levelCount << " total " << ob->totalBatchCount << " sphere " << ob->sphere[0] << " "
        << ob->sphere[1] << " " << ob->sphere[2] << " " << ob->sphere[3] << "\n";
      for (uint32_t l = 0; l < ob->levelCount; ++l)
        for (uint32_t i = 0; i < ob->levelTable[l].batchCount; ++i) o << dumpBatch(ob->levelTable[l].batches[i]);
    }
    for (auto* m = *reinterpret_cast<HX_MATERIAL**>(DB_getList(DB_KIND_MATERIAL)); m; m = m->next) {
      o << "material " << m->name << " of " << rel(m->parentName) << " refs " << m->refCount << " flags "
        << m->flags << " sort " << m->sortKey << " passes " << m->passCount << " streams " << m->streamCount
        << "\n";
      for (int32_t p = 0; p < m->passCount; ++p) {
        const HX_RPASS& r = m->passes[p];
        // The int cast makes alphaRef print as a number; a byte-sized value would otherwise go
        // into the stream as a character.
        o << " pass " << r.stageCount << " " << r.blendMode << " " << r.cullMode << " " << int(r.alphaRef) << " "
          << r.streamCount << " decl " << (r.vshader ? r.vshader->elementCount : 0) << "\n";
        // The previous-frame texture is recognised by its address and written as "previous". Any
        // other stage must have a texture, since its name is read unchecked. Only the first value
        // of a program is written, with 9999 for a stage that has none.
        for (int32_t s = 0; s < r.stageCount; ++s)
          o << "  stage " << (r.stages[s].texture == &hx_prevFrameTexture ? "previous" : rel(r.stages[s].texture->name))
            << " program " << (r.stages[s].program ? r.stages[s].program[0] : 9999) << "\n";
      }
    }
    for (auto* l = *reinterpret_cast<HX_LIGHT**>(DB_getList(DB_KIND_LIGHT)); l; l = l->next) {
      o << "light " << l->name << " " << l->index << " type " << l->type << " on " << l->on << " near "
        << l->nearRange << " far " << l->farRange << " proj " << l->projection.m[0][0] << " "
        << l->projection.m[1][1] << " colour " << l->colour[0] << " " << l->colour[1] << " " << l->colour[2]
        << " projector " << (l->projectorTexture ? rel(l->projectorTexture->name) : "-") << " attenuation "
        << (l->attenuationTexture ? rel(l->attenuationTexture->name) : "-") << "\n";
    }
    for (auto* t = *reinterpret_cast<HX_TEXTURE**>(DB_getList(DB_KIND_TEXTURE)); t; t = t->next)
      o << "texture " << rel(t->name) << " refs " << t->refCount << "\n";
    return o.str();
  }

  // The flag decides which field identifies the object: its name if set, otherwise its key in
  // decimal.
  static std::string objectKey(const HX_OBJECT* o) {
    return (o->flags & HX_OBJECT_NAMED) ? std::string(o->name) : std::to_string(o->key);
  }

  static std::string dumpBatch(const PBATCH* b) {
    std::ostringstream o;
    o << " batch type " << b->type << " prim " << b->primitiveType << " x " << b->primitiveCount << " vertices "
      << b->vertexCount << " skinned " << b->skinned << " streams " << b->streamCount << " flags " << b->flags
      << " material " << (b->material ? b->material->name : "-") << " palette";
    for (uint32_t i = 0; i < b->paletteCount; ++i) o << " " << b->palette[i];
    // A running checksum over the bytes of every stream and then the indices, so the dump shows
    // changed contents without listing them. It depends on order: bytes 1, 2 give 1 * 31 + 2 = 33,
    // while 2, 1 give 63. Overflow wraps, as unsigned arithmetic defines.
    uint64_t sum = 0;
    for (uint32_t s = 0; s < b->streamCount; ++s) {
      // Cleared for each stream, so one without a buffer reports size 0 rather than the size of
      // the stream before it.
      PfGfxVertexBufferDesc d{};
      if (b->streams[s].buffer) {
        PF_gfxVertexBufferGetDesc(b->streams[s].buffer, &d);
        const uint8_t* bytes = PF_gfxVertexBufferBytes(b->streams[s].buffer);
        for (uint32_t k = 0; k < d.size; ++k) sum = sum * 31 + bytes[k];
      }
      o << " stream " << b->streams[s].elementCount << "/" << b->streams[s].vertexSize << "/" << d.size;
    }
    if (b->indices) {
      PfGfxIndexBufferDesc d{};
      PF_gfxIndexBufferGetDesc(b->indices, &d);
      const uint8_t* bytes = PF_gfxIndexBufferBytes(b->indices);
      for (uint32_t k = 0; k < d.size; ++k) sum = sum * 31 + bytes[k];
      o << " indices " << d.size;
    }
    o << " info " << b->billboardInfoSize << " sum " << sum << " box " << b->box[7][2] << "\n";
    return o.str();
  }

  // A model file of every kind of content (HXD_fullModel) with its two
  // textures written.
  HxdDesc fullDesc() {
    // Only the textures reach the disk here; the caller still has to pass the description to
    // writeHxd before loading.
    writeTexture("wood.wim");
    writeTexture("stone.wim");
    return HXD_fullModel();
  }
};
