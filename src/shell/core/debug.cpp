#include "shell/core/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/system.h"
#include "platform/window.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/sys/plat.h"

const char* DEBUG_abortFile = "";
int32_t DEBUG_abortLine = 0;

int32_t DEBUG_panelX = 0;
int32_t DEBUG_panelY = 0;
int32_t DEBUG_panelWidest = 0;

static const char kPoolName[] = "DEBUG POOL";
static const uint32_t kPoolBytes = 16 * 1024;
static const uint32_t kPoolFlags = 0xa0003;
static const int kTextBytes = 1024;

struct DebugItem {
  DebugItem* next;
  int32_t x, y;
  int32_t width, height;
  uint32_t colour;
  char text[1];  // text items only; terminated
};

// The lines DEBUG_output wrote since DEBUG_init (or since they were last
// forgotten), by hash; past the table's size lines are written every time.
static struct {
  std::mutex lock;
  uint32_t hashes[1024];
  uint32_t count;
} g_written;

static struct {
  uint32_t status;
  int32_t originX, originY;
  void* poolBlock;
  DebugItem* head;
  DebugItem* tail;
  int enabled;
  void* panel;
  CritSection* panelLock;
} g_debug;

void DEBUG_init() {
  std::memset(&g_debug, 0, sizeof g_debug);
  g_debug.status = 1;
  DEBUG_forgetOutput();
}

void DEBUG_start() {
  g_debug.status |= 2;
  g_debug.enabled = 1;
}

void DEBUG_shutdown() {
  if (g_debug.poolBlock) {
    MEM_poolDestroy(kPoolName);
    MEM_free(g_debug.poolBlock);
  }
  std::memset(&g_debug, 0, sizeof g_debug);
  DEBUG_forgetOutput();
}

void DEBUG_forgetOutput() {
  std::lock_guard<std::mutex> hold(g_written.lock);
  g_written.count = 0;
}

void DEBUG_setOrigin(int32_t x, int32_t y) {
  g_debug.originX = x;
  g_debug.originY = y;
}

void DEBUG_enablePrint(int flag) { g_debug.enabled = flag ? 1 : 0; }
int DEBUG_isQueueEnabled() { return g_debug.enabled; }

void DEBUG_setPanel(void* panel, CritSection* lock) {
  g_debug.panel = panel;
  g_debug.panelLock = lock;
}

// Moves a coordinate away from the screen edge: inward by the origin when it is
// on the screen, back by the origin when it lies beyond it.
static int32_t applyOrigin(int32_t v, int32_t origin, int32_t extent) {
  if (origin == 0) return v;
  return v < extent ? v + origin : v - origin;
}

static void drawText(int32_t x, int32_t y, const char* text) {
  if (!g_debug.enabled) return;
  DebugTextHook rec = {applyOrigin(x, g_debug.originX, PLAT_getWidth()),
                       applyOrigin(y, g_debug.originY, PLAT_getHeight()), text};
  PLAT_callHook(PLAT_HOOK_DEBUG_TEXT, &rec);
}

void DEBUG_printAt(int32_t x, int32_t y, const char* format, ...) {
  if (!g_debug.enabled) return;
  char buf[kTextBytes];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  drawText(x, y, buf);
}

// Creates the small private pool on first use of the queue.
static int ensurePool() {
  if (g_debug.poolBlock) return 1;
  void* block = MEM_alloc(kPoolBytes, MEM_ZERO_FILL);
  if (!block) return 0;
  if (!MEM_poolCreate(block, kPoolBytes, kPoolFlags | MEM_POOL_ZEROED, kPoolName)) {
    MEM_free(block);
    return 0;
  }
  g_debug.poolBlock = block;
  return 1;
}

static void enqueue(DebugItem* item) {
  if (g_debug.tail)
    g_debug.tail->next = item;
  else
    g_debug.head = item;
  g_debug.tail = item;
}

static void queueText(int32_t x, int32_t y, const char* text) {
  if (!ensurePool()) return;
  size_t len = std::strlen(text);
  DebugItem* item = static_cast<DebugItem*>(
      MEM_allocPool(static_cast<uint32_t>(sizeof(DebugItem) + len), MEM_ZERO_FILL, kPoolName));
  if (!item) return;
  item->x = x;
  item->y = y;
  std::memcpy(item->text, text, len + 1);
  enqueue(item);
}

void DEBUG_queuePrint(int32_t x, int32_t y, const char* format, ...) {
  if (!g_debug.enabled) return;
  char buf[kTextBytes];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  queueText(x, y, buf);
}

void DEBUG_queueBox(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
  if (!ensurePool()) return;
  DebugItem* item =
      static_cast<DebugItem*>(MEM_allocPool(sizeof(DebugItem), MEM_ZERO_FILL, kPoolName));
  if (!item) return;
  item->x = x;
  item->y = y;
  item->width = width;
  item->height = height;
  item->colour = colour;
  enqueue(item);
}

void DEBUG_flush() {
  if (!g_debug.poolBlock || !g_debug.head) return;
  DebugItem* item = g_debug.head;
  g_debug.head = g_debug.tail = nullptr;
  while (item) {
    DebugItem* next = item->next;
    if (item->width || item->height) {
      DebugBoxHook rec = {item->x + g_debug.originX, item->y + g_debug.originY, item->width,
                          item->height, item->colour};
      PLAT_callHook(PLAT_HOOK_DEBUG_BOXES, &rec);
    } else {
      drawText(item->x, item->y, item->text);
    }
    MEM_free(item);
    item = next;
  }
}

// Queues a line at the panel cursor and widens the panel to it.
__attribute__((format(printf, 1, 0))) static void panelLine(const char* format, va_list ap) {
  char buf[kTextBytes];
  std::vsnprintf(buf, sizeof buf, format, ap);
  int32_t len = static_cast<int32_t>(std::strlen(buf));
  if (len > DEBUG_panelWidest) DEBUG_panelWidest = len;
  if (g_debug.enabled) queueText(DEBUG_panelX, DEBUG_panelY, buf);
}

void DEBUG_print(uint32_t, uint32_t, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  panelLine(format, ap);
  va_end(ap);
}

void DEBUG_developerNotice(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  panelLine(format, ap);
  va_end(ap);
}

int DEBUG_drawPanel() {
  if (!g_debug.panel || !g_debug.panelLock) return 0;
  DebugPanelHook rec = {g_debug.panel, &DEBUG_panelX, &DEBUG_panelY, &DEBUG_panelWidest};
  CRIT_enter(g_debug.panelLock);
  int r = PLAT_callHook(PLAT_HOOK_DEBUG_PANEL, &rec);
  CRIT_leave(g_debug.panelLock);
  return r;
}

void DEBUG_output(const char* format, ...) {
  char text[kTextBytes];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  size_t len = std::strlen(text);
  if (len && text[len - 1] == '\n') text[--len] = 0;
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < len; ++i) hash = (hash ^ static_cast<uint8_t>(text[i])) * 16777619u;
  {
    std::lock_guard<std::mutex> hold(g_written.lock);
    for (uint32_t i = 0; i < g_written.count; ++i)
      if (g_written.hashes[i] == hash) return;
    if (g_written.count < sizeof g_written.hashes / sizeof g_written.hashes[0]) g_written.hashes[g_written.count++] = hash;
  }
  // One write for the line, so that lines of several threads do not mix.
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

void DEBUG_abortPrintf(const char* format, ...) {
  // The message is limited to 1024 bytes; the box text has room for it with
  // the file name and line around it.
  char message[kTextBytes];
  char text[2 * kTextBytes];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  std::snprintf(text, sizeof text, "\nABORT in file %.900s at line %d\n\n  %s\n",
                DEBUG_abortFile ? DEBUG_abortFile : "", DEBUG_abortLine, message);
  PF_messageBox("DEBUG_abortPrintf().", text, PF_BOX_WARNING);
  // A fatal end must not report success. It ends at once: nothing is shut
  // down, so what the program still holds is no leak and must not be
  // reported as one after the message.
  PF_exitAtOnce(1);
}

void DEBUG_halt() { PF_exitAtOnce(1); }
