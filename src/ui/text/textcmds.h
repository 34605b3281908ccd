// The scripted-event commands of the game's command table that are bound
// straight to the text module (text.justify, text.frames, ...). Each sets
// the current style or purges the queue and continues with the next
// instruction.
#pragma once
#include <cstdint>

#include "script/se/command.h"

void TEXT_cmdJustify(const SeArg* args, int32_t count);
void TEXT_cmdFrames(const SeArg* args, int32_t count);
void TEXT_cmdFade(const SeArg* args, int32_t count);
void TEXT_cmdScale(const SeArg* args, int32_t count);
void TEXT_cmdPurgeLast(const SeArg* args, int32_t count);
void TEXT_cmdPurgeAll(const SeArg* args, int32_t count);
void TEXT_cmdPurgeFirst(const SeArg* args, int32_t count);
void TEXT_cmdSetBorderState(const SeArg* args, int32_t count);
void TEXT_cmdSetBorderExtents(const SeArg* args, int32_t count);
void TEXT_cmdInitStates(const SeArg* args, int32_t count);
void TEXT_cmdWordWrap(const SeArg* args, int32_t count);
void TEXT_cmdSetBox(const SeArg* args, int32_t count);
