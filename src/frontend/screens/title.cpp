#include "frontend/screens/title.h"

#include "frontend/util/util.h"
#include "ui/core/uisystem.h"

UiScreen* SCREEN_registerTitle() { return UI_registerScreen("Title", nullptr, nullptr, nullptr); }

void SCREEN_titleLeafStart() {}
void SCREEN_titleLeafStop() {}
void SCREEN_titleLeafFrame() {}

void SCREEN_titleQuitResult(int32_t result) {
  if (result == 1) UTIL_quitGame();
}
