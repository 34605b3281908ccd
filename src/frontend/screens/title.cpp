#include "frontend/screens/title.h"

#include "ui/core/uisystem.h"

UiScreen* SCREEN_registerTitle() { return UI_registerScreen("Title", nullptr, nullptr, nullptr); }

void SCREEN_titleLeafStart() {}
void SCREEN_titleLeafStop() {}
void SCREEN_titleLeafFrame() {}
