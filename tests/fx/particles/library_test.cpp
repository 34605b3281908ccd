// Particle library files: writer-made files read into groups and systems,
// the particles made, damaged files refused or cut.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "fx/particles/library.h"
#include "fx/particles/memory.h"
#include "fx/particles/system.h"
#include "fx/psy_fixture.h"
#include "render/resources/texture.h"
#include "wim_writer.h"

namespace EMBER_TEST_FILE {

namespace {

using psytest::listOf;

using PsyLibraryLoad = PsyUp;

TEST_F(PsyLibraryLoad, GroupsAreNumberedInFileOrder) {
  PsyLibrary lib = psyOneGroup("A", {psySystem("a")});
  lib.groups.push_back(lib.groups[0]);
  lib.groups.push_back(lib.groups[0]);
  lib.groups[1].name = "B";
  lib.groups[2].name = "C";
  lib.groups[1].id = 40;  // what the file holds is replaced
  PartGroup* head = load(lib);
  const std::vector<PartGroup*> groups = listOf(head);
  ASSERT_EQ(3u, groups.size());
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(k, groups[k]->id);
    EXPECT_EQ(k ? groups[k - 1] : nullptr, groups[k]->prev);
  }
  EXPECT_STREQ("B", groups[1]->name);
}

TEST_F(PsyLibraryLoad, AMissingFileGivesNone) { EXPECT_EQ(nullptr, PART_loadLibrary("nothing.psy")); }

// The particle index is 32 bits wide: tables past 127 particles count down
// from n as small ones do.
TEST_F(PsyLibraryLoad, ParticlesCountDownWithIndexOneFirstOnTheFreeList) {
  struct Case {
    int32_t live, free, count, total;
  };
  const Case cases[] = {{3, 2, 5, 10}, {0, 0, 300, 300}, {0, 0, 0, 0}, {-4, 1, 3, 0}};
  for (const Case& c : cases) {
    PsySystem s = psySystem("s");
    s.live = c.live;
    s.free = c.free;
    s.count = c.count;
    PartGroup* g = load(psyOneGroup("G", {s}));
    ASSERT_NE(nullptr, g);
    PartSystem* sys = g->systems;
    EXPECT_EQ(c.live + c.free + c.count, sys->toCreate);
    EXPECT_EQ(0, sys->liveCount);
    PART_allocParticles(g);
    EXPECT_EQ(c.total, sys->freeCount);
    EXPECT_EQ(nullptr, sys->live);
    const std::vector<PartParticle*> free = listOf(sys->free);
    ASSERT_EQ(static_cast<size_t>(c.total), free.size());
    for (int32_t k = 0; k < c.total; ++k) ASSERT_EQ(k + 1, free[k]->index) << c.total;
    if (c.total) {
      EXPECT_EQ(&sys->table[0], free.back());
    }
    EXPECT_EQ(c.total > 0 ? 0 : c.live + c.free + c.count, sys->toCreate);
  }
}

TEST_F(PsyLibraryLoad, GroupAndSystemFieldsAreFixedOnLoad) {
  PsySystem s = psySystem("Spark", 2);
  s.flags = 0xffff;
  s.box = {1, 2, 3, 4, 5, 6};
  s.life = -1;
  s.preAge = 30;
  s.baseSize = 0.5f;
  s.sizeVariation = 0.25f;
  s.gravity = 0.01f;
  s.damping = 0.9f;
  s.growth = 1.1f;
  s.restart = 2;
  s.remainder = 0.75f;
  s.reserved96 = 96;
  s.reserved136 = 136;
  PsyLibrary lib = psyOneGroup("Blood", {s});
  PsyGroup& g = lib.groups[0];
  g.radiusScale = 0.0f;
  g.radius = 9.0f;
  g.status = 1;
  g.startTime = 77;
  g.centre = {1, 2, 3};
  g.reserved = {5, 6};
  g.reserved204 = 204;
  lib.groups.push_back(g);
  lib.groups[1].radiusScale = 1.5f;
  PartGroup* head = load(lib);
  ASSERT_NE(nullptr, head);
  ASSERT_NE(nullptr, head->next);
  EXPECT_FLOAT_EQ(0.8f, head->radiusScale);
  EXPECT_FLOAT_EQ(1.5f, head->next->radiusScale);
  EXPECT_EQ(0.0f, head->radius);
  EXPECT_EQ(0, head->status);
  EXPECT_EQ(0u, head->startTime);
  EXPECT_EQ(nullptr, head->copies);
  for (const MTX* m : head->matrices) EXPECT_EQ(nullptr, m);
  EXPECT_FLOAT_EQ(2.0f, head->centre.y);
  EXPECT_EQ(6u, head->reserved[1]);
  EXPECT_EQ(204u, head->reserved204);
  EXPECT_EQ(1, head->systemCount);
  const PartSystem* sys = head->systems;
  EXPECT_STREQ("Spark", sys->name);
  EXPECT_EQ(0xffffu & ~0x470u, sys->flags);
  EXPECT_EQ(0.0f, sys->boxMax.z);
  EXPECT_EQ(nullptr, sys->colliders);
  EXPECT_EQ(0u, sys->layerWord);
  EXPECT_EQ(nullptr, sys->shape);
  EXPECT_EQ(nullptr, sys->render);
  EXPECT_EQ(nullptr, sys->force);
  EXPECT_EQ(-1, sys->life);
  EXPECT_EQ(30, sys->preAge);
  EXPECT_FLOAT_EQ(0.25f, sys->sizeVariation);
  EXPECT_FLOAT_EQ(1.1f, sys->growth);
  EXPECT_EQ(2, sys->restart);
  EXPECT_FLOAT_EQ(0.75f, sys->remainder);
  EXPECT_EQ(96u, sys->reserved96);
  EXPECT_EQ(136u, sys->reserved136);
  ASSERT_NE(nullptr, sys->emission);
}

TEST_F(PsyLibraryLoad, TheOtherConsolesFormatIsFatalAndOthersLoad) {
  PsyLibrary lib = psyOneGroup("G", {psySystem("s")});
  for (uint32_t format : {0u, 2u, 0xffffffffu}) {
    lib.format = format;
    EXPECT_NE(nullptr, load(lib)) << format;
  }
  lib.format = 1;
  writeFile("ngc.psy", PSY_build(lib));
  EXPECT_EXIT(PART_loadLibrary("ngc.psy"), testing::ExitedWithCode(1), "Failed To Load Library File\nNGC File Format");
  writeFile("short.psy", PSY_build(lib, 100));
  lib.format = 0;
  writeFile("short.psy", PSY_build(lib, 100));
  EXPECT_EXIT(PART_loadLibrary("short.psy"), testing::ExitedWithCode(1), "PARTICLE: Incorrect File Type");
}

// Every record the writer can describe comes back field by field, with its
// payload and links.
TEST_F(PsyLibraryLoad, TheSampleRoundTrips) {
  PsyLibrary lib = PSY_sampleLibrary();
  // Frame contents distinct per frame and word.
  for (PsyGroup& g : lib.groups)
    for (PsySystem& s : g.systems)
      if (s.render && s.render->sprite)
        for (size_t f = 0; f < s.render->sprite->frames.size(); ++f)
          for (uint32_t w = 0; w < 17; ++w) s.render->sprite->frames[f].words[w] = 0x10001u * (f + 1) + w;
  PartGroup* head = load(lib);
  const std::vector<PartGroup*> groups = listOf(head);
  ASSERT_EQ(lib.groups.size(), groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::vector<PartSystem*> systems = listOf(groups[g]->systems);
    ASSERT_EQ(lib.groups[g].systems.size(), systems.size());
    for (size_t k = 0; k < systems.size(); ++k) {
      const PsySystem& want = lib.groups[g].systems[k];
      const PartSystem* got = systems[k];
      EXPECT_STREQ(want.name.c_str(), got->name);
      EXPECT_EQ(k ? systems[k - 1] : nullptr, got->prev);
      ASSERT_NE(nullptr, got->emission);
      EXPECT_EQ(static_cast<int32_t>(want.emission.points.size()), got->emission->count);
      EXPECT_EQ(want.emission.rangeEnd, got->emission->rangeEnd);
      ASSERT_EQ(want.shape.has_value(), got->shape != nullptr);
      if (want.shape) {
        const PsyShape& ws = *want.shape;
        const PartEmitterShape* gs = got->shape;
        EXPECT_EQ(ws.type, gs->type);
        EXPECT_EQ(ws.mode, gs->mode);
        EXPECT_EQ(ws.dirMode, gs->dirMode);
        EXPECT_EQ(ws.azSpread, gs->azSpread);
        EXPECT_EQ(ws.minSpeed, gs->minSpeed);
        EXPECT_EQ(ws.speedRange, gs->speedRange);
        const VEC3* first = gs->point                  ? gs->point
                            : gs->line                 ? &gs->line->start
                            : gs->points               ? &gs->points->p[0]
                            : gs->polyline             ? &gs->polyline->p[0]
                            : gs->quad                 ? &gs->quad->q[0]
                            : gs->ellipse              ? &gs->ellipse->p[0]
                            : gs->box                  ? &gs->box->c[0]
                            : gs->sphere               ? &gs->sphere->centre
                                                       : nullptr;
        if (ws.type == 10) {
          ASSERT_NE(nullptr, gs->links);
          EXPECT_EQ(0, gs->links->count);  // always empty after loading
        } else {
          ASSERT_NE(nullptr, first) << ws.type;
          EXPECT_EQ(ws.points[0][0], first->x);
        }
        if (ws.type == 2) {
          EXPECT_EQ(ws.points[1][2], gs->line->end.z);
        }
        if (ws.type == 6) {
          EXPECT_EQ(ws.points[7][2], gs->box->c[7].z);
        }
        if (ws.type == 7) {
          EXPECT_EQ(ws.radius, gs->sphere->radius);
        }
        if (ws.type == 3) {
          EXPECT_EQ(ws.pointCount, gs->points->count);
        }
      }
      ASSERT_EQ(want.force.has_value(), got->force != nullptr);
      if (want.force) {
        EXPECT_EQ(want.force->type, got->force->type);
        EXPECT_EQ(want.force->enabled, got->force->enabled);
        switch (want.force->type) {
          case 0:
            ASSERT_NE(nullptr, got->force->path);
            EXPECT_EQ(nullptr, got->force->path->points);
            EXPECT_EQ(0, got->force->path->segments);
            break;
          case 1:
            ASSERT_NE(nullptr, got->force->attract);
            EXPECT_EQ(want.force->strength, got->force->attract->strength);
            EXPECT_EQ(nullptr, got->force->attract->target);
            break;
          case 2:
            ASSERT_NE(nullptr, got->force->attractLine);
            EXPECT_EQ(want.force->range, got->force->attractLine->range);
            break;
          case 3:
            ASSERT_NE(nullptr, got->force->wander);
            EXPECT_EQ(want.force->jitter, got->force->wander->jitter);
            EXPECT_EQ(want.force->period, got->force->wander->period);
            break;
          case 4:
            ASSERT_NE(nullptr, got->force->vortex);
            EXPECT_EQ(want.force->speedFactor, got->force->vortex->speedFactor);
            break;
        }
      }
      ASSERT_EQ(want.render.has_value(), got->render != nullptr);
      if (want.render) {
        const PsySprite& ws = *want.render->sprite;
        const PartSprite* gs = got->render->sprite;
        ASSERT_NE(nullptr, gs);
        EXPECT_STREQ(ws.texture.c_str(), gs->textureName);
        EXPECT_NE(nullptr, gs->texture);  // the renderer's default stands in
        EXPECT_EQ(ws.frameMode, gs->frameMode);
        EXPECT_EQ(ws.frameStep, gs->frameStep);
        for (const PartFCurve* c : {gs->size, gs->scale, gs->red, gs->green, gs->blue, gs->alpha}) {
          ASSERT_NE(nullptr, c);
          EXPECT_EQ(3, c->count);
          EXPECT_EQ(PART_CURVE_CATMULLROM, c->type);
          EXPECT_EQ(1.0f, c->first->next->v1);
        }
        ASSERT_EQ(static_cast<int32_t>(ws.frames.size()), gs->frameCount);
        ASSERT_NE(nullptr, gs->frames);
        for (size_t f = 0; f < ws.frames.size(); ++f) {
          const PartFrame& frame = gs->frames[f];
          EXPECT_EQ(ws.frames[f].rect[0], frame.rect.left);
          EXPECT_EQ(ws.frames[f].rect[1], frame.rect.top);
          EXPECT_EQ(ws.frames[f].rect[2], frame.rect.right);
          EXPECT_EQ(ws.frames[f].rect[3], frame.rect.bottom);
          EXPECT_EQ(0, std::memcmp(ws.frames[f].words.data(), frame.words, sizeof frame.words));
        }
      }
    }
  }
}

// Curve points stored in list order lie behind their curve, in the places
// and with the links that adding them one by one gives; points stored out of
// order go through PART_FCurveAddPoint (the damaged files below).
TEST_F(PsyLibraryLoad, CurvePointsLieAsAddedOneByOne) {
  const PsyLibrary lib = PSY_sampleLibrary();
  PartGroup* head = load(lib);
  ASSERT_NE(nullptr, head);
  const uintptr_t curveBytes = PART_memRound(sizeof(PartFCurve));
  const uintptr_t pointBytes = PART_memRound(sizeof(PartCurvePoint));
  int curves = 0;
  for (size_t g = 0; g < lib.groups.size(); ++g) {
    const std::vector<PartSystem*> systems = listOf(listOf(head)[g]->systems);
    for (size_t k = 0; k < systems.size(); ++k) {
      const PsyCurve& want = lib.groups[g].systems[k].emission;
      const PartFCurve* c = systems[k]->emission;
      ASSERT_NE(nullptr, c);
      ASSERT_EQ(static_cast<int32_t>(want.points.size()), c->count);
      const PartCurvePoint* prev = nullptr;
      int32_t i = 0;
      for (const PartCurvePoint* p = c->first; p; prev = p, p = p->next, ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c) + curveBytes + pointBytes * i, reinterpret_cast<uintptr_t>(p));
        EXPECT_EQ(prev, p->prev);
        EXPECT_EQ(i, p->index);
        EXPECT_EQ(want.points[i].x, p->x);
        EXPECT_EQ(want.points[i].v1, p->v1);
      }
      EXPECT_EQ(c->count, i);
      ++curves;
    }
  }
  EXPECT_GT(curves, 0);
}

// Points out of order from some point on are all added one by one: the
// list takes the adding's order, each point lies where adding it in file
// order puts it, and the curve uses no more memory than in order.
TEST_F(PsyLibraryLoad, CurvePointsOutOfOrderPartwayAreAddedOneByOne) {
  struct Case {
    std::vector<int32_t> indices;
    std::vector<float> listX;  // the points' x along the list
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, {0, 1, 2, 3}},
      {{0, 1, 1, 3}, {0, 2, 1, 3}},  // the third goes after the first
      {{0, 1, 2, 2}, {0, 1, 3, 2}},  // only the last is out of order
  };
  const uint32_t emptyFree = PART_memFree();
  uint32_t used = 0;
  for (const Case& c : cases) {
    PsySystem s = psySystem("s");
    s.emission.points.clear();
    for (size_t k = 0; k < c.indices.size(); ++k)
      s.emission.points.push_back({static_cast<float>(k), 0.5f, 0.25f, c.indices[k]});
    PART_memFreeAll();
    PartGroup* g = load(psyOneGroup("G", {s}));
    ASSERT_NE(nullptr, g);
    const PartFCurve* curve = g->systems->emission;
    ASSERT_NE(nullptr, curve);
    EXPECT_EQ(static_cast<int32_t>(c.indices.size()), curve->count);
    std::vector<float> xs;
    for (const PartCurvePoint* p = curve->first; p; p = p->next) {
      xs.push_back(p->x);
      const auto place = reinterpret_cast<uintptr_t>(curve) + PART_memRound(sizeof(PartFCurve)) +
                         static_cast<uintptr_t>(p->x) * PART_memRound(sizeof(PartCurvePoint));
      EXPECT_EQ(place, reinterpret_cast<uintptr_t>(p));
      EXPECT_EQ(0.25f, p->v2);
    }
    EXPECT_EQ(c.listX, xs);
    if (!used) used = emptyFree - PART_memFree();
    EXPECT_EQ(used, emptyFree - PART_memFree());
  }
}

// Sprites naming the texture the sprite before them named share it, with a
// reference each; another name gets its own texture.
TEST_F(PsyLibraryLoad, SpritesOfOneTextureShareItWithAReferenceEach) {
  std::filesystem::create_directories(dir_ + "/Textures");
  for (const char* name : {"a", "b"}) {
    WimDesc d;
    d.width = d.height = 4;
    d.images.push_back(WIM_solid(d, name[0] == 'a' ? 0xffff0000u : 0xff00ff00u));
    writeFile(std::string("Textures/") + name + ".wim", WIM_write(d));
  }
  std::vector<PsySystem> systems;
  for (const char* name : {"a", "a", "b", "a"}) {
    PsySystem s = psySystem(name);
    PsyRender r;
    PsySprite sp;
    sp.texture = name;
    r.sprite = sp;
    s.render = r;
    systems.push_back(s);
  }
  PartGroup* g = load(psyOneGroup("G", systems));
  ASSERT_NE(nullptr, g);
  std::vector<HX_TEXTURE*> got;
  for (const PartSystem* s : listOf(g->systems)) got.push_back(s->render->sprite->texture);
  ASSERT_EQ(4u, got.size());
  ASSERT_NE(nullptr, got[0]);
  ASSERT_NE(nullptr, got[2]);
  EXPECT_NE(got[0], got[2]);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(got[0], got[3]);
  EXPECT_EQ(3, got[0]->refCount);
  EXPECT_EQ(1, got[2]->refCount);
}

// The editor's path points are skipped: the force loads with none, and the
// next system is read from the right place.
TEST_F(PsyLibraryLoad, APathForceLoadsEmptyAndTheNextRecordReadsRight) {
  PsySystem path = psySystem("path");
  PsyForce f;
  f.type = 0;
  f.segments = 4;
  f.pull = 0.5f;
  f.endMode = 3;
  path.force = f;
  PsySystem next = psySystem("after", 7);
  next.life = 123;
  PartGroup* g = load(psyOneGroup("G", {path, next}));
  ASSERT_NE(nullptr, g);
  ASSERT_EQ(2, g->systemCount);
  const PartForcePath* p = g->systems->force->path;
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0.5f, p->pull);
  EXPECT_EQ(3u, p->endMode);
  EXPECT_EQ(nullptr, p->points);
  EXPECT_EQ(0, p->segments);
  ASSERT_NE(nullptr, g->systems->next);
  EXPECT_STREQ("after", g->systems->next->name);
  EXPECT_EQ(123, g->systems->next->life);
  EXPECT_EQ(7, g->systems->next->toCreate);
}

TEST_F(PsyLibraryLoad, APointListCountIsClampedTo32) {
  PsySystem s = psySystem("pts");
  PsyShape sh;
  sh.type = 3;
  sh.pointCount = 40;
  s.shape = sh;
  PsySystem t = s;
  t.shape->type = 9;
  t.shape->pointCount = -3;
  PartGroup* g = load(psyOneGroup("G", {s, t}));
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(32, g->systems->shape->points->count);
  EXPECT_EQ(0, g->systems->next->shape->polyline->count);
}

TEST_F(PsyLibraryLoad, WanderPayloadGivesEveryParticleAVector) {
  PsySystem s = psySystem("w", 5);
  PsyForce f;
  f.type = 3;
  f.jitter = 2.0f;
  f.period = 4;
  s.force = f;
  PartGroup* g = load(psyOneGroup("G", {s}));
  PART_allocParticles(g);
  const PartForceWander* w = g->systems->force->wander;
  ASSERT_NE(nullptr, w->table);
  for (const PartParticle* p : listOf(g->systems->free)) {
    ASSERT_NE(nullptr, p->wander);
    EXPECT_NEAR(2.0f, VEC_length(p->wander), 0.05f);
  }
}

// Damaged files: each is refused (no group) or cut where it goes wrong,
// never read past its end; ASan and UBSan watch the reads. Bytes that end
// inside a group keep the groups before it and that group when its record
// was read whole, with the systems read before the cut, and one line names
// the file and the group. A refused system or path is named with its group
// and system, and loading goes on. The sample holds 2 groups of 9 and 6
// systems.
TEST_F(PsyLibraryLoad, DamagedFilesAreRefusedOrCut) {
  PART_setLibraryFailHook([](const char*) {});
  struct Outcome {
    int32_t groups, systems;
    const char* says;  // after "not loaded whole: "; null: no such line
    const char* fails = nullptr;  // the fail routine's text, after "not loaded: ", on one line
  };
  const std::map<std::string, Outcome> expected = {
      {"group count past the file", {2, 15, "it ends inside group 3"}},
      {"system count past the file", {1, 10, nullptr}},  // the next group's bytes read as one more
      {"particle count past the memory",
       {2, 14, "group 2 \"Look\", system 1 \"sprite\": its particles pass the particle memory; the system is left out"}},
      {"particle counts that overflow",
       {2, 14, "group 2 \"Look\", system 1 \"sprite\": its particle counts overflow; the system is left out"}},
      {"curve point count past the file", {2, 10, "it ends inside group 2"}},  // kept without its emission curve
      {"frame count past the file", {2, 10, "it ends inside group 2"}},        // the sprite kept without frames
      {"path segments past the file", {2, 11, "it ends inside group 2"}},      // the path kept, read whole
      {"negative path segments",
       {2, 15,
        "group 2 \"Look\", system 2 \"force0\": its path force counts a negative number of points; the force is "
        "kept without its path"}},
      {"point-list count of 40", {2, 15, nullptr}},       // clamped to 32: loads whole
      {"curve points 0, 2, 1",
       {2, 10, nullptr,
        "PARTICLE: fail in PART_FCurveAddPoint, PARTICLE: almost certainly a bad file format thing"}},  // cut there
      {"cut at 3", {0, 0, "it ends inside its header"}},  // no format word
      {"cut at 100", {0, 0, nullptr, "PARTICLE: Incorrect File Type"}},  // no name
      {"cut at 300", {0, 0, "it ends inside group 1"}},   // no group record
      {"cut at 576", {1, 0, "it ends inside group 1"}},   // a group without its first system
      {"cut in the middle", {1, 8, "it ends inside group 1"}},  // inside the ninth system's record
      {"last byte cut", {2, 15, "it ends inside group 2"}},     // the last force without its payload
  };
  int n = 0;
  for (const PsyDamaged& d : PSY_damagedFiles()) {
    PART_memFreeAll();
    const std::string file = "damaged" + std::to_string(n++) + ".psy";
    testing::internal::CaptureStderr();
    PartGroup* head = loadBytes(d.bytes, file);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(1u, expected.count(d.what)) << d.what;
    const Outcome& want = expected.at(d.what);
    if (want.says)
      EXPECT_NE(said.find(file + "\" not loaded whole: " + want.says + "\n"), std::string::npos) << d.what << ": " << said;
    else
      EXPECT_EQ(said.find("not loaded whole"), std::string::npos) << d.what << ": " << said;
    if (want.fails) {
      EXPECT_NE(said.find(file + "\" not loaded: " + want.fails + "\n"), std::string::npos) << d.what << ": " << said;
    }
    int32_t groups = 0, systems = 0;
    for (PartGroup* g : listOf(head)) {
      ++groups;
      EXPECT_EQ(static_cast<int32_t>(listOf(g->systems).size()), g->systemCount) << d.what;
      systems += g->systemCount;
      for (PartSystem* s : listOf(g->systems)) {
        if (s->render && s->render->sprite) {
          EXPECT_EQ(s->render->sprite->frames == nullptr, s->render->sprite->frameCount == 0);
        }
        if (s->emission) {
          EXPECT_LE(static_cast<int32_t>(listOf(s->emission->first).size()), s->emission->count);
        }
      }
      PART_allocParticles(g);
    }
    EXPECT_EQ(std::make_pair(want.groups, want.systems), std::make_pair(groups, systems)) << d.what;
  }
}

// A library already in memory reads as its file loads: the sample and every
// damaged file give the same groups and systems either way, and the bytes
// are read within their own length (an exact-size copy, watched by ASan).
TEST_F(PsyLibraryLoad, BytesInMemoryReadAsTheirFileLoads) {
  PART_setLibraryFailHook([](const char*) {});
  const auto names = [](PartGroup* head) {
    std::vector<std::string> out;
    for (PartGroup* g : listOf(head)) {
      out.push_back(std::string("group ") + g->name);
      for (PartSystem* s : listOf(g->systems)) out.push_back(s->name);
    }
    return out;
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{"sample", PSY_build(PSY_sampleLibrary())}};
  for (const PsyDamaged& d : PSY_damagedFiles()) files.emplace_back(d.what, d.bytes);
  for (const auto& [what, bytes] : files) {
    PART_memFreeAll();
    const std::vector<std::string> fromFile = names(loadBytes(bytes));
    PART_memFreeAll();
    const std::vector<uint8_t> copy = bytes;
    const std::vector<std::string> fromMemory =
        names(PART_readLibrary(copy.data(), static_cast<uint32_t>(copy.size()), "fx.psy"));
    EXPECT_EQ(fromFile, fromMemory) << what;
    if (what == "sample") {
      EXPECT_EQ(17u, fromFile.size());  // 2 groups of 9 and 6 systems
    }
  }
  EXPECT_EQ(nullptr, PART_readLibrary(nullptr, 0, "none.psy"));
}

// Names that fill their fields end inside them.
TEST_F(PsyLibraryLoad, NamesWithoutTerminatorsAreCutInsideTheirFields) {
  PsySystem s = psySystem(std::string(80, 's'));
  s.render = PsyRender();
  s.render->sprite = PsySprite();
  s.render->sprite->texture = std::string(64, 't');
  PartGroup* g = load(psyOneGroup(std::string(64, 'g'), {s}));
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(std::string(63, 'g'), g->name);
  EXPECT_EQ(std::string(63, 's'), g->systems->name);
  EXPECT_EQ(std::string(63, 't'), g->systems->render->sprite->textureName);
  EXPECT_EQ(g, (*PART_groupList() = g, PART_findGroup(std::string(63, 'g').c_str())));
}

TEST_F(PsyLibraryLoad, BasePathAndJoin) {
  EXPECT_EQ(0, PART_setBasePath(""));
  EXPECT_STREQ((dir_ + "/Textures\\").c_str(), PART_texturePath());  // kept
  EXPECT_EQ(1, PART_setBasePath("$(FX)/"));
  EXPECT_STREQ("$(FX)/Textures\\", PART_texturePath());
  char out[PART_PATH_SIZE];
  PART_joinPath(out, "a/", "b.psy");
  EXPECT_STREQ("a/b.psy", out);
  const std::string longer(300, 'x');
  PART_joinPath(out, longer.c_str(), "y");
  EXPECT_EQ(static_cast<size_t>(PART_PATH_SIZE - 1), std::strlen(out));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
