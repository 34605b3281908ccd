// The built-in commands: waiting, jumping, ending, starting and awaiting
// events, entity states, cut-scenes, globals, enumerations, messages and calls
// into scripts.
#include "script/se/builtins.h"

#include <cstring>

#include "script/se/command.h"
#include "script/se/dictionary.h"
#include "script/se/enumeration.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "script/se/hooks.h"
#include "script/se/params.h"
#include "script/se/process.h"
#include "script/se/selib.h"
#include "shell/msg/msg.h"

namespace {

SeProcess* current() { return SE_getProcess(SE_getCurrentProcess()); }

void jumpTo(const SeArg& label) {
  SE_setJumpTarget(label.v.i);
  SE_setResult(SE_RESULT_JUMP);
}

// Goes on with the instruction timer reset, as every finished wait does.
void doneWaiting() {
  if (SeProcess* p = current()) p->timer = 0.0f;
}

// The entity's state of that name; 0 without an entity or a name.
int stateOf(const SeArg* args) {
  auto* entity = static_cast<EntityRec*>(args[0].v.p);
  if (!entity || !args[1].v.s) return 0;
  return SE_getHooks()->getEntityState(entity, args[1].v.s) != 0;
}

void waitFrame(const SeArg*, int32_t) { SE_setResult(SE_RESULT_YIELD); }

void waitTime(const SeArg* args, int32_t) {
  SeProcess* p = current();
  if (!p) return;
  float time = args[0].v.f;
  // A negative time would be taken off the timer as a credit, shortening the
  // next wait by as much: it waits no time.
  if (time < 0.0f) {
    SE_reportAtCommand("waitTime: the time %g is negative; the line waits no time", static_cast<double>(time));
    return;
  }
  // What the timer ran past the time counts for the next wait.
  if (p->timer > time) p->timer -= time;
  else SE_setResult(SE_RESULT_REPEAT);
}

void goTo(const SeArg* args, int32_t) { jumpTo(args[0]); }

void stop(const SeArg*, int32_t) { SE_setResult(SE_RESULT_END); }

void send(const SeArg* args, int32_t count) {
  if (!args[0].v.s) return;
  MsgArg list[4];
  int32_t n = 0;
  for (int32_t i = 1; i < count && n < 4; ++i, ++n) {
    switch (args[i].letter) {
      case 'I':
        list[n].kind = MsgArg::INT;
        list[n].i = args[i].v.i;
        break;
      case 'F':
        list[n].kind = MsgArg::FLOAT;
        list[n].f = args[i].v.d;
        break;
      default:
        list[n].kind = MsgArg::POINTER;
        list[n].p = args[i].v.p;
        break;
    }
  }
  msg_sendList(args[0].v.s, list, n);
}

// Starts the event whose path the command was given; a path that names no
// loaded event is named with the command's line, once for each path:
// whatever the event was to do silently never happens otherwise. The line
// says how an event gets loaded, since the command itself loads nothing:
// with each loaded event whose runEvent or runEventWait line writes its
// path, or by a level script.
int32_t startByPath(const char* command, const SeArg* args, int32_t count) {
  const int32_t started = SE_runEvent(args[0].v.s, args + 1, count - 1);
  if (started < 0 && args[0].v.s && args[0].v.s[0] && SE_findEvent(args[0].v.s) < 0)
    SE_reportAtCommandForName(args[0].v.s,
                              "%s: there is no loaded scripted event \"%s\"; nothing is started (an event is "
                              "loaded with each loaded event that names it, as written, in a runEvent or "
                              "runEventWait line, or by a level script: SE.runEvent, an entity's setActivationEvent "
                              "or setBrokenEvent; a jumpToEvent line, or a path a parameter or a global holds, "
                              "loads nothing)",
                              command, args[0].v.s);
  return started;
}

void runEvent(const SeArg* args, int32_t count) { startByPath("runEvent", args, count); }

void waitState(const SeArg* args, int32_t) {
  if (stateOf(args)) doneWaiting();
  else SE_setResult(SE_RESULT_REPEAT);
}

void setState(const SeArg* args, int32_t) {
  auto* entity = static_cast<EntityRec*>(args[0].v.p);
  if (entity && args[1].v.s) SE_getHooks()->setEntityState(entity, args[1].v.s, args[2].v.i);
}

void ifStateGoto(const SeArg* args, int32_t) {
  if (stateOf(args) == (args[2].v.i != 0)) jumpTo(args[3]);
}

void ifStateStop(const SeArg* args, int32_t) {
  if (stateOf(args) == (args[2].v.i != 0)) SE_setResult(SE_RESULT_END);
}

void runEventWait(const SeArg* args, int32_t count) {
  if (!args[0].v.s) return;
  int32_t self = SE_getCurrentProcess();
  SeProcess* p = SE_getProcess(self);
  if (!p) return;
  if (p->awaited < 0) {
    int32_t started = startByPath("runEventWait", args, count);
    if (started < 0) return;
    p = SE_getProcess(self);  // the table may have grown
    p->awaited = started;
    p->flags &= ~SE_PROC_AWAITED_ENDED;
  }
  if (p->flags & SE_PROC_AWAITED_ENDED) {
    p->flags &= ~SE_PROC_AWAITED_ENDED;
    p->awaited = -1;
    p->timer = 0.0f;
  } else {
    SE_setResult(SE_RESULT_REPEAT);
  }
}

void addEvent(const SeArg*, int32_t) {}

void* startScene(const SeArg* args, int32_t count) {
  int skippable = count > 1 && args[1].letter == 'I' ? args[1].v.i : 0;
  return SE_getHooks()->runScene(args[0].v.s, nullptr, nullptr, skippable);
}

void playScene(const SeArg* args, int32_t count) {
  if (args[0].v.s) startScene(args, count);
}

void playSceneWait(const SeArg* args, int32_t count) {
  if (!args[0].v.s) return;
  SeProcess* p = current();
  if (!p) return;
  if (!p->scene) {
    void* scene = startScene(args, count);
    if (!scene) return;
    p->scene = scene;
  }
  if (SE_getHooks()->isSceneRunning(p->scene)) {
    SE_setResult(SE_RESULT_REPEAT);
  } else {
    p->scene = nullptr;
    p->timer = 0.0f;
  }
}

void setSceneEntity(const SeArg* args, int32_t) {
  auto* entity = static_cast<EntityRec*>(args[1].v.p);
  if (!entity) return;
  const char* name = SE_getHooks()->entityName(entity);
  if (name) SE_getHooks()->setSceneEntityName(args[0].v.i, name);
}

void disableScenes(const SeArg* args, int32_t) { SE_getHooks()->setScenesDisabled(args[0].v.i); }

void jumpToEvent(const SeArg* args, int32_t count) {
  int32_t self = SE_getCurrentProcess();
  int32_t started = startByPath("jumpToEvent", args, count);
  SeProcess* to = SE_getProcess(started);
  SeProcess* from = SE_getProcess(self);
  if (to && from && to->scratch && from->scratch) std::memcpy(to->scratch, from->scratch, SE_getScratchSize());
  if (to) to->flags |= SE_PROC_HANDED_ON;
  SE_setResult(SE_RESULT_END);
}

void globalEvent(const SeArg* args, int32_t) {
  SeProcess* p = current();
  if (!p) return;
  if (args[0].v.i) p->flags |= SE_PROC_GLOBAL;
  else p->flags &= ~SE_PROC_GLOBAL;
}

void setNumber(const SeArg* args, int32_t count) {
  SeGlobal* global = SE_getGlobalRecord(args[0].v.i);
  if (!global || count < 2) return;
  const SeArg& value = args[1];
  if (value.letter != 'F' && value.letter != 'I') return;
  if (global->type == 'F') global->value.f = value.letter == 'F' ? static_cast<float>(value.v.d) : static_cast<float>(value.v.i);
  else if (global->type == 'I') global->value.i = value.letter == 'F' ? se_truncate(value.v.d) : value.v.i;
}

void ifNumberStop(const SeArg* args, int32_t count) {
  const SeGlobal* global = SE_getGlobalRecord(args[0].v.i);
  if (!global || count < 2) return;
  const SeArg& value = args[1];
  if (value.letter != 'F' && value.letter != 'I') return;
  bool equal = false;
  if (global->type == 'F')
    equal = global->value.f == (value.letter == 'F' ? static_cast<float>(value.v.d) : static_cast<float>(value.v.i));
  else if (global->type == 'I')
    equal = global->value.i == (value.letter == 'F' ? se_truncate(value.v.d) : value.v.i);
  if (equal) SE_setResult(SE_RESULT_END);
}

void addGlobal(const SeArg* args, int32_t count) {
  const bool made = SE_findGlobal(args[0].v.s) < 0;
  const int32_t handle = SE_addGlobal(args[0].v.s, args[1].v.i, count > 2 ? &args[2] : nullptr);
  // The line that made the global, for what reads it later to name.
  SeGlobal* global = made ? SE_getGlobalRecord(handle) : nullptr;
  const char* file = nullptr;
  int32_t line = 0;
  if (global && SE_getCommandPlace(&file, &line)) se_setGlobalPlace(global, file, line);
}

// The line that set the value is its place from then on: a value that cannot
// be used is named there, not at the addGlobal that made the global.
void setGlobal(const SeArg* args, int32_t count) {
  SeGlobal* global = SE_getGlobalRecord(args[0].v.i);
  if (!global || count < 2 || !se_storeGlobal(global, &args[1])) return;
  const char* file = nullptr;
  int32_t line = 0;
  if (SE_getCommandPlace(&file, &line))
    se_setGlobalPlace(global, file, line);
  else
    se_setGlobalPlace(global, nullptr, 0);
}

void createEnum(const SeArg* args, int32_t) {
  SeProcess* p = current();
  if (!p) return;
  int32_t handle = args[0].v.s ? SE_createEnum(args[0].v.s, args[1].v.i) : -1;
  p->currentEnum = handle;
}

void addEnumEntry(const SeArg* args, int32_t) {
  SeProcess* p = current();
  if (p && p->currentEnum >= 0 && args[0].v.s) SE_addEnumEntry(p->currentEnum, args[0].v.s, args[1].v.i);
}

void ifZeroGoto(const SeArg* args, int32_t count) {
  if (count < 2) return;
  const SeArg& value = args[1];
  bool zero;
  switch (value.letter) {
    case 'F':
      zero = value.v.d == 0.0;
      break;
    case 'I':
    case 'G':
    case 'L':
      zero = value.v.i == 0;
      break;
    default:
      // Texts, entities and other pointers: a text is never zero.
      zero = value.v.p == nullptr;
      break;
  }
  if (zero) jumpTo(args[0]);
}

const SeCommandDef kBuiltins[] = {
    {"waitFrame", "", waitFrame, 0},
    {"waitTime", "F", waitTime, 0},
    {"goto", "L", goTo, 0},
    {"luaCall", "??????", se_luaCall, SE_TYPE_LOOSE},
    {"stop", "", stop, 0},
    {"send", "S????", send, SE_TYPE_LOOSE},
    {"runEvent", "S?????", runEvent, SE_TYPE_LOOSE},
    {"waitState", "ES", waitState, 0},
    {"setState", "ESI", setState, 0},
    {"ifStateGoto", "ESIL", ifStateGoto, 0},
    {"ifStateStop", "ESI", ifStateStop, 0},
    {"runEventWait", "S?????", runEventWait, SE_TYPE_LOOSE},
    {"addEvent", "S", addEvent, 0},
    {"luaSet", "ESF", SE_cmdLuaSet, 0},
    {"cutScene.play", "S?", playScene, SE_TYPE_LOOSE},
    {"cutScene.playWait", "S?", playSceneWait, SE_TYPE_LOOSE},
    {"cutScene.setEntity", "IE", setSceneEntity, 0},
    {"cutScene.disable", "I", disableScenes, 0},
    {"jumpToEvent", "S?????", jumpToEvent, SE_TYPE_LOOSE},
    {"globalEvent", "I", globalEvent, 0},
    {"setNumber", "G?", setNumber, SE_TYPE_LOOSE},
    {"ifNumberStop", "G?", ifNumberStop, SE_TYPE_LOOSE},
    {"addGlobal", "SI?", addGlobal, SE_TYPE_LOOSE},
    {"setGlobal", "G?", setGlobal, SE_TYPE_LOOSE},
    {"createEnum", "SI", createEnum, 0},
    {"addEnumEntry", "SI", addEnumEntry, 0},
    {"ifZeroGoto", "L?", ifZeroGoto, SE_TYPE_LOOSE},
};

}  // namespace

void se_registerBuiltins() {
  SE_addCommands(nullptr, static_cast<int32_t>(sizeof kBuiltins / sizeof kBuiltins[0]), kBuiltins);
}
