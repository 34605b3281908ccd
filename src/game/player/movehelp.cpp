// The move help: while the level scripts have it on, the names of moves and
// controls are printed as debug text lines, as a hint while the player has
// not yet performed them and as "... PERFORMED!" when performed, each up to
// its row's limit. The counts start with the program and are never reset.
#include "game/player/update.h"
#include "shell/core/debug.h"

namespace {

struct HelpRow {
  int32_t key;  // the move's animation id; 0 for the control kinds
  const char* text;
  int32_t limit;
  int32_t showHint;
  int32_t showPerformed;
};

const HelpRow kRows[HELP_ROW_COUNT] = {
    {13, "Evade left", 3, 1, 1},   {14, "Evade right", 3, 1, 1},   {20, "Evade back", 3, 1, 1},
    {19, "Evade forward", 3, 1, 1}, {30, "A", 3, 0, 1},             {33, "B", 3, 0, 1},
    {31, "AA", 3, 0, 1},            {36, "AB", 3, 0, 1},            {39, "BA", 3, 0, 1},
    {34, "BB", 3, 0, 1},            {32, "AAA", 3, 0, 1},           {35, "BBB", 3, 0, 1},
    {37, "ABA", 3, 0, 1},           {38, "AAB", 3, 0, 1},           {40, "BAB", 3, 0, 1},
    {41, "BBA", 3, 0, 1},           {0, "Primary Lock", 3, 1, 1},   {0, "Alternate Lock", 3, 1, 0},
    {0, "Jump", 2, 1, 0},
};

struct HelpState {
  int32_t enabled;
  int32_t line;
  int32_t counts[HELP_ROW_COUNT];
};
HelpState s_help = {0, HELP_FIRST_LINE, {}};

void printLine(const char* format, const char* text) {
  DEBUG_printAt(40, s_help.line, format, text);
  s_help.line += HELP_LINE_STEP;
}

void hint(int32_t row) {
  if (kRows[row].showHint && s_help.counts[row] < kRows[row].limit) printLine("%s\n", kRows[row].text);
}

void performed(int32_t row) {
  if (s_help.counts[row] >= kRows[row].limit) return;
  if (kRows[row].showPerformed) printLine("%s PERFORMED!\n", kRows[row].text);
  ++s_help.counts[row];
}

// The first move row of the animation id, -1 when none (id 0 has none).
int32_t moveRow(int32_t animId) {
  if (animId == 0) return -1;
  for (int32_t i = 0; i < HELP_MOVE_ROWS; ++i)
    if (kRows[i].key == animId) return i;
  return -1;
}

bool isKind(int32_t kind) { return kind >= HELP_MOVE_ROWS && kind < HELP_ROW_COUNT; }

}  // namespace

void HELP_setEnabled(int32_t on) { s_help.enabled = on ? 1 : 0; }
int32_t HELP_isEnabled() { return s_help.enabled; }
void HELP_resetLine() { s_help.line = HELP_FIRST_LINE; }

void HELP_kindHint(EntityRec*, int32_t kind) {
  if (s_help.enabled && isKind(kind)) hint(kind);
}

void HELP_kindPerformed(EntityRec*, int32_t kind) {
  if (s_help.enabled && isKind(kind)) performed(kind);
}

void HELP_moveMissed(EntityRec*, int32_t animId, uint32_t, uint32_t) {
  if (!s_help.enabled) return;
  const int32_t row = moveRow(animId);
  if (row >= 0) hint(row);
}

void HELP_movePerformed(EntityRec*, int32_t animId) {
  if (!s_help.enabled) return;
  const int32_t row = moveRow(animId);
  if (row >= 0) performed(row);
}

int32_t HELP_count(int32_t row) { return row >= 0 && row < HELP_ROW_COUNT ? s_help.counts[row] : 0; }

void help_clear() { s_help = {0, HELP_FIRST_LINE, {}}; }
