#include "frontend/screens/loadgame.h"

#include "ui/core/uisystem.h"

namespace {
int32_t g_loadMode = 1;
}

UiScreen* SCREEN_registerLoadGame() { return UI_registerScreen("LOADGAME", nullptr, nullptr, nullptr); }

void SCREEN_loadGameSetNew(int32_t isNew) { g_loadMode = isNew == 0 ? 1 : 0; }
