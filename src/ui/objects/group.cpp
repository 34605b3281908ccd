/*
 * Lets several objects be drawn, hidden and freed through one parent. The parent's callbacks walk
 * a singly linked list of children, in the order they were added.
 */
#include "ui/objects/group.h"

#include "ui/core/uiobject.h"
#include "ui/objects/objdraw.h"

namespace {

void drawGroup(void* data) {
  for (UiObject* c = static_cast<UiGroupData*>(data)->children; c; c = c->next)
    if (c->visible && c->draw) c->draw(c->data);
}

void destroyGroup(void* data) {
  auto* g = static_cast<UiGroupData*>(data);
  // Each child is unlinked before it is freed, so its next field is read while it still exists and
  // the list never points at a freed object.
  while (UiObject* c = g->children) {
    g->children = c->next;
    c->next = nullptr;
    ui_freeObject(c);
  }
}

// The hide operation of every child whose visible flag is `visible`.
void hideChildren(UiGroupData* g, int32_t visible) {
  for (UiObject* c = g->children; c; c = c->next)
    if ((c->visible != 0) == (visible != 0) && c->hide) c->hide(c->data);
}

void showGroup(void* data) {
  auto* g = static_cast<UiGroupData*>(data);
  g->owner->visible = 1;
  // Hide runs again on the children whose own flag is 0; the visible ones need no call, since
  // drawGroup tests their flags.
  hideChildren(g, 0);
}

void hideGroup(void* data) {
  auto* g = static_cast<UiGroupData*>(data);
  g->owner->visible = 0;
  hideChildren(g, 1);
}

}  // namespace

UiGroupData* UI_createGroup(UiObject* object) {
  auto* g = static_cast<UiGroupData*>(ui_objectAttach(object, UI_TYPE_GROUP, sizeof(UiGroupData)));
  if (!g) return nullptr;
  g->owner = object;
  object->draw = drawGroup;
  object->destroy = destroyGroup;
  object->show = showGroup;
  object->hide = hideGroup;
  return g;
}

void UI_groupAdd(UiGroupData* group, UiObject* child) {
  if (!group || !child) return;
  child->next = nullptr;
  // Walking the links themselves lets an empty group and a filled one share the same append.
  UiObject** at = &group->children;
  while (*at) at = &(*at)->next;
  *at = child;
}
