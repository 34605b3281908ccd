// The death screen "Die": continue from the last checkpoint or quit the
// level (after a question), with the game frozen and the title music
// playing. The scripted deathScreen command reads the choice. Main thread
// only.
#pragma once
#include <cstdint>

struct UiScreen;

UiScreen* SCREEN_registerDie();
void SCREEN_dieEnter(UiScreen* screen);
void SCREEN_dieUpdate(UiScreen* screen, int32_t modal);
void SCREEN_dieExit(UiScreen* screen);

// 0 while undecided, 1 continue, 2 quit. Cleared as the screen is entered
// and kept after it is left, for the command that reads it the frame after.
int32_t SCREEN_getDieResult();
// The answer to "quit": 1 quits (after a fade to black on the real clock),
// any other answer leaves the choice open.
void SCREEN_dieQuitResult(int32_t result);
// The end of that fade: the level ends and the audio stops.
void SCREEN_dieQuitDone(void* user);
