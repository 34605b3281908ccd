#include "ui/cutscene/feedback.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

#include "shell/core/memory.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "ui/cutscene/feedbackfx.h"
#include "ui/cutscene/feedbacklib.h"

namespace {

struct FeedbackState {
  uint32_t flags;  // bit 0 library registered, bit 1 started
  FeedbackEntry* entries;
  int32_t disabled;
};

FeedbackState g_feedback;

// What FEEDBACK_run answers while disabled: not null, and no scene.
void* const kDisabledAnswer = reinterpret_cast<void*>(uintptr_t{1});

void freeEntries() {
  while (FeedbackEntry* f = g_feedback.entries) {
    g_feedback.entries = f->next;
    if (f->file) MEM_free(f->file);
    MEM_free(f);
  }
}

// Whether the scene reaches its end: only a "stop" section ends a scene,
// and a feedback without one (a file cut short, say) would play for ever,
// so that whoever waits for its end would wait for ever too.
bool endsByItself(const CsmScene* scene) {
  for (const CsmEvent* e = scene->events; e; e = e->next)
    if (e->kind == CSM_EV_STOP) return true;
  return false;
}

// The scene of a feedback file; a file that cannot be read, or whose scene
// would never end, is named and stands as a scene that ends at once: a fade
// that cannot be shown still ends, and its done function still runs.
CsmScene* fetchFeedback(const char* path) {
  static const char kEndAtOnce[] = "[stop]\nframenumber = 0\n";
  if (csm_scriptsDisabled()) return nullptr;  // nothing is read while scenes are off
  CsmScene* scene = CSM_fetchScript(path);
  if (scene && endsByItself(scene)) return scene;
  if (scene) {
    CSM_freeScene(scene);
    FILE_reportNotLoaded("feedback script", path, "it has no stop section, so it would never end");
  } else {
    FILE_reportNotLoaded("feedback script", path, "%s", FILE_whyUnreadable(path, "it cannot be parsed"));
  }
  return csm_parseScript(kEndAtOnce, static_cast<int32_t>(sizeof kEndAtOnce - 1), nullptr);
}

FeedbackEntry* append(const char* path, int32_t key) {
  auto* f = static_cast<FeedbackEntry*>(MEM_alloc(sizeof(FeedbackEntry), MEM_ZERO_FILL));
  if (!f) return nullptr;
  char expanded[ENV_PATH_SIZE];
  ENV_expand(path, expanded);
  const size_t length = std::strlen(expanded);
  f->file = static_cast<char*>(MEM_alloc(static_cast<uint32_t>(length + 1), 0));
  if (f->file) std::memcpy(f->file, expanded, length + 1);
  f->key = key;
  CsmScene* scene = fetchFeedback(path);
  f->entry = CSM_registerScene(scene);
  if (!f->entry) CSM_freeScene(scene);
  FeedbackEntry** tail = &g_feedback.entries;
  while (*tail) tail = &(*tail)->next;
  *tail = f;
  return f;
}

FeedbackEntry* findName(const char* name) {
  char expanded[ENV_PATH_SIZE];
  ENV_expand(name, expanded);
  for (FeedbackEntry* f = g_feedback.entries; f; f = f->next)
    if (f->file && strcasecmp(f->file, expanded) == 0) return f;
  return nullptr;
}

FeedbackEntry* byName(const char* name) {
  FeedbackEntry* f = findName(name);
  return f ? f : append(name, FEEDBACK_KEY_BY_NAME);
}

int32_t lengthOf(const char* name) {
  FeedbackEntry* f = name ? byName(name) : nullptr;
  return f && f->entry && f->entry->scene ? static_cast<int32_t>(f->entry->scene->lastFrame) : 0;
}

void runFile(const char* name) { feedback_runFileWith(name, nullptr, nullptr); }

void installTable() {
  CsmFeedbackFuncs funcs{};
  funcs.getLength = lengthOf;
  funcs.setDisabled = FEEDBACK_setDisabled;
  funcs.runFile = runFile;
  funcs.fadeTo = feedback_fadeTo;
  funcs.effect = feedback_effect;
  CSM_setFeedbackFuncs(&funcs);
}

}  // namespace

void FEEDBACK_openScriptLib() {
  freeEntries();
  g_feedback = FeedbackState();
  feedback_fxClear();
  g_feedback.flags |= 1;
  feedback_registerLibrary();
}

void FEEDBACK_start() {
  g_feedback.flags |= 2;
  feedback_fxStart();
  installTable();
}

void FEEDBACK_shutdown() {
  feedback_fxStop();
  CSM_setFeedbackFuncs(nullptr);
  freeEntries();
  g_feedback = FeedbackState();
  feedback_fxClear();
}

void FEEDBACK_register(const char* path, int32_t key) {
  if (path) append(path, key);
}

void* FEEDBACK_run(int32_t key, void* done, void* user) {
  if (g_feedback.disabled) return kDisabledAnswer;
  for (FeedbackEntry* f = g_feedback.entries; f; f = f->next) {
    if (f->key != key) continue;
    return CSM_startScene(f->entry, reinterpret_cast<CsmDoneFn>(done), user, 0);
  }
  return nullptr;
}

void* feedback_runFileWith(const char* name, CsmDoneFn done, void* user) {
  if (g_feedback.disabled || !name) return nullptr;
  FeedbackEntry* f = byName(name);
  if (!f) return nullptr;
  CSM_startScene(f->entry, done, user, 0);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(f->key));
}

void* FEEDBACK_runFile(const char* name) { return feedback_runFileWith(name, nullptr, nullptr); }

int32_t FEEDBACK_getLength(const char* name) { return lengthOf(name); }

void FEEDBACK_setDisabled(int32_t flag) { g_feedback.disabled = flag; }

void FEEDBACK_stopAll() {
  for (FeedbackEntry* f = g_feedback.entries; f; f = f->next)
    if (f->entry) csm_endScenesOf(f->entry);
  feedback_stopCameraEffects();
}

FeedbackEntry* feedback_entries() { return g_feedback.entries; }
