// Intrusive singly linked lists: a head word holds the first item; each item
// begins with its next pointer.
#pragma once

struct ListItem {
  ListItem* next;
};

void LIST_addHead(void* headHolder, void* item);
void LIST_addTail(void* headHolder, void* item);
void LIST_remove(void* headHolder, void* item);
