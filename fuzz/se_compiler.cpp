// Fuzzes the scripted-event compiler with arbitrary script texts.
//
// Some script errors stop the program on purpose (a G argument that is no
// global, a parameter or global given for a label, code beyond 16384 bytes).
// The target keeps away from them so that any stop it meets is a finding:
// inputs are short enough that their code always fits, no command takes a G
// argument, and texts that may declare parameters (they contain "[") run
// without label commands and with globals, the others with labels and without.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/system.h"
#include "script/se/command.h"
#include "script/se/compiler.h"
#include "script/se/dictionary.h"
#include "script/se/enumeration.h"
#include "script/se/pool.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

// Two bytes per line at least, 16 bytes of code per line at most.
const size_t kMaxInput = SE_CODE_BYTES / 16 * 2 - 2;
const uint32_t kPoolBytes = 1u << 20;

void noop(const SeArg*, int32_t) {}

int32_t findGlobal(const char* name, int32_t* type) {
  static const struct {
    const char* name;
    char type;
  } kGlobals[] = {{"count", 'I'}, {"ratio", 'F'}, {"title", 'S'}, {"hero", 'E'},
                  {"pose", 'M'},  {"spot", 'V'},  {"data", 'U'},  {"odd", 'X'}};
  for (int32_t i = 0; i < 8; ++i) {
    if (std::strcmp(kGlobals[i].name, name) == 0) {
      *type = kGlobals[i].type;
      return i * 12;
    }
  }
  return -1;
}

const SeCommandDef kCommands[] = {
    {"waitFrame", "", noop, 0},
    {"waitTime", "F", noop, 0},
    {"setState", "ESI", noop, 0},
    {"luaCall", "??????", noop, SE_TYPE_LOOSE},
    {"runEvent", "S?????", noop, SE_TYPE_LOOSE},
    {"runEventWait", "S?????", noop, SE_TYPE_LOOSE},
    {"cutScene.play", "S?", noop, SE_TYPE_LOOSE},
    {"place", "MVU", noop, 0},
    {"a", "??", noop, SE_TYPE_LOOSE},
    {"b", "IFS", noop, 0},
};
const SeCommandDef kLabelCommands[] = {
    {"goto", "L", noop, 0},
    {"ifStateGoto", "ESIL", noop, 0},
    {"ifZeroGoto", "L?", noop, SE_TYPE_LOOSE},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  standalone::startMemory(PF_allocRoot, 8u << 20);  // a small root: fuzz_setup.h
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::vector<char> text(data, data + size);
  text.push_back(0);
  bool mayDeclare = std::memchr(data, '[', size) != nullptr;

  se_poolCreate(kPoolBytes);
  // Small starting sizes, so that every table and hash grows.
  SE_dictInit(256, 256, 4);
  SE_commandInit(2, 2, 2);
  SE_enumInit(1, 1);
  SE_compilerInit();
  SE_addCommands(nullptr, sizeof kCommands / sizeof kCommands[0], kCommands);
  if (mayDeclare)
    SE_setGlobalFinder(findGlobal);
  else
    SE_addCommands(nullptr, sizeof kLabelCommands / sizeof kLabelCommands[0], kLabelCommands);
  int32_t weapons = SE_createEnum("weapons", 4);
  SE_addEnumEntry(weapons, "axe", 7);
  SE_addEnumEntry(weapons, "sword", -1);

  static uint32_t code[SE_CODE_BYTES / 4];
  SeEventDecl decl;
  int32_t bytes = SE_compile("fuzz.se", text.data(), &decl, code);
  // -1: the code did not fit, and the event is refused.
  if (bytes < -1 || bytes > SE_CODE_BYTES || (bytes > 0 && bytes % 4)) __builtin_trap();
  for (int32_t i = 0; bytes >= 0 && i < decl.labelCount; ++i)
    if (decl.labelOffsets[i] < 0 || decl.labelOffsets[i] > bytes) __builtin_trap();

  SE_compilerShutdown();
  SE_enumShutdown();
  SE_commandShutdown();
  SE_dictShutdown();
  se_poolDestroy();
  return 0;
}
