#include "shell/core/list.h"

void LIST_addHead(void* headHolder, void* item) {
  ListItem** head = static_cast<ListItem**>(headHolder);
  ListItem* it = static_cast<ListItem*>(item);
  it->next = *head;
  *head = it;
}

void LIST_addTail(void* headHolder, void* item) {
  ListItem** link = static_cast<ListItem**>(headHolder);
  ListItem* it = static_cast<ListItem*>(item);
  it->next = nullptr;
  while (*link) link = &(*link)->next;
  *link = it;
}

void LIST_remove(void* headHolder, void* item) {
  // Only a link that really points at the item is changed, so an item that is
  // not in the list leaves it as it was.
  ListItem** link = static_cast<ListItem**>(headHolder);
  ListItem* it = static_cast<ListItem*>(item);
  while (*link) {
    if (*link == it) {
      *link = it->next;
      return;
    }
    link = &(*link)->next;
  }
}
