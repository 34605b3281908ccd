/*
 * Checks the objects of a loaded model: their index and vertex buffers, their registration by name
 * or key, what instances share with the master, and their bounds and culling. Most tests describe
 * a model in memory, write it as a file, load it and look at the resulting structures, comparing
 * device resource and pool counts from before and after where ownership matters. The last two
 * tests need no device and check the camera mask and the size helpers on plain values.
 */
#include "render/resources/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/hxd_fixture.h"
#include "render/resources/surface.h"
#include "render/scene/camera.h"
#include "shell/core/maths.h"
#include "smd_writer.h"

namespace EMBER_TEST_FILE {

namespace {

class Object : public HxdUp {
 protected:
  // Gives the part the tests have in common, one texture and one material over it. The caller adds
  // the objects and, if needed, other object flags before writing the file.
  HxdDesc base() {
    writeTexture("wood.wim");
    HxdDesc d;
    d.textures = {"wood"};
    d.materials = {HXD_simpleMaterial("bark", 0)};
    d.objectsPresent = true;
    return d;
  }
  uint32_t indexBytes(const PBATCH* b) {
    // A batch without primitives has no index buffer to ask about, so it counts as 0 bytes.
    if (!b->indices) return 0;
    PfGfxIndexBufferDesc d{};
    PF_gfxIndexBufferGetDesc(b->indices, &d);
    return d.size;
  }
};

TEST_F(Object, IndexDataIsSizedByPrimitiveTypeAndPadded) {
  HxdDesc d = base();
  HxdObject o;
  o.name = "a";
  // The list's 18 bytes are followed by 2 of padding, which the next batch
  // must not see; the strip's 24 bytes need none.
  HxdBatch unindexed = HXD_triangleBatch("bark", 4, 0);
  unindexed.type = HX_PRIMITIVETYPE_D3DPT;  // without primitives it loads
  // Indices take 2 bytes: 3 triangles make 9 of them or 18 bytes, and a strip of 10 triangles
  // needs 10 + 2 = 12 or 24 bytes.
  o.levels = {{HXD_triangleBatch("bark", 9, 3), HXD_stripBatch("bark", 12, 10), HXD_triangleBatch("bark", 5, 0),
               unindexed}};
  d.objects = {o};
  writeHxd("idx", d);
  HX_MODEL* m = loadSync("idx");
  ASSERT_NE(nullptr, m);
  const HX_OBJECT* a = m->objects[0];
  ASSERT_EQ(4u, a->batchCount);
  EXPECT_EQ(HX_PRIMITIVETYPE_D3DPT, a->batches[3]->type);
  EXPECT_EQ(nullptr, a->batches[3]->indices);
  EXPECT_EQ(18u, indexBytes(a->batches[0]));
  EXPECT_EQ(24u, indexBytes(a->batches[1]));
  EXPECT_EQ(nullptr, a->batches[2]->indices);  // no primitives, no index buffer
  EXPECT_EQ(5u, a->batches[2]->vertexCount);
  const uint8_t* strip = PF_gfxIndexBufferBytes(a->batches[1]->indices);
  // Byte 22 is the low byte of index 22 / 2 = 11. Had the loader not skipped the list's padding,
  // the strip would start 2 bytes early and another index would stand here.
  EXPECT_EQ(11, strip[22]);  // the strip's last index, read in place
}

TEST_F(Object, AnUnnamedObjectIsFoundByItsKeyOnly) {
  HxdDesc d = base();
  // Without the named flag the name in the file is not kept, and the object's position becomes its
  // key, which is why the second copy is asked for as 1.
  d.objectFlags = HXD_OBJECTS_DYNAMIC;
  HxdObject o;
  o.name = "ignored";
  o.levels = {{HXD_triangleBatch("bark", 3, 1)}};
  d.objects = {o, o};
  writeHxd("keys", d);
  loadSync("keys");
  EXPECT_EQ(nullptr, DB_getNamedObject(path("keys").c_str(), "ignored"));
  HX_OBJECT* second = DB_getObject(path("keys").c_str(), 1);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(1u, second->key);
  EXPECT_FALSE(second->flags & HX_OBJECT_NAMED);
  // Gives back the reference the lookup took, so that the object is unreferenced again when the
  // fixture shuts down.
  second->refCount--;
}

TEST_F(Object, ADuplicateObjectStaysUnregistered) {
  HxdDesc d = base();
  HxdObject o;
  o.name = "twin";
  o.levels = {{HXD_triangleBatch("bark", 3, 1)}};
  d.objects = {o, o};
  writeHxd("dup", d);
  HX_MODEL* m = loadSync("dup");
  ASSERT_EQ(2u, m->objectCount);
  // Both copies are loaded and usable through the model; the duplicate name only keeps the second
  // off the registry.
  EXPECT_NE(m->objects[0], m->objects[1]);
  int listed = 0;
  // DB_getList gives the address of the list's head, so it is dereferenced once to reach the first
  // object.
  for (auto* ob = *reinterpret_cast<HX_OBJECT**>(DB_getList(DB_KIND_OBJECT)); ob; ob = ob->next) listed++;
  EXPECT_EQ(1, listed);
  HX_OBJECT* kept = m->objects[0];
  EXPECT_EQ(1, kept->refCount);  // the second lookup's reference
  // Released with its model, the registered one outlives it and belongs to
  // no model, so that a purge takes it.
  DB_releaseModel(m);
  EXPECT_EQ(nullptr, kept->model);
  EXPECT_EQ(0, kept->refCount);
  DB_purgeModels();
  EXPECT_EQ(nullptr, *DB_getList(DB_KIND_OBJECT));
}

TEST_F(Object, StreamsSharingABufferReleaseItOnceEach) {
  HxdDesc d = base();
  HxdObject o;
  o.name = "shared";
  HxdBatch b = HXD_triangleBatch("bark", 6, 2);
  b.streams.push_back({{{6, 1}}, 0});  // a second stream over the same buffer
  o.levels = {{b}};
  d.objects = {o};
  writeHxd("shared", d);
  // Taken before the load, so that coming back to this number shows a release for each reference:
  // one too few would leave the shared buffer alive.
  const uint32_t before = PF_headlessGfxCounters()->resourcesAlive;
  HX_MODEL* m = loadSync("shared");
  const PBATCH* batch = m->objects[0]->batches[0];
  ASSERT_EQ(2u, batch->streamCount);
  EXPECT_EQ(batch->streams[0].buffer, batch->streams[1].buffer);
  // Each stream holds a reference of its own, although both point to the same buffer.
  EXPECT_EQ(2u, PF_gfxRefCount(batch->streams[0].buffer));
  unloadAll("shared");
  EXPECT_EQ(before, PF_headlessGfxCounters()->resourcesAlive);
}

TEST_F(Object, InstancesShareEveryDeviceBuffer) {
  HxdDesc d = base();
  HxdObject o;
  o.name = "crate";
  o.levels = {{HXD_triangleBatch("bark", 6, 2), HXD_billboardBatch("bark", 3, 0x2, {1.5f})}, {HXD_triangleBatch("bark", 3, 1)}};
  d.objects = {o};
  writeHxd("inst", d);
  HX_MODEL* master = loadSync("inst");
  ASSERT_NE(nullptr, master);
  // Both baselines are taken with the master loaded. Instancing must leave the device count as it
  // is, while pool memory may grow and has to be returned when the instance is released.
  const uint32_t alive = PF_headlessGfxCounters()->resourcesAlive;
  const uint32_t pool = poolUsed();
  HX_MODEL* inst = DB_instanceModel(path("inst").c_str());
  ASSERT_NE(nullptr, inst);
  HX_OBJECT* io = inst->objects[0];
  EXPECT_EQ(master->objects[0], io->masterObject);
  EXPECT_EQ(1, master->objects[0]->refCount);
  EXPECT_FALSE(io->flags & HX_OBJECT_MASTER);
  EXPECT_EQ(inst, io->model);
  EXPECT_EQ(&inst->root, io->link.parent);
  ASSERT_EQ(2u, io->levelCount);
  // The batch structs are copied for each instance, since they carry per-instance state and a
  // pointer back to their own object. The stream array below is the master's, so an instance must
  // not free it.
  EXPECT_NE(master->objects[0]->batches[0], io->batches[0]);
  EXPECT_EQ(master->objects[0]->batches[0]->streams, io->batches[0]->streams);
  EXPECT_EQ(io, io->batches[0]->object);
  EXPECT_EQ(alive, PF_headlessGfxCounters()->resourcesAlive);
  DB_releaseModel(inst);
  EXPECT_EQ(alive, PF_headlessGfxCounters()->resourcesAlive);
  EXPECT_EQ(pool, poolUsed());
  EXPECT_EQ(0, master->objects[0]->refCount);
  EXPECT_EQ(1, master->refCount == 0);
}

TEST_F(Object, BoundSpheresAndModifierParameters) {
  HxdDesc d = base();
  d.objectFlags = 7;
  HxdObject o;
  o.name = "ball";
  o.matrix[12] = 5;  // placed at x = 5
  o.sphere = {1, 0, 0, 2};
  o.levels = {{HXD_triangleBatch("bark", 3, 1, 2)}};  // skinned: the sphere goes through the matrix
  d.bones = true;
  d.boneNames = {"root"};
  d.objects = {o};
  writeHxd("ball", d);
  HX_MODEL* m = loadSync("ball");
  HX_OBJECT* ball = m->objects[0];
  // The sphere's centre x = 1 moved by the matrix's 5 gives 6; the radius stays 2 because the
  // matrix does not scale.
  EXPECT_EQ(6.0f, ball->sphere[0]);
  EXPECT_EQ(2.0f, ball->sphere2[3]);
  HX_MODEL* inst = DB_instanceModel(path("ball").c_str());
  float s[4];
  HX_instanceGetBoundSphere(inst->objects[0], s);
  EXPECT_EQ(6.0f, s[0]);
  const float moved[4] = {1, 2, 3, 4};
  // Replaces the sphere inherited from the master; the getter must then return the new values, z =
  // 3 among them.
  HX_instanceSetBoundSphere(inst->objects[0], moved);
  HX_instanceGetBoundSphere(inst->objects[0], s);
  EXPECT_EQ(3.0f, s[2]);
  EXPECT_EQ(1u, MODEL_setModifierParam(inst, 10, 77));
  EXPECT_EQ(77u, inst->objects[0]->batches[0]->frameParam);
  // The parameter went to the instance's copy of the batch, so the master and other instances keep
  // their own values.
  EXPECT_EQ(0u, ball->batches[0]->frameParam);
  DB_releaseModel(inst);
}

// Cubes written as the demo's figures write their bone boxes, seen from a
// camera at the origin looking along +z (90 degrees across a 640 x 480
// target): a cube is kept while any of it is in view, also when its centre
// has left it.
TEST_F(Object, AWrittenCubeIsKeptWhileAnyOfItIsInView) {
  // At 90 degrees the view is as wide to each side as it is deep, and 480 / 640 = 0.75 of that in
  // height. The cube at the right edge has its centre at x = 7.5 and depth 6, out of view, but its
  // corner at x = 6.5 and depth 7 is inside. At the top, the centre at y = 8 and depth 10 exceeds
  // 7.5, while the corner at y = 7 and depth 11 is under 8.25.
  const struct {
    const char* what;
    float lo[3], hi[3];
    int32_t kept;
  } cases[] = {
      {"inside", {-1, -1, 9}, {1, 1, 11}, 1},
      {"across the right edge", {6.5f, -1, 5}, {8.5f, 1, 7}, 1},
      {"across the top edge", {-1, 7, 9}, {1, 9, 11}, 1},
      {"across the near plane", {-1, -1, 0}, {1, 1, 1.5f}, 1},
      {"right of the view", {10, -1, 5}, {12, 1, 7}, 0},
      {"behind the camera", {-1, -1, -4}, {1, 1, -2}, 0},
  };
  HxdDesc d = base();
  for (const auto& c : cases) {
    d.objects.push_back(SMD_cubeObject("bark", c.lo[0], c.lo[1], c.lo[2], c.hi[0], c.hi[1], c.hi[2]));
    d.objects.back().name = c.what;
  }
  writeHxd("cubes", d);
  ASSERT_NE(nullptr, loadSync("cubes"));
  HX_MODEL* inst = DB_instanceModel(path("cubes").c_str());
  ASSERT_NE(nullptr, inst);
  // Lives on the stack and is only pointed to by the camera, so it has to last until the camera is
  // freed.
  HX_SURFACE target = {};
  target.width = 640;
  target.height = 480;
  HX_CAMERA* camera = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, 0);
  camera->target = &target;
  HX_cameraSetPosition(camera, 0, 0, 0);
  // The view is brought up to date before the frustum, and both before the first cull, which would
  // otherwise test against stale planes.
  HX_cameraUpdateView(camera);
  HX_cameraUpdateFrustum(camera);
  // Also guards the loop, which uses the object's index to pick its case.
  ASSERT_EQ(std::size(cases), inst->objectCount);
  for (uint32_t i = 0; i < inst->objectCount; ++i) {
    HX_OBJECT* o = inst->objects[i];
    // No scene pass has placed these objects, so the world matrix is set by hand and each cube is
    // tested where it was written.
    MTX_identity(&o->link.world);
    EXPECT_EQ(cases[i].kept, HX_instanceCullLod(o, camera)) << cases[i].what;
  }
  HX_cameraFree(camera);
  DB_releaseModel(inst);
}

TEST(ObjectMask, TheSeenBitOfTheCameraSlotDecides) {
  const struct {
    uint32_t mask;
    int32_t slotBit;
    // The bit number is taken modulo 32: 34 reads bit 2 and -1 reads bit 31. Bit 7 alone does not
    // count for slot 6, though the two may be set together.
    int seen;
  } cases[] = {{1u << 6, 6, 1}, {3u << 6, 6, 1}, {1u << 7, 6, 0}, {0, 6, 0}, {1u << 28, 28, 1}, {1u << 31, -1, 1},
               {1u << 2, 34, 1}};
  for (const auto& c : cases) {
    HX_OBJECT o{};
    o.cameraMask = c.mask;
    EXPECT_EQ(c.seen, HX_instanceInCameraMask(&o, c.slotBit)) << c.mask << " " << c.slotBit;
  }
}

TEST(ObjectSizes, RoundingAndPowersOfTwo) {
  const struct {
    // A multiple of the step stays as it is and 0 stays 0; anything between goes up, as 17 with
    // step 16 gives 32.
    uint32_t value, step, rounded;
  } rounds[] = {{5, 4, 8}, {3, 4, 4}, {8, 4, 8}, {0, 4, 0}, {1, 16, 16}, {17, 16, 32}};
  for (const auto& r : rounds) EXPECT_EQ(r.rounded, hx_roundUp(r.value, r.step)) << r.value << " " << r.step;
  const struct {
    // Zero is no power of two, yet its next one is 1. The highest bit, 0x80000000, must return
    // itself, since doubling it would overflow 32 bits to 0.
    uint32_t value, next;
    int power;
  } powers[] = {{0, 1, 0}, {1, 1, 1}, {2, 2, 1}, {3, 4, 0}, {300, 512, 0}, {512, 512, 1}, {0x80000000u, 0x80000000u, 1}};
  for (const auto& p : powers) {
    EXPECT_EQ(p.next, hx_nextPowerOfTwo(p.value)) << p.value;
    EXPECT_EQ(p.power, hx_isPowerOfTwo(p.value)) << p.value;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
