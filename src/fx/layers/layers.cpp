#include "fx/layers/layers.h"

#include <algorithm>
#include <cstring>

#include "fx/lightning/lightning.h"
#include "fx/particles/groups.h"
#include "fx/particles/library.h"
#include "fx/particles/maths.h"
#include "fx/particles/memory.h"
#include "fx/sfx/trails.h"
#include "render/resources/texture.h"
#include "script/core/script.h"
#include "shell/core/debug.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

HX_TEXTURE* PART_HX_decalTextures[PART_HX_DECALS];

namespace {

ParticleLayers g_layers;

constexpr const char* kDefaultLibrary = "IVext.psy";
constexpr const char* kDefaultSegmentLibrary = "RomeP1.psy";
constexpr const char* kStartScript = "$(SCRIPTS)/SpecialFX.lua";

PartGroup*& head() { return *PART_groupList(); }

uint32_t countOf(const PartGroup* g) {
  uint32_t n = 0;
  for (; g; g = g->next) ++n;
  return n;
}

// The n-th group of the list (1 the first); null for 0 or past the end.
PartGroup* nth(uint32_t n) {
  PartGroup* g = n ? head() : nullptr;
  for (uint32_t k = 1; g && k < n; ++k) g = g->next;
  return g;
}

void renumber(PartGroup* g, int32_t id) {
  for (; g; g = g->next) {
    g->id = id++;
    for (PartGroup* c = g->copies; c; c = c->next) c->id = g->id;
  }
}

void emptySlot(SegmentSlot* slot) {
  PART_releaseTextures(slot->data);
  slot->data = nullptr;
  slot->name[0] = '\0';
}

// The references of a surviving system into memory that a free back to
// `mark` gives away: colliders, the wander table and a path's point table.
void forgetSystemAbove(PartSystem* s, const void* mark) {
  for (PartCollider* c = s->colliders; c;) {
    PartCollider* next = c->next;
    if (PART_memIsAbove(c, mark)) {
      if (c->prev)
        c->prev->next = next;
      else
        s->colliders = next;
      if (next) next->prev = c->prev;
    }
    c = next;
  }
  PartForce* f = s->force;
  if (!f) return;
  if (f->wander && PART_memIsAbove(f->wander->table, mark)) {
    f->wander->table = nullptr;
    f->wander->tableCount = 0;
  }
  if (f->path && PART_memIsAbove(f->path->points, mark)) {
    f->path->points = nullptr;
    f->path->segments = 0;
  }
}

// Before particle memory goes back to `mark`: slots whose data lies above it
// give back their textures and are emptied, copies made above it leave their
// group's copy list, and surviving systems forget what they had there. Groups
// of the list that lie above the mark themselves are the caller's to cut.
void forgetAbove(const void* mark) {
  for (SegmentSlot& slot : g_layers.slots)
    if (slot.data && PART_memIsAbove(slot.data, mark)) emptySlot(&slot);
  for (PartGroup* g = head(); g; g = g->next) {
    if (PART_memIsAbove(g, mark)) continue;
    PartGroup** link = &g->copies;
    PartGroup* prev = nullptr;
    for (PartGroup* c = g->copies; c; c = c->next) {
      if (PART_memIsAbove(c, mark)) continue;
      *link = c;
      c->prev = prev;
      prev = c;
      link = &c->next;
    }
    *link = nullptr;
    for (PartGroup* r = g; r; r = r == g ? g->copies : r->next)
      for (PartSystem* s = r->systems; s; s = s->next) forgetSystemAbove(s, mark);
  }
}

void resetRecord(PartGroup* owner, PartGroup* r) {
  for (const MTX*& m : owner->matrices) m = nullptr;
  r->status = 0;
  for (PartSystem* s = r->systems; s; s = s->next) {
    s->flags &= ~PART_FL_ACTIVE;
    if (s->toCreate == 0) s->toCreate = s->liveCount + s->freeCount;
    s->liveCount = s->freeCount = 0;
    s->live = s->free = nullptr;
    PartForce* f = s->force;
    if (f && f->type == PART_FORCE_ATTRACT) {
      f->attract = nullptr;
      s->force = nullptr;
    } else if (f && f->type == PART_FORCE_ATTRACT_LINE) {
      f->attractLine = nullptr;
      s->force = nullptr;
    }
  }
}

// Cuts the segment groups off the list: 1 when there were some. Groups that
// lie above the upper mark are gone with it and are not touched.
int32_t unlinkSegments() {
  PartGroup* last = nth(g_layers.gameLevelCount);
  PartGroup* seg = last ? last->next : (g_layers.gameLevelCount == 0 ? head() : nullptr);
  if (!seg) return 0;
  if (last)
    last->next = nullptr;
  else
    head() = nullptr;
  PART_groupListEdited();
  seg->prev = nullptr;
  if (PART_memIsAbove(seg, PART_memUpperMark())) return 1;
  renumber(seg, 0);
  for (PartGroup* g = seg; g; g = g->next) PART_resetGroup(g, 1);
  return 1;
}

void fatal(const char* file, int line, const char* text) {
  DEBUG_abortFile = file;
  DEBUG_abortLine = line;
  DEBUG_abortPrintf("%s", text);
}

const char* orDefault(const char* name, const char* fallback) { return name && *name ? name : fallback; }

// Runs the effects' start-up script. Particle memory it did not set up is
// stood in for (a block of PART_HX_STAND_IN_MEMORY bytes); a game library it
// did not load is left out (the level's groups then begin the list), and so
// are trails and lightning it did not start. One line names the script, why
// it gave less (missing, empty, stopped at an error, or left them out) and
// what the game goes on with.
void runStartScript() {
  const char* why = FILE_whyUnreadable(kStartScript, nullptr);
  const int status = why ? LUA_ERRFILE : SCRIPT_runFile(kStartScript);
  if (!why && status == LUA_ERRFILE) why = FILE_CANNOT_BE_READ;
  char lacks[320] = "";
  auto lack = [&lacks](const char* what) {
    const auto used = static_cast<int32_t>(std::strlen(lacks));
    STR_printfN(lacks + used, static_cast<int32_t>(sizeof lacks) - used, "%s%s", used ? "; " : "", what);
  };
  if (PART_memTotal() == 0) {
    char standIn[96];
    if (PART_memInitStandIn(PART_HX_STAND_IN_MEMORY))
      STR_printfN(standIn, sizeof standIn, "no particle memory: %u bytes stand in", PART_HX_STAND_IN_MEMORY);
    else
      STR_copyN(standIn, "no particle memory, and none could be had in its place", sizeof standIn);
    lack(standIn);
  }
  if (!g_layers.gameFile[0]) {
    g_layers.lacking = 1;
    lack("no game particle library: the game goes on without the interface's effects");
  }
  if (!SFX_trailList()) lack("no weapon trails: neither trails nor banners are drawn");
  if (!lightning_frameHandlerAdded()) {
    // Lightning's start adds its location hooks, through which bolts that
    // lie in particle memory are forgotten before a drop gives it back:
    // without them a bolt made before lightning starts would outlive its
    // memory.
    const intptr_t any = -1;
    MSG_send(BE_HOOK_DORMANT, reinterpret_cast<void*>(LIGHTNING_onDormant), any, any, any);
    MSG_send(BE_HOOK_FREE, reinterpret_cast<void*>(LIGHTNING_onFree), any, any, any);
    lack("no lightning: bolts are not drawn until a location starts it");
  }
  if (why)
    FILE_reportNotLoaded("effects start-up script", kStartScript, "%s; it gave %s", why, lacks);
  else if (lacks[0])
    FILE_reportLoadedInPart("effects start-up script", kStartScript, "%s; it gave %s",
                            status != 0 ? "it stopped at an error" : "it ran", lacks);
}

void onEveryRecord(void (*fn)(PartGroup*)) {
  for (PartGroup* g = head(); g; g = g->next) {
    for (PartGroup* c = g->copies; c; c = c->next) fn(c);
    fn(g);
  }
}

}  // namespace

ParticleLayers* PART_HX_layers() { return &g_layers; }
bool PART_HX_librariesWhole() { return !g_layers.lacking; }

void PART_HX_init() {
  if (g_layers.started) return;
  g_layers.started = 1;
  PART_initTables();
  PART_setBasePath("$(FX)/");
  for (int32_t k = 0; k < PART_HX_DECALS; ++k) {
    char name[32];
    STR_printfN(name, sizeof name, "$(FX)/Decal%d", k + 1);
    PART_HX_decalTextures[k] = HX_textureGet(name);
  }
  const intptr_t any = -1;
  MSG_send(BE_HOOK_DORMANT, reinterpret_cast<void*>(PART_HX_onDormant), any, any, any);
  MSG_send(BE_HOOK_ACTIVATE, reinterpret_cast<void*>(PART_HX_onActivate), any, any, any);
  PART_memSetSizedBy(kStartScript);
  runStartScript();
}

void PART_HX_shutdown() {
  for (SegmentSlot& slot : g_layers.slots) PART_releaseTextures(slot.data);
  PART_releaseTextures(head());
  PART_memFreeAll();
  head() = nullptr;
  PART_groupListEdited();
  *PART_particleClock() = 0;
  PART_pause(0);
  g_layers = ParticleLayers();
  for (HX_TEXTURE*& t : PART_HX_decalTextures) {
    if (t) HX_textureRelease(t);
    t = nullptr;
  }
}

void PART_HX_loadGameFile(const char* file) {
  PartGroup* groups = PART_loadLibrary(orDefault(file, kDefaultLibrary));
  if (head()) fatal(__FILE__, __LINE__, "PARTICLE_HX: Game File not loaded first???");
  STR_copyN(g_layers.gameFile, orDefault(file, kDefaultLibrary), PART_HX_FILE_NAME);
  head() = groups;
  PART_groupListEdited();
  g_layers.gameLevelCount = countOf(groups);
  if (!groups) g_layers.lacking = 1;
}

void PART_HX_loadLevelFile(const char* file) {
  PartGroup* groups = PART_loadLibrary(orDefault(file, kDefaultLibrary));
  if (!groups) g_layers.lacking = 1;
  int32_t firstId = 0;
  if (!head()) {
    // No game groups: the game file is missing, empty or damaged (its loader
    // named it), holds none, or was never asked for (the start-up script
    // names that). The level's groups begin the list, and the game plays on
    // without the game file's effects.
    head() = groups;
  } else {
    PartGroup* last = head();
    while (last->next) last = last->next;
    last->next = groups;
    if (groups) groups->prev = last;
    firstId = last->id + 1;
  }
  PART_groupListEdited();
  renumber(groups, firstId);
  const uint32_t n = countOf(groups);
  g_layers.gameLevelCount += n;
  g_layers.levelCount += n;
}

int32_t PART_HX_loadSegmentFile(const char* file, const char* segment) {
  PartGroup* groups = PART_loadLibrary(orDefault(file, kDefaultSegmentLibrary));
  if (!groups) g_layers.lacking = 1;
  const char* name = segment ? segment : "";
  if (std::strlen(name) >= PART_HX_SLOT_NAME) return PART_HX_SLOTS;
  for (int32_t k = 0; k < PART_HX_SLOTS; ++k) {
    SegmentSlot& slot = g_layers.slots[k];
    if (slot.name[0] && std::strcmp(slot.name, name) != 0) continue;
    // Data replaced while it is not linked gives its textures back.
    if (slot.data && slot.data != nth(g_layers.gameLevelCount + 1)) PART_releaseTextures(slot.data);
    slot.data = groups;
    STR_copyN(slot.name, name, PART_HX_SLOT_NAME);
    return k;
  }
  return PART_HX_SLOTS;
}

int32_t PART_HX_setCurrentData(const char* segment) {
  if (!segment) return 0;
  SegmentSlot* slot = nullptr;
  for (SegmentSlot& s : g_layers.slots)
    if (s.name[0] && std::strcmp(s.name, segment) == 0) {
      slot = &s;
      break;
    }
  if (!slot) return 0;
  if (!slot->data) return 1;
  PartGroup* last = nth(g_layers.gameLevelCount);
  if (last ? last->next != nullptr : head() != nullptr)
    fatal(__FILE__, __LINE__, "PART_HX_setCurrentData, already data initialised?");
  if (last)
    last->next = slot->data;
  else
    head() = slot->data;
  slot->data->prev = last;
  PART_groupListEdited();
  renumber(slot->data, static_cast<int32_t>(g_layers.gameLevelCount));
  return 1;
}

int32_t PART_HX_removeSegmentData() {
  forgetAbove(PART_memUpperMark());
  const int32_t result = unlinkSegments();
  for (PartGroup* g = head(); g; g = g->next) PART_resetGroup(g, 0);
  PART_memFreeToReserveUpper();
  return result;
}

void PART_HX_removeLevelData() {
  PART_HX_removeSegmentData();
  for (SegmentSlot& slot : g_layers.slots) emptySlot(&slot);
  g_layers.gameLevelCount -= std::min(g_layers.levelCount, g_layers.gameLevelCount);
  PartGroup* last = nth(g_layers.gameLevelCount);
  PartGroup* level = last ? last->next : head();
  PART_releaseTextures(level);
  if (last)
    last->next = nullptr;
  else
    head() = nullptr;
  PART_groupListEdited();
  forgetAbove(PART_memLowerMark());
  PART_memFreeToReserveLower();
  g_layers.levelCount = 0;
}

void PART_resetGroup(PartGroup* g, int32_t forget) {
  if (!g) return;
  if (forget)
    g->copies = nullptr;
  else
    for (PartGroup* c = g->copies; c; c = c->next) resetRecord(g, c);
  resetRecord(g, g);
}

void PART_HX_createParticles() { onEveryRecord(PART_allocParticles); }

void PART_HX_createSegParticles() {
  for (PartGroup* g = nth(g_layers.gameLevelCount + 1); g; g = g->next) {
    for (PartGroup* c = g->copies; c; c = c->next) PART_allocParticles(c);
    PART_allocParticles(g);
  }
}

void PART_HX_addModel(const char* group, const char* system, const char* entity) {
  EntityRec* e = entity ? ENTITY_findGlobal(entity) : nullptr;
  PartSystem* s = PART_findSystem(system, group);
  if (e && s && s->render) s->render->type = 3;
}

void PART_HX_onActivate(LocationBlock*, void*) {}

void PART_HX_onDormant(LocationBlock* block, void*) {
  if (!block || block->state != 1) return;
  onEveryRecord([](PartGroup* r) {
    for (PartSystem* s = r->systems; s; s = s->next) s->layerWord = 0;
  });
}
