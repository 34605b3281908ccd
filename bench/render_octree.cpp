// Scene culling and decal building: 4,096 objects at the leaves of a
// five-level octree culled for one camera with warm plane hints, with and
// without recording the camera's mask bits, beside testing every object's
// box against the six frustum planes (the same elements out); and one decal built over a floor of 5,000
// triangles, its ray cast, its box clipped and its batch written.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "headless_device.h"
#include "hxd_writer.h"
#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/resources/light.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/world/decals.h"
#include "render/world/octree.h"
#include "shell/file/env.h"
#include "smd_writer.h"
#include "standalone.h"
#include "wim_writer.h"

namespace {

// Has to be a power of two: Grid::build halves it until single cells are left, and an odd size on
// the way would leave cells out.
constexpr int kSide = 16;  // objects per axis: 16 x 16 x 16 = 4,096
constexpr float kCell = 16.0f;  // a world 256 units wide

std::string g_dir;

// The static flag lets the set-up run once per process, although each benchmark here calls it and
// the framework may enter a benchmark function several times. The folder comes first, because the
// two environment variables and the base textures need its path.
void bringUp() {
  static bool up = false;
  if (up) return;
  up = true;
  g_dir = standalone::startFilesIn("/tmp/ember-bench-octree-XXXXXX", 512u << 20);
  if (g_dir.empty()) std::abort();
  standalone::startHeadlessRenderer(256u << 20);
  ENV_set("HX", g_dir.c_str());
  ENV_set("RENDER", g_dir.c_str());
  WIM_writeBaseTextures(g_dir);
  HX_lightsInit();
  HX_contextInit();
  HX_frontBuffersInit();
  hx_frameTargetsBegin();
  HX_immInit(96, 0x90000, 0x400000, 0, 0, 0, 256);
}

// Replaces a file of the same name, so a benchmark that is entered again simply writes its input
// anew. The name is relative to g_dir, so bringUp() must have run.
void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen((g_dir + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A unit of the grid: object (x, y, z) at cell centre, one batch.
struct Grid {
  // The three vectors get their full size here and must not grow later: batches, lists and objects
  // hold pointers to each other's elements. Members are initialised in the order of declaration,
  // so objects has to stay first for the other two to use its size.
  std::vector<HX_OBJECT> objects = std::vector<HX_OBJECT>(kSide * kSide * kSide);
  std::vector<PBATCH> batches = std::vector<PBATCH>(objects.size());
  std::vector<PBATCH*> lists = std::vector<PBATCH*>(objects.size());
  SmdDesc tree;
  Grid() {
    for (int i = 0; i < static_cast<int>(objects.size()); ++i) {
      // x runs fastest, then y, then z: index 273 = 1 + 1 * 16 + 1 * 256 is object (1, 1, 1). The
      // leaf keys in build() use the same formula.
      const int x = i % kSide, y = (i / kSide) % kSide, z = i / (kSide * kSide);
      // The grid is centred on the origin: x = 0 gives (0 - 8 + 0.5) * 16 = -120 and x = 15 gives
      // 120.
      const float cx = (x - kSide / 2 + 0.5f) * kCell, cy = (y - kSide / 2 + 0.5f) * kCell,
                  cz = (z - kSide / 2 + 0.5f) * kCell;
      const auto box = SMD_box(cx - 1, cy - 1, cz - 1, cx + 1, cy + 1, cz + 1);
      std::memcpy(batches[i].box, box.data(), sizeof batches[i].box);
      batches[i].object = &objects[i];
      lists[i] = &batches[i];
      // The key is the object's index, the same number the leaf of its cell carries, which ties
      // the leaf in the file to this object.
      objects[i].key = static_cast<uintptr_t>(i);
      objects[i].batchCount = 1;
      objects[i].batches = &lists[i];
    }
    tree.root = node(0, 0, 0, kSide, -1);
    build(tree.root, 0, 0, 0, kSide);
  }
  // Box of a cube of cells, in world units: the root, from 0 with size 16, spans -128 to 128 on
  // each axis.
  static SmdNode node(int x0, int y0, int z0, int size, int32_t key) {
    SmdNode n;
    n.key = key;
    const float h = kSide / 2.0f;
    n.box = SMD_box((x0 - h) * kCell, (y0 - h) * kCell, (z0 - h) * kCell, (x0 + size - h) * kCell,
                    (y0 + size - h) * kCell, (z0 + size - h) * kCell);
    return n;
  }
  // Each level halves the cell: 16, 8, 4, 2, then the single objects.
  static void build(SmdNode& parent, int x0, int y0, int z0, int size) {
    // From the root's 16 the halves are 8, 4, 2 and 1, so the recursion adds 8, 64, 512 and 4,096
    // nodes below the root.
    const int half = size / 2;
    for (uint32_t k = 0; k < 8; ++k) {
      // Bit 0 of k picks the upper half in x, bit 1 in y and bit 2 in z: k = 5 moves x and z and
      // leaves y.
      const int x = x0 + (k & 1 ? half : 0), y = y0 + (k & 2 ? half : 0), z = z0 + (k & 4 ? half : 0);
      // Only single cells get an object's key; inner nodes carry -1. Cell (3, 2, 1) has the key 3
      // + 32 + 256 = 291.
      const int32_t key = half == 1 ? x + y * kSide + z * kSide * kSide : -1;
      SmdNode n = node(x, y, z, half, key);
      // A leaf's box is its object's.
      if (half == 1) {
        const float h = kSide / 2.0f;
        const float cx = (x - h + 0.5f) * kCell, cy = (y - h + 0.5f) * kCell, cz = (z - h + 0.5f) * kCell;
        n.box = SMD_box(cx - 1, cy - 1, cz - 1, cx + 1, cy + 1, cz + 1);
      }
      // The recursion goes on with the returned reference and not with the local n, which ends
      // with this pass of the loop.
      SmdNode& child = SMD_addChild(parent, k, n);
      if (half > 1) build(child, x, y, z, half);
    }
  }
};

// A camera inside the scene that sees a part of it, as a game view does.
HX_CAMERA* viewCamera() {
  // The position is written straight into the world matrix, so the frustum has to be updated
  // afterwards: the flat benchmark reads camera->planes directly. Both culling benchmarks use this
  // camera, which makes their "visible" counters comparable.
  HX_CAMERA* c = HX_cameraCreate(1.2f, 0.0f, 1.0f, 60.0f, 1);
  c->world.m[3][0] = 3;
  c->world.m[3][1] = 2;
  c->world.m[3][2] = -20;
  HX_cameraUpdateFrustum(c);
  return c;
}

// Makes e the whole frame list, with its sibling link cut so that nothing else hangs beside it,
// and finishes the context. It runs in every iteration because every iteration takes new elements.
void returnElements(HX_CONTEXT* context, HX_CONTEXT_ELEMENT* e) {
  e->sibling = nullptr;
  context->frameList = e;
  HX_contextFinish(context);
}

// state.range(0): the mask-update flag (the view's pass records what it saw;
// the projector and shadow passes do not).
void BM_OctreeCull4096(benchmark::State& state) {
  bringUp();
  Grid grid;
  writeFile("grid.smd", SMD_write(grid.tree));
  HX_contextSelect(HX_contextCreate("octree"));
  HX_CONTEXT* context = HX_contextGetCurrent();
  // The context gets the addresses of the grid's objects. The grid is a local declared earlier and
  // outlives HX_contextDestroy at the end.
  for (HX_OBJECT& o : grid.objects) SET_add(&context->objects, &o);
  HX_PROCESSOR* p = hx_octreeCreate();
  p->load(p, context, const_cast<char*>((g_dir + "/grid.smd").c_str()), 0);
  if (!p->loaded) std::abort();
  HX_CAMERA* camera = viewCamera();
  int64_t items = 0;
  for (auto _ : state) {
    HX_CONTEXT_ELEMENT* e = hx_contextElementTake(camera);
    p->maskUpdate = static_cast<int32_t>(state.range(0));
    p->camera(p, context, e);
    // Visible objects hang under the camera's element as a sibling chain. It must be counted
    // before returnElements gives the chain up.
    for (HX_CONTEXT_ELEMENT* o = e->child; o; o = o->sibling) items++;
    returnElements(context, e);
  }
  state.counters["visible"] = benchmark::Counter(static_cast<double>(items) / state.iterations());
  hx_octreeFree(p);
  HX_cameraFree(camera);
  HX_contextDestroy();
}
BENCHMARK(BM_OctreeCull4096)->Arg(0)->Arg(1);

void BM_EveryBoxSixPlanes4096(benchmark::State& state) {
  bringUp();
  Grid grid;
  HX_contextSelect(HX_contextCreate("flat"));
  HX_CONTEXT* context = HX_contextGetCurrent();
  HX_CAMERA* camera = viewCamera();
  int64_t items = 0;
  for (auto _ : state) {
    HX_CONTEXT_ELEMENT* e = hx_contextElementTake(camera);
    for (HX_OBJECT& o : grid.objects) {
      PBATCH* b = o.batches[0];
      bool outside = false;
      // A result of 0 counts as wholly outside the plane and ends the loop. A visible object
      // therefore costs all six tests, a hidden one as many as it takes to reach the first plane
      // that rejects it.
      for (int k = 0; k < 6 && !outside; ++k) outside = hx_octreeBoxPlane(b->box, &camera->planes[k]) == 0;
      if (outside) continue;
      HX_CONTEXT_ELEMENT* oe = hx_contextElementTake(&o);
      // Builds the chain from camera to object to batch by putting each object in front, so the
      // last visible object comes first.
      oe->sibling = e->child;
      e->child = oe;
      HX_CONTEXT_ELEMENT* ie = hx_contextElementTake(b);
      ie->sibling = oe->child;
      oe->child = ie;
      items++;
    }
    returnElements(context, e);
  }
  state.counters["visible"] = benchmark::Counter(static_cast<double>(items) / state.iterations());
  HX_cameraFree(camera);
  HX_contextDestroy();
}
BENCHMARK(BM_EveryBoxSixPlanes4096);

void BM_DecalOnFloor5000(benchmark::State& state) {
  bringUp();
  const SmdScene scene = SMD_scene(50, 5000, 0);
  writeFile("floor.hxd", HXD_write(scene.model));
  WimDesc w;
  w.width = w.height = 4;
  w.images.push_back(WIM_pattern(w, 3));
  writeFile("scene.wim", WIM_write(w));
  const std::string name = g_dir + "/floor";
  if (!DB_loadHxd(name.c_str(), 1)) std::abort();
  HX_MODEL* model = DB_findModel(name.c_str());
  // A smaller floor would still run but would no longer measure what the benchmark's name says.
  if (model->objects[0]->batches[0]->primitiveCount < 5000) std::abort();
  auto lists = std::make_unique<HX_WORLD_LISTS>();
  hx_worldInitLists(lists.get());
  hx_worldSetDecalBudget(lists.get(), 1u << 24);
  hx_decalBuildSurface(lists.get(), model);
  hx_decalRefreshPlanes(lists.get());
  HX_DECAL_DESC d{};
  // Starting from the identity, rows 1 and 2 become (0, 0, 1) and (0, -1, 0): a quarter turn about
  // x, after which the local z axis points straight down from height 5.
  MTX_identity(&d.matrix);
  d.matrix.m[1][1] = 0;
  d.matrix.m[1][2] = 1;
  d.matrix.m[2][1] = -1;
  d.matrix.m[2][2] = 0;
  d.matrix.m[3][0] = 3.3f;
  d.matrix.m[3][1] = 5;
  d.matrix.m[3][2] = -7.1f;
  d.width = d.height = 3;
  d.nearFade = d.farFade = 0.5f;
  d.rayLength = 10;
  int64_t triangles = 0;
  for (auto _ : state) {
    hx_worldAddDecalRequest(lists.get(), &d);
    hx_decalBuild(lists.get(), 0, 0);
    triangles += hx_decalOutput.count;
    // Clearing is kept out of the measured time, but has to happen in each iteration so that the
    // next one starts without this decal. The triangle count is read before it.
    state.PauseTiming();
    hx_worldClearDecals(lists.get());
    state.ResumeTiming();
  }
  // A decal that hit nothing would look very fast, so a run without a single triangle is stopped.
  if (!triangles) std::abort();
  state.counters["triangles"] = benchmark::Counter(static_cast<double>(triangles) / state.iterations());
  hx_worldFreeLists(lists.get());
}
BENCHMARK(BM_DecalOnFloor5000)->Unit(benchmark::kMicrosecond);

}  // namespace
