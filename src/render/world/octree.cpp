/*
 * Loads a tree of boxes from a scene file, then walks it for a camera to hang visible objects and
 * their draw items under that camera's element. Loading parses the nodes, moves matching objects
 * out of the context, builds caches and an object list from those matches, and locks the nodes, in
 * that order. Each walk claims a cache slot, clears the camera's mask bits when mask updates are
 * on, and descends from node 0. Box tests stop at a node that is fully inside, and its whole
 * subtree is added untested.
 */
#include "render/world/octree.h"

#include <cstring>

#include "render/core/pool.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "shell/core/bytes.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"

uint64_t hx_octreePlaneTests = 0;

namespace {

HX_OCTREE_DATA* dataOf(HX_PROCESSOR* p) { return static_cast<HX_OCTREE_DATA*>(p->data); }

// Copies the bits through memcpy, because reading the integer's storage as a float would break the
// aliasing rules.
float readFloat(const uint8_t* p) {
  const uint32_t w = BYTES_getU32(p);
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// What one camera's walk needs.
struct Cull {
  HX_PROCESSOR* processor;
  HX_OCTREE_SLOT* slot;
  const HX_CAMERA* camera;
  uint32_t seen;     // (1 << b), 0 for a camera without a slot
  uint32_t partial;  // (2 << b)
};

// Without pass flags every item is accepted, even one with no material. Otherwise one shared bit
// is enough: material flags 6 pass a filter of 4, while an item without a material is rejected.
bool passes(const HX_PROCESSOR* p, const PBATCH* item) {
  if (!p->passFlags) return true;
  return item->material && (item->material->flags & p->passFlags);
}

// Links at the head of the parent's list, so siblings end up in the reverse of the order they were
// added. When no element can be taken the parent is left unchanged.
HX_CONTEXT_ELEMENT* pushChild(HX_CONTEXT_ELEMENT* parent, void* item) {
  HX_CONTEXT_ELEMENT* e = hx_contextElementTake(item);
  if (!e) return nullptr;
  e->sibling = parent->child;
  parent->child = e;
  return e;
}

// Takes the subtree of a node that passed all six planes, so it tests no box and leaves the hints
// alone. The pass filter still applies to each item.
void addAll(const Cull& c, const HX_OCTREE_NODE* node, HX_CONTEXT_ELEMENT* cameraElement) {
  if (HX_OBJECT* object = node->object) {
    HX_CONTEXT_ELEMENT* oe = pushChild(cameraElement, object);
    if (oe) {
      if (c.processor->maskUpdate) object->cameraMask |= c.seen | c.partial;
      for (uint32_t i = 0; i < object->batchCount; ++i) {
        PBATCH* item = object->batches[i];
        if (!passes(c.processor, item)) continue;
        // A failed take ends this object's items only: those already linked stay, and the child
        // nodes are still visited.
        if (!pushChild(oe, item)) break;
        if (c.processor->maskUpdate) item->cameraMask |= c.seen;
      }
    }
  }
  for (const HX_OCTREE_NODE* child : node->children)
    if (child) addAll(c, child, cameraElement);
}

// Relies on a node's box enclosing its object and everything below it, because one rejected box
// drops the whole subtree without another test.
void cullNode(const Cull& c, const HX_OCTREE_NODE* node, HX_CONTEXT_ELEMENT* cameraElement) {
  HX_OCTREE_NODECACHE& cache = c.slot->nodes[node->index];
  const int32_t v = hx_octreeBoxTest(node->box, c.camera, &cache.hint);
  if (v == 0) return;
  if (v == 1) {
    addAll(c, node, cameraElement);
    return;
  }
  // The object's element is linked before its items are tested, so it can end up with no items
  // under it.
  if (HX_OBJECT* object = node->object) {
    HX_CONTEXT_ELEMENT* oe = pushChild(cameraElement, object);
    if (oe) {
      for (uint32_t i = 0; i < object->batchCount; ++i) {
        PBATCH* item = object->batches[i];
        if (!passes(c.processor, item)) continue;
        // The cache was sized from the batch count at load time. An item beyond that count uses
        // this throwaway hint, which starts at plane 0, instead of writing past the node's share
        // of the block.
        uint8_t spare = 0;
        uint8_t* hint = i < cache.itemCount ? &cache.itemHints[i] : &spare;
        const int32_t e = hx_octreeBoxTest(item->box, c.camera, hint);
        if (e == 0) continue;
        if (!pushChild(oe, item)) break;
        if (c.processor->maskUpdate) item->cameraMask |= e == 1 ? c.seen : c.seen | c.partial;
      }
      if (c.processor->maskUpdate) {
        object->cameraMask |= c.seen;
        bool leaf = true;
        for (const HX_OCTREE_NODE* child : node->children) leaf = leaf && !child;
        if (leaf) object->cameraMask |= c.partial;
      }
    }
  }
  for (const HX_OCTREE_NODE* child : node->children)
    if (child) cullNode(c, child, cameraElement);
}

void freeObjectList(HX_OCTREE_DATA* d) {
  if (d->objects) MEM_free(d->objects);
  d->objects = nullptr;
  d->objectCount = 0;
}

// Counts first so the list is allocated at its exact size. A tree that took no objects succeeds
// with a null list.
bool makeObjectList(HX_OCTREE_DATA* d) {
  uint32_t n = 0;
  for (uint32_t j = 0; j < d->count; ++j) n += d->nodes[j].object ? 1 : 0;
  d->objectCount = 0;
  d->objects = nullptr;
  if (!n) return true;
  d->objects = static_cast<HX_OBJECT**>(HX_alloc("Octree objects", n * sizeof(HX_OBJECT*), 0));
  if (!d->objects) return false;
  for (uint32_t j = 0; j < d->count; ++j)
    if (d->nodes[j].object) d->objects[d->objectCount++] = d->nodes[j].object;
  return true;
}

// Also works on half-built caches: the data header is zero-filled, so slots that makeCaches never
// reached hold null pointers.
void freeCaches(HX_OCTREE_DATA* d) {
  for (HX_OCTREE_SLOT& s : d->slots) {
    if (s.nodes) MEM_free(s.nodes);
    if (s.hintBlock) MEM_free(s.hintBlock);
    s.nodes = nullptr;
    s.hintBlock = nullptr;
    s.camera = nullptr;
    s.useCount = 0;
  }
}

// Must run after takeObjects, since the hint bytes are counted from the nodes' objects. On failure
// it leaves what it has allocated for the caller to release with freeCaches.
bool makeCaches(HX_OCTREE_DATA* d) {
  uint32_t hints = 0;
  for (uint32_t j = 0; j < d->count; ++j)
    if (d->nodes[j].object) hints += d->nodes[j].object->batchCount;
  for (HX_OCTREE_SLOT& s : d->slots) {
    s.useCount = 0;
    s.camera = nullptr;
    s.nodes = static_cast<HX_OCTREE_NODECACHE*>(
        HX_alloc("Octree Node vis cache", d->count * sizeof(HX_OCTREE_NODECACHE), MEM_ZERO_FILL));
    s.hintBlock = hints ? static_cast<uint8_t*>(HX_alloc("PBatch vis cache", hints, MEM_ZERO_FILL)) : nullptr;
    if (!s.nodes || (hints && !s.hintBlock)) return false;
    // One block per slot is dealt out in node order. With two objects of 3 and 2 items the block
    // has 5 bytes, and their hints start at offsets 0 and 3.
    uint8_t* next = s.hintBlock;
    for (uint32_t j = 0; j < d->count; ++j) {
      s.nodes[j].index = j;
      s.nodes[j].hint = 0;
      if (const HX_OBJECT* o = d->nodes[j].object) {
        s.nodes[j].itemHints = next;
        s.nodes[j].itemCount = o->batchCount;
        next += o->batchCount;
      }
    }
  }
  return true;
}

// Gives the first unnamed object of the context whose key equals the node's
// to the node and takes it out of the context. Named objects hold a name
// where unnamed ones hold their key: only the latter are compared.
void takeObjects(HX_OCTREE_DATA* d, HX_CONTEXT* context) {
  for (uint32_t j = 0; j < d->count; ++j) {
    HX_OCTREE_NODE& node = d->nodes[j];
    node.object = nullptr;
    if (node.key == -1 || !context) continue;
    for (SetNode* n = SET_next(&context->objects, nullptr); n; n = SET_next(&context->objects, n)) {
      auto* o = static_cast<HX_OBJECT*>(SET_nodeValue(n));
      if ((o->flags & HX_OBJECT_NAMED) || node.key < 0 || o->key != static_cast<uintptr_t>(node.key)) continue;
      node.object = o;
      break;
    }
    // Removal waits until the search loop has ended, so the set is not changed while it is being
    // iterated. Once removed, an object cannot be matched again, so a later node with the same key
    // gets a different object or none.
    if (node.object) SET_remove(&context->objects, node.object);
  }
}

}  // namespace

// A corner exactly on the plane counts as inside. The early exit needs at least one corner on each
// side: if corners 0 to 2 are outside and corner 3 is inside, outside is 3 at i = 3 and the answer
// is 2. While every corner so far is outside, the count is i + 1 and the loop goes on.
int32_t hx_octreeBoxPlane(const float (*corners)[3], const HX_PLANE* plane) {
  hx_octreePlaneTests++;
  uint32_t outside = 0;
  for (int i = 0; i < 8; ++i) {
    if (plane->a * corners[i][0] + plane->b * corners[i][1] + plane->c * corners[i][2] + plane->d > 0) outside++;
    // Corners on both sides already: the box crosses the plane.
    if (outside && outside <= static_cast<uint32_t>(i)) return 2;
  }
  if (outside == 8) return 0;
  return outside == 0 ? 1 : 2;
}

int32_t hx_octreeBoxTest(const float (*corners)[3], const HX_CAMERA* camera, uint8_t* hint) {
  // Neighbouring frames tend to reject a box by the same plane, so a good hint settles it in one
  // test instead of up to six. A stale hint costs one extra test but cannot change the answer.
  if (*hint < 6 && hx_octreeBoxPlane(corners, &camera->planes[*hint]) == 0) return 0;
  *hint = HX_OCTREE_NO_HINT;
  bool inside = true;
  for (uint8_t k = 0; k < 6; ++k) {
    const int32_t r = hx_octreeBoxPlane(corners, &camera->planes[k]);
    if (r == 0) {
      *hint = k;
      return 0;
    }
    // A crossed plane does not end the loop, because a later plane may still reject the box. An
    // answer of 2 can therefore include a box that lies just outside a frustum corner.
    if (r != 1) inside = false;
  }
  return inside ? 1 : 2;
}

HX_PROCESSOR* hx_octreeCreate() {
  auto* p = static_cast<HX_PROCESSOR*>(HX_alloc("Octree", sizeof(HX_PROCESSOR), MEM_ZERO_FILL));
  if (!p) return nullptr;
  p->byteCount = HX_OCTREE_PROCESSOR_BYTES;
  p->passKind = 0;
  p->load = hx_octreeLoad;
  p->camera = hx_octreeCamera;
  p->free = hx_octreeUnload;
  return p;
}

void hx_octreeFree(HX_PROCESSOR* processor) {
  if (!processor) return;
  // The callback runs while the record still exists, because it finds the data to release through
  // it.
  if (processor->free) processor->free(processor);
  MEM_free(processor);
}

int hx_octreeParse(HX_OCTREE_DATA* d, const uint8_t* bytes, uint32_t size) {
  d->nodes = nullptr;
  d->count = d->read = 0;
  if (size < 16) return 0;
  // The count is checked against the file size before it sizes the allocation. A file of 460 bytes
  // allows (460 - 16) / 148 = 3 nodes, and a larger count is refused.
  const uint32_t count = BYTES_getU32(bytes + 12);
  // Each record with its eight child words takes 148 bytes.
  if (count == 0 || count > (size - 16) / (HX_OCTREE_FILE_RECORD + 32)) return 0;
  hx_poolPush();
  auto* nodes = static_cast<HX_OCTREE_NODE*>(MEM_allocPages(count * sizeof(HX_OCTREE_NODE), MEM_ZERO_FILL));
  hx_poolPop();
  if (!nodes) return 0;
  uint32_t at = 16, read = 0;
  // Fills the next array entry and moves past the record: four words in bytes 0 to 15, eight
  // corners of three floats in 16 to 111, and the key at 112. It answers null when the count is
  // used up or the file ends too early.
  auto readRecord = [&]() -> HX_OCTREE_NODE* {
    if (read >= count || size - at < HX_OCTREE_FILE_RECORD) return nullptr;
    HX_OCTREE_NODE* n = &nodes[read];
    n->index = static_cast<int32_t>(read++);
    for (int i = 0; i < 4; ++i) n->values[i] = BYTES_getU32(bytes + at + 4 * i);
    for (int c = 0; c < 8; ++c)
      for (int k = 0; k < 3; ++k) n->box[c][k] = readFloat(bytes + at + 16 + 12 * c + 4 * k);
    n->key = static_cast<int32_t>(BYTES_getU32(bytes + at + 112));
    at += HX_OCTREE_FILE_RECORD;
    return n;
  };
  // Depth-first reading with an explicit stack: a child's record and its whole subtree sit between
  // two child words of its parent, so each frame remembers which word comes next.
  struct Frame {
    HX_OCTREE_NODE* node;
    uint32_t next;  // the child word to read
  } stack[HX_OCTREE_MAX_DEPTH];
  int depth = 0;
  bool ok = true;
  HX_OCTREE_NODE* root = readRecord();
  if (!root) ok = false;
  else stack[depth++] = {root, 0};
  while (ok && depth > 0) {
    Frame& top = stack[depth - 1];
    if (top.next == 8) {
      depth--;
      continue;
    }
    const uint32_t k = top.next++;
    if (size - at < 4) {
      ok = false;
      break;
    }
    // Zero means no child, which is unambiguous because index 0 is the root. For a root with two
    // leaf children the nonzero words are 1 and then 2, in reading order. Since a word can only
    // name the next unread record, no node can be shared or form a cycle.
    const uint32_t word = BYTES_getU32(bytes + at);
    at += 4;
    if (word == 0) continue;
    // The child's record follows at once: its word is the next index.
    if (word != read || depth == HX_OCTREE_MAX_DEPTH) {
      ok = false;
      break;
    }
    HX_OCTREE_NODE* child = readRecord();
    if (!child) {
      ok = false;
      break;
    }
    top.node->children[k] = child;
    stack[depth++] = {child, 0};
  }
  if (!ok || read != count) {
    MEM_free(nodes);
    return 0;
  }
  d->nodes = nodes;
  d->count = count;
  d->read = read;
  return 1;
}

void hx_octreeFreeNodes(HX_OCTREE_DATA* d) {
  if (!d->nodes) return;
  MEM_protectPages(d->nodes, 2);
  MEM_free(d->nodes);
  d->nodes = nullptr;
  d->count = d->read = 0;
}

void hx_octreeLoad(HX_PROCESSOR* processor, HX_CONTEXT* context, void* data, int32_t) {
  if (processor->data) {
    hx_octreeUnload(processor);
    processor->byteCount = HX_OCTREE_PROCESSOR_BYTES;
  }
  auto* d = static_cast<HX_OCTREE_DATA*>(HX_alloc("Octree data header", sizeof(HX_OCTREE_DATA), MEM_ZERO_FILL));
  if (!d) return;
  processor->data = d;
  // The count uses fixed sizes, not sizeof: a tree of three nodes ends at 40 + 204 + 3 * 156 =
  // 712.
  processor->byteCount += HX_OCTREE_HEADER_BYTES;
  char path[1024];
  const char* name = static_cast<const char*>(data);
  // Returning from here on leaves the header attached with no nodes, a state that both
  // hx_octreeCamera and hx_octreeUnload accept.
  if (!name || !FILE_expandPath(name, path)) return;
  FileRecord* file = FILE_open(path, 0);
  if (!file) {
    DEBUG_print(0, 0, "[HX] Scene file %s could not be opened\n", path);
    FILE_reportUnreadable("octree", path);
    return;
  }
  const uint32_t size = FILE_getSize(file);
  auto* bytes = size ? static_cast<uint8_t*>(HX_alloc("Octree file", size, 0)) : nullptr;
  const bool whole = bytes && FILE_read(file, bytes, static_cast<int32_t>(size)) == static_cast<int32_t>(size);
  FILE_close(file);
  const int parsed = whole && hx_octreeParse(d, bytes, size);
  // Chosen before the buffer is released, because the choice tests the pointer. The first step
  // that failed gives the reason.
  const char* why = size == 0 ? FILE_whyUnreadable(path, "the file is empty")
                    : !bytes  ? "no memory for the file"
                    : !whole  ? FILE_CANNOT_BE_READ
                              : "its node records are malformed";
  if (bytes) MEM_free(bytes);
  if (!parsed) {
    DEBUG_print(0, 0, "[HX] Scene file %s is malformed\n", path);
    FILE_reportNotLoaded("octree", path, "%s", why);
    return;
  }
  processor->byteCount += d->count * HX_OCTREE_NODE_BYTES;
  takeObjects(d, context);
  if (!makeCaches(d) || !makeObjectList(d)) {
    // Give the objects back before dropping the tree.
    for (uint32_t j = 0; j < d->count; ++j)
      if (d->nodes[j].object && context) SET_add(&context->objects, d->nodes[j].object);
    freeCaches(d);
    freeObjectList(d);
    hx_octreeFreeNodes(d);
    FILE_reportNotLoaded("octree", path, "no memory for its caches");
    return;
  }
  // Comes last because takeObjects still writes object pointers into the nodes. Later walks write
  // only to the caches, masks and elements.
  MEM_protectPages(d->nodes, 1);
  processor->loaded = 1;
  processor->enabled = 1;
}

void hx_octreeUnload(HX_PROCESSOR* processor) {
  HX_OCTREE_DATA* d = dataOf(processor);
  if (d) {
    hx_octreeFreeNodes(d);
    freeCaches(d);
    freeObjectList(d);
    MEM_free(d);
  }
  processor->data = nullptr;
  processor->loaded = 0;
  processor->enabled = 0;
}

void hx_octreeCamera(HX_PROCESSOR* processor, HX_CONTEXT*, HX_CONTEXT_ELEMENT* cameraElement) {
  HX_OCTREE_DATA* d = dataOf(processor);
  if (!d || !d->nodes || !cameraElement || !cameraElement->item) return;
  auto* camera = static_cast<HX_CAMERA*>(cameraElement->item);
  HX_OCTREE_SLOT* slot = nullptr;
  for (HX_OCTREE_SLOT& s : d->slots)
    if (s.camera == camera) slot = &s;
  if (slot) {
    slot->useCount++;
  } else {
    slot = &d->slots[0];
    // Unclaimed slots have a use count of 0 and so are taken first. When all are claimed the least
    // used one is replaced, the lowest index on ties. Its hints stay, since they only choose which
    // plane is tried first.
    for (HX_OCTREE_SLOT& s : d->slots)
      if (s.useCount < slot->useCount) slot = &s;
    slot->camera = camera;
    slot->useCount = 1;
  }
  const Cull c = {processor, slot, camera, hx_cameraMaskBits(camera, 1), hx_cameraMaskBits(camera, 2)};
  if (processor->maskUpdate) {
    const uint32_t both = c.seen | c.partial;
    // Clears every taken object, not just the visible ones, because the walk never reaches dropped
    // subtrees and their old bits would remain. Only this camera's bits go, so the marks of other
    // cameras survive.
    for (uint32_t j = 0; j < d->objectCount; ++j) {
      HX_OBJECT* o = d->objects[j];
      o->cameraMask &= ~both;
      for (uint32_t i = 0; i < o->batchCount; ++i) o->batches[i]->cameraMask &= ~both;
    }
  }
  cullNode(c, &d->nodes[0], cameraElement);
}
