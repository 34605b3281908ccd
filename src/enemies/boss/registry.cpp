/*
 * Keeps the shared fight state in g_boss: which bosses are active, which boss stands for an
 * identity, and whether each of two resource slots is loaded. Registering a boss also lists it as
 * active, and unregistering undoes both. Slots count their users, so an unload asked for too early
 * waits for the last user to leave. The waypoint pickers shuffle the usable nodes of the network
 * and take the first at a fitting distance.
 */
#include "enemies/boss/registry.h"

#include <strings.h>

#include "shell/core/memory.h"
#include "shell/core/rand.h"
#include "world/path/network.h"

namespace {

bool validSlot(int32_t slot) { return slot == 0 || slot == 1; }

// Over the shuffled usable nodes, the first whose squared distance to the
// point lies within [lo, hi].
int32_t pickNode(float x, float y, float z, float lo, float hi, VEC3* outPos) {
  PathNetwork* net = BOSS_network();
  if (!net || net->nodeCount == 0) return -1;
  auto* list = static_cast<int32_t*>(MEM_alloc(sizeof(int32_t) * net->nodeCount, 0));
  if (!list) return -1;
  // The buffer has room for every node, since all of them may be usable; it is freed on the single
  // way out below.
  const int32_t n = BOSS_listUsableNodes(list);
  int32_t chosen = -1;
  for (int32_t i = 0; i < n && chosen < 0; ++i) {
    const VEC3& p = net->nodes[list[i]].pos;
    if (outPos) *outPos = p;
    const float dx = p.x - x, dy = p.y - y, dz = p.z - z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 >= lo && d2 <= hi) chosen = list[i];
  }
  MEM_free(list);
  return chosen;
}

}  // namespace

// ---------------------------------------------------------------------------
// Active list and registry

int BOSS_addActive(EntityRec* boss) {
  // New bosses go at the end, and a third one is refused with 0.
  if (!boss || g_boss.activeCount >= 2) return 0;
  ENEMY_refSet(&g_boss.active[g_boss.activeCount++], boss);
  return 1;
}

int BOSS_removeActive(EntityRec* boss) {
  for (int32_t i = 0; i < g_boss.activeCount; ++i) {
    if (g_boss.active[i].entity != boss) continue;
    // Closes the gap so the order holds: removing A from [A, B] first gives [B, B], then the count
    // drops to 1 and the spare last place is cleared.
    for (int32_t k = i; k + 1 < g_boss.activeCount; ++k) g_boss.active[k] = g_boss.active[k + 1];
    ENEMY_refSet(&g_boss.active[--g_boss.activeCount], nullptr);
    return 1;
  }
  return 0;
}

EntityRec* BOSS_activeAt(int32_t index) {
  if (index < 0 || index >= g_boss.activeCount) return nullptr;
  return ENEMY_refGet(&g_boss.active[index]);
}

void BOSS_register(EntityRec* boss) {
  BOSS_addActive(boss);
  BossDataBlock* d = BOSS_data(boss);
  if (!d) return;
  for (BossRegistryEntry& r : g_boss.registry) {
    if (r.key == d->identity) return;
    // A negative key marks a free entry, and one whose boss has been released is reused. With both
    // entries taken by other living bosses, the boss stays active but unregistered.
    if (r.key < 0 || !ENEMY_refGet(&r.boss)) {
      r.key = d->identity;
      ENEMY_refSet(&r.boss, boss);
      return;
    }
  }
}

void BOSS_unregister(EntityRec* boss) {
  BOSS_removeActive(boss);
  BossDataBlock* d = BOSS_data(boss);
  if (!d) return;
  for (int32_t i = 0; i < 2; ++i) {
    BossRegistryEntry& r = g_boss.registry[i];
    // Identity and entity must both match, so a boss cannot remove another one registered under
    // the same identity.
    if (r.key != d->identity || r.boss.entity != boss) continue;
    // Entry 1 moves down when entry 0 goes, so in both cases it is entry 1 that has to be emptied.
    if (i == 0) g_boss.registry[0] = g_boss.registry[1];
    g_boss.registry[1].key = -1;
    ENEMY_refSet(&g_boss.registry[1].boss, nullptr);
    return;
  }
}

EntityRec* BOSS_findRegistered(int32_t key) {
  for (const BossRegistryEntry& r : g_boss.registry) {
    EntityRec* e = ENEMY_refGet(&r.boss);
    if (e && r.key == key) return e;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Resource slots

int32_t BOSS_classIndex(const char* className) {
  static const char* const diemos[] = {"Diemos1Class", "Diemos2Class", "Diemos3Class"};
  if (!className) return 0;
  for (const char* name : diemos)
    if (strcasecmp(className, name) == 0) return 1;
  return 0;
}

void BOSS_registerResourceSlot(int32_t slot, BossSlotFn load, BossSlotFn unload) {
  if (!validSlot(slot)) return;
  g_boss.slots[slot].load = load;
  g_boss.slots[slot].unload = unload;
}

void BOSS_loadResourceSlot(int32_t slot) {
  if (!validSlot(slot)) return;
  BossResourceSlot& s = g_boss.slots[slot];
  if (s.loaded) return;
  if (s.load) s.load();
  // Set even without a load function, so a second load does nothing until the slot is unloaded.
  s.loaded = 1;
}

void BOSS_unloadResourceSlot(int32_t slot) {
  if (!validSlot(slot)) return;
  BossResourceSlot& s = g_boss.slots[slot];
  if (!s.loaded) return;
  // Somebody still uses the resources, so the request is only noted; BOSS_resourceSlotReleaseUser
  // carries it out when the count reaches 0.
  if (s.users > 0) {
    s.unloadPending = 1;
    return;
  }
  if (s.unload) s.unload();
  s.loaded = 0;
}

int32_t BOSS_isResourceSlotLoaded(int32_t slot) { return validSlot(slot) ? g_boss.slots[slot].loaded : 0; }

void BOSS_resourceSlotAddUser(int32_t slot) {
  if (validSlot(slot)) g_boss.slots[slot].users++;
}

void BOSS_resourceSlotReleaseUser(int32_t slot) {
  if (!validSlot(slot)) return;
  BossResourceSlot& s = g_boss.slots[slot];
  s.users--;
  if (s.users == 0 && s.unloadPending && s.loaded) {
    if (s.unload) s.unload();
    s.loaded = 0;
    s.unloadPending = 0;
  }
}

// ---------------------------------------------------------------------------
// Waypoint pickers

int32_t BOSS_listUsableNodes(int32_t* out) {
  PathNetwork* net = BOSS_network();
  if (!net || !out) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < net->nodeCount; ++i)
    if (net->nodes[i].flags & PATH_USABLE) out[n++] = i;
  // Swaps each place with a random one. With no usable node the loop does not run, so the modulo
  // never divides by 0.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = static_cast<int32_t>(RAND_next() % static_cast<uint32_t>(n));
    const int32_t t = out[i];
    out[i] = out[j];
    out[j] = t;
  }
  return n;
}

int32_t BOSS_randomNodeInRing(float x, float y, float z, float rMin, float rMax, VEC3* outPos) {
  // Squared radii spare a square root per node: a ring from 3 to 5 accepts squared distances from
  // 9 to 25, both ends included.
  return pickNode(x, y, z, rMin * rMin, rMax * rMax, outPos);
}

int32_t BOSS_randomNodeWithin(float x, float y, float z, float r, VEC3* outPos) {
  return pickNode(x, y, z, 0.0f, r * r, outPos);
}

void BOSS_unloadAllResourceSlots() {
  BOSS_unloadResourceSlot(0);
  BOSS_unloadResourceSlot(1);
}
