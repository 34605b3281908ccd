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

FeedbackEntry* append(const char* path, int32_t key) {
  auto* f = static_cast<FeedbackEntry*>(MEM_alloc(sizeof(FeedbackEntry), MEM_ZERO_FILL));
  if (!f) return nullptr;
  char expanded[ENV_PATH_SIZE];
  ENV_expand(path, expanded);
  const size_t length = std::strlen(expanded);
  f->file = static_cast<char*>(MEM_alloc(static_cast<uint32_t>(length + 1), 0));
  if (f->file) std::memcpy(f->file, expanded, length + 1);
  f->key = key;
  // An unreadable file gives an entry without a scene.
  auto* script = CSM_fetchScript(path);
  if (!script)
    FILE_reportNotLoaded("feedback script", path, "%s",
                         FILE_exists(path) ? "it cannot be read or parsed" : "the file is missing");
  f->entry = CSM_registerScene(script);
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
