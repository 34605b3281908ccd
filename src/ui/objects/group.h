// Groups: objects drawn together. A group owns its children (linked through
// their next fields, on no screen) and frees them with itself. Showing or
// hiding the group sets its own visible flag only and calls the children's
// hide operations, never their show operations and never their flags, so a
// child hidden on its own stays hidden.
#pragma once

struct UiObject;

struct UiGroupData {
  UiObject* children;
  UiObject* owner;
};

// Null when out of memory.
UiGroupData* UI_createGroup(UiObject* object);
// Appends the child; the group owns it from now on.
void UI_groupAdd(UiGroupData* group, UiObject* child);
