#include "platform/window.h"

// With no display the box has nowhere to appear: its text already went to stderr.
static void headless_messageBox(const char*, const char*, int) {}

const PfWindowDriver PF_headlessWindow = {
    "headless",
    headless_messageBox,
};
