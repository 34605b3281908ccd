/*
 * Adapts scripted-event arguments to the calls of the text module. Each command takes its values
 * from `args` by position, reading `v.i` for modes and flags and `v.f` for times, scales and
 * extents, and ignores the count. The array must therefore hold as many values, of the matching
 * kind, as the command reads.
 */
#include "ui/text/textcmds.h"

#include "ui/text/text.h"
#include "ui/text/textqueue.h"

void TEXT_cmdJustify(const SeArg* args, int32_t) { TEXT_setJustify(args[0].v.i); }
void TEXT_cmdFrames(const SeArg* args, int32_t) { TEXT_setFrames(args[0].v.f); }
void TEXT_cmdFade(const SeArg* args, int32_t) { TEXT_setFade(args[0].v.f, args[1].v.f); }
void TEXT_cmdScale(const SeArg* args, int32_t) { TEXT_setScale(args[0].v.f); }
void TEXT_cmdPurgeLast(const SeArg*, int32_t) { TEXT_purgeLast(); }
void TEXT_cmdPurgeAll(const SeArg*, int32_t) { TEXT_purgeAll(); }
void TEXT_cmdPurgeFirst(const SeArg*, int32_t) { TEXT_purgeFirst(); }
void TEXT_cmdSetBorderState(const SeArg* args, int32_t) { TEXT_setBorderState(args[0].v.i); }
void TEXT_cmdSetBorderExtents(const SeArg* args, int32_t) { TEXT_setBorderExtents(args[0].v.f, args[1].v.f); }
void TEXT_cmdInitStates(const SeArg*, int32_t) { TEXT_initStates(); }
void TEXT_cmdWordWrap(const SeArg* args, int32_t) { TEXT_setWordWrap(args[0].v.i); }
void TEXT_cmdSetBox(const SeArg* args, int32_t) { TEXT_setBox(args[0].v.i); }
