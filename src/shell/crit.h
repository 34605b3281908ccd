// The pool of re-entrant critical sections every lock of the system comes from.
#pragma once

struct CritSection;

void CRIT_init();
void CRIT_shutdown();
CritSection* CRIT_create();
void CRIT_destroy(CritSection* section);
void CRIT_enter(CritSection* section);
void CRIT_leave(CritSection* section);
