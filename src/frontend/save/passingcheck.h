// The passing start's slot check. The passing start stands in for the
// title's new game, which the load-game screen answers by scanning the save
// device and running the flow's slot check on the chosen slot (formatting a
// device that never held slots, clearing the slot and writing its empty
// summary). Here the slot is device 0's first, and the check runs in the
// background once the save system is up: nobody is there to answer the
// overwrite or damaged-slot questions, so a slot that holds a game, or is
// damaged, is left as it is. Main thread only.
#pragma once
#include <cstdint>

// Enters the flow, makes device 0's first slot the operation's and the
// autosaves' slot and starts the scan.
void SAVEUI_startPassingCheck();
// One frame of the check (the caller's frame step): 1 while it runs. At its
// end the flow is left and device 0's first slot stays the autosaves' slot.
// A run the flow started for something else (an autosave took it over)
// ends the check at once, without stepping the flow.
int32_t SAVEUI_passingCheckStep();
// Ends a check still running (shut-down): the flow's state closes and the
// flow is left.
void SAVEUI_stopPassingCheck();
// 1 from the start until the check has ended.
int32_t SAVEUI_passingCheckRunning();
