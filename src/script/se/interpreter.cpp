// The interpreter: runs the current process's instructions until a command
// makes it wait or end.
#include <cstring>

#include "script/se/command.h"
#include "script/se/compiler.h"
#include "script/se/dictionary.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "script/se/hooks.h"
#include "script/se/params.h"
#include "script/se/process.h"
#include "shell/core/debug.h"
#include "shell/core/maths.h"

namespace {

const char* typeName(int32_t type) {
  switch (type) {
    case 'I': return "int";
    case 'F': return "float";
    case 'U': return "pointer";
    case 'S': return "string";
    case 'E': return "entity";
    case 'M': return "matrix";
    case 'V': return "vector";
    default: return "UNKNOWN";
  }
}

// A value resolved from an argument record, before it takes the shape its
// letter asks for.
struct Resolved {
  int32_t type;  // the letter of the value's source
  SeValue value;
};

// The entity's world matrix for M, the translation row of it for V, else the
// entity itself.
void* entityAs(EntityRec* entity, int32_t letter) {
  if (letter != 'M' && letter != 'V') return entity;
  MTX* m = entity ? SE_getHooks()->entityMatrix(entity) : nullptr;
  if (!m) return nullptr;
  return letter == 'M' ? static_cast<void*>(m) : static_cast<void*>(m->m[3]);
}

// The argument being resolved, for the line that names an entity name that
// finds nothing.
struct ArgPlace {
  SeEvent* event;
  int32_t position;  // of the instruction
  int32_t index;     // of the argument
  const char* command;
};

// The entity of that name. One that finds nothing is named once for the
// instruction's argument: the command runs without it, and whatever it was
// to do to the entity (a door opened, a wave waited for) silently never
// happens otherwise. A name written in the line is always the same one; a
// name `held` by a parameter or a global may be another each time the line
// runs, and each is named once.
EntityRec* entityNamed(const char* name, const ArgPlace& at, bool held) {
  if (!name) return nullptr;
  EntityRec* entity = SE_getHooks()->findEntity(name);
  if (entity) return entity;
  const char format[] = "argument %d of \"%s\": there is no entity \"%s\"; the command is given none";
  const int number = static_cast<int>(at.index + 1);
  if (held)
    SE_reportOnceForName(at.event, at.position, at.index, name, format, number, at.command, name);
  else
    SE_reportOnceAt(at.event, at.position, at.index, format, number, at.command, name);
  return nullptr;
}

// A parameter (kind 7) or global (kind 9) that holds an entity or an entity
// name, for the command's letter.
void* heldEntity(const Resolved& held, int32_t letter, uint32_t kind, const ArgPlace& at) {
  switch (letter) {
    case 'M':
    case 'V':
      if (held.type == 'E') return entityAs(static_cast<EntityRec*>(held.value.p), letter);
      if (held.type == 'S') return entityAs(entityNamed(held.value.s, at, true), letter);
      if (letter == 'M') DEBUG_ABORT("SE ERROR: Unknown parameter type passed to matrix argument\n");
      DEBUG_ABORT("SE ERROR: Unknown parameter type passed to vector argument\n");
    case 'E':
      if (held.type == 'S') return entityNamed(held.value.s, at, true);
      DEBUG_ABORT("SE ERROR: Unknown parameter type passed to entity argument\n");
    default:
      if (kind == SE_ARG_PARAM_ENTITY)
        DEBUG_ABORT("SE ERROR: Unsupported type-loose argument (%s)\n", typeName(held.type));
      DEBUG_ABORT("SE ERROR: Unsupported type-loose global (%s)\n", typeName(held.type));
  }
}

Resolved paramOf(const SeProcess* p, uint32_t index) {
  Resolved r = {0, {}};
  r.value.p = nullptr;
  const SeParamBlock* block = p->params;
  if (block && index < static_cast<uint32_t>(block->count)) {
    r.type = block->params[index].type;
    r.value = block->params[index].value;
  }
  return r;
}

Resolved globalOf(uint32_t handle) {
  Resolved r = {0, {}};
  r.value.p = nullptr;
  if (const SeGlobal* global = SE_getGlobalRecord(static_cast<int32_t>(handle))) {
    r.type = global->type;
    if (global->type == 'S') r.value.s = SE_dictText(global->value.i);
    else r.value = global->value;
  }
  return r;
}

// Resolves one argument record into the call's value of the actual letter.
// `letter` is the command's letter at this position.
SeArg resolve(const SeProcess* p, const ArgPlace& at, uint32_t kind, uint32_t word, int32_t letter,
              int32_t actual, bool loose) {
  const SeEvent* event = at.event;
  Resolved r = {actual, {}};
  r.value.p = nullptr;
  switch (kind) {
    case SE_ARG_LABEL:
      if (word >= static_cast<uint32_t>(event->decl.labelCount))
        DEBUG_ABORT("SE ERROR: Unknown label %u in scripted event '%s'\n", word, SE_dictText(event->name));
      r.value.i = event->decl.labelOffsets[word];
      break;
    case SE_ARG_PARAM:
      r = paramOf(p, word);
      break;
    case SE_ARG_VALUE:
    case SE_ARG_GLOBAL_HANDLE:
      r.value.i = static_cast<int32_t>(word);
      break;
    case SE_ARG_TEXT:
      r.value.s = SE_dictText(static_cast<int32_t>(word));
      break;
    case SE_ARG_ENTITY_NAME:
      r.value.p = entityAs(entityNamed(SE_dictText(static_cast<int32_t>(word)), at, false), letter);
      break;
    case SE_ARG_PARAM_ENTITY:
      r.value.p = heldEntity(paramOf(p, word), letter, kind, at);
      break;
    case SE_ARG_GLOBAL:
      r = globalOf(word);
      break;
    case SE_ARG_GLOBAL_ENTITY:
      r.value.p = heldEntity(globalOf(word), letter, kind, at);
      break;
    case 0:
      DEBUG_ABORT("SE ERROR: found command in parameter list!\n");
    default:
      DEBUG_ABORT("SE ERROR: Unknown identifier!\n");
  }

  SeArg arg;
  arg.letter = actual;
  arg.v.d = 0;
  switch (actual) {
    case 'F':
      if (loose) arg.v.d = r.value.f;
      else arg.v.f = r.value.f;
      break;
    case 'I':
    case 'L':
    case 'G':
      arg.v.i = r.value.i;
      break;
    default:
      arg.v.p = r.value.p;
      break;
  }
  return arg;
}

[[noreturn]] void pastEnd(const SeEvent* event) {
  DEBUG_ABORT("SE ERROR: Instruction runs past the end of scripted event '%s'\n", SE_dictText(event->name));
}

}  // namespace

int32_t SE_runProcess() {
  int32_t handle = SE_getCurrentProcess();
  SeProcess* p = SE_getProcess(handle);
  if (!p) return SE_RESULT_END;
  p->timer += SE_getHooks()->clockStep();

  se_beginWalk();
  int32_t result = SE_RESULT_END;
  for (int32_t executed = 0;; ++executed) {
    SeEvent* event = SE_getEvent(p->event);
    if (p->position < 0 || p->position % 4 != 0)
      DEBUG_ABORT("SE ERROR: Jump to offset %d outside scripted event '%s'\n", static_cast<int>(p->position),
                  SE_dictText(event->name));
    if (p->position >= event->codeSize) break;
    if (executed == SE_MAX_INSTRUCTIONS) {
      // A loop that never waits would hold the frame for ever.
      SE_reportAtInstruction(event, p->position,
                             "the event ran %d instructions in one update without waiting; its process is "
                             "stopped here", SE_MAX_INSTRUCTIONS);
      break;
    }

    // Decode the instruction.
    const uint32_t* words = event->code;
    uint32_t end = static_cast<uint32_t>(event->codeSize) / 4;
    uint32_t at = static_cast<uint32_t>(p->position) / 4;
    if (at + 2 > end) pastEnd(event);
    uint32_t op = words[at];
    int32_t command = static_cast<int32_t>(words[at + 1]);
    const SeCommand* c = SE_getCommand(command);
    if (!c) DEBUG_ABORT("SE ERROR: Unknown command handle %d in scripted event '%s'\n", static_cast<int>(command),
                        SE_dictText(event->name));
    const char* letters = c->letterCount ? SE_dictText(c->letters) : "";
    const char* actual = letters;
    bool loose = false;
    uint32_t records = at + 2;
    if (op == SE_OP_CALL_LOOSE) {
      if (at + 4 > end) pastEnd(event);
      loose = true;
      actual = SE_dictText(static_cast<int32_t>(words[at + 2]));
      if (!actual) DEBUG_ABORT("SE ERROR: Unknown argument letters in scripted event '%s'\n", SE_dictText(event->name));
      records = at + 4;
    } else if (op != SE_OP_CALL) {
      DEBUG_ABORT("SE ERROR: Unknown instruction %u in scripted event '%s'\n", op, SE_dictText(event->name));
    }
    int32_t count = static_cast<int32_t>(std::strlen(actual));
    if (count > SE_MAX_ARGS || count > c->letterCount)
      DEBUG_ABORT("SE ERROR: Too many arguments for command '%s' in scripted event '%s'\n", SE_dictText(c->name),
                  SE_dictText(event->name));
    uint32_t next = records + 2 * static_cast<uint32_t>(count);
    if (next > end) pastEnd(event);

    SeArg args[SE_MAX_ARGS];
    for (int32_t i = 0; i < count; ++i) {
      const ArgPlace at = {event, p->position, i, SE_dictText(c->name)};
      args[i] = resolve(p, at, words[records + 2 * i], words[records + 2 * i + 1], letters[i], actual[i], loose);
    }

    SeCall call;
    call.argTypes = actual;
    call.eventName = SE_dictText(event->name);
    call.scratch = p->scratch;
    call.result = SE_RESULT_NEXT;
    call.jumpTarget = 0;
    call.makeGlobal = 0;
    result = SE_callCommand(command, args, count, &call);

    // The command may have started processes or loaded events, which moves
    // their tables: take the process again through its handle.
    p = SE_getProcess(handle);
    if (call.makeGlobal) p->flags |= SE_PROC_GLOBAL;
    if (p->flags & SE_PROC_KILLED) {
      result = SE_RESULT_END;
      break;
    }
    if (result == SE_RESULT_REPEAT) break;
    if (result == SE_RESULT_END) break;
    if (result == SE_RESULT_JUMP) {
      p->position = call.jumpTarget;
      continue;
    }
    p->position = static_cast<int32_t>(next * 4);
    if (result == SE_RESULT_YIELD) {
      p->timer = 0.0f;
      break;
    }
  }
  if (result != SE_RESULT_REPEAT && result != SE_RESULT_YIELD) result = SE_RESULT_END;
  se_endWalk();
  return result;
}
