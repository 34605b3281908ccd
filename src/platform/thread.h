// Threads and locks of the platform layer.
#pragma once

// A re-entrant lock: the thread that holds it may take it again; every enter
// needs a matching leave.
struct PfLock;

PfLock* PF_lockCreate();
void PF_lockDestroy(PfLock* lock);
void PF_lockEnter(PfLock* lock);
void PF_lockLeave(PfLock* lock);
