// Iterator over a manager's open table requests (our own stand-in of the remote-agent
// framework), also known as GjovtListIter. Use it on the thread that holds the manager's
// lock, for as long as the lock is held.
#pragma once

#include <list>

#include "GjovtList.h"

class LinkedListIter {
  public:
    explicit LinkedListIter(GjovtList& list) : list_(list), at_(list.items_.begin()) {}
    explicit LinkedListIter(GjovtList* list) : LinkedListIter(*list) {}
    // The next open request, or null at the end.
    gjovt* Next() { return at_ == list_.items_.end() ? nullptr : *at_++; }

  private:
    GjovtList& list_;
    std::list<gjovt*>::iterator at_;
};

using GjovtListIter = LinkedListIter;
