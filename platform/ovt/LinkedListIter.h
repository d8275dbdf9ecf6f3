// The list of a manager's open table requests and its iterator (our own stand-in of the
// remote-agent framework). The list belongs to its TableManager and changes only under the
// manager's lock; walk it with LinkedListIter (also known as GjovtListIter) under that lock.
#pragma once

#include <list>

class gjovt;
class TableManager;

class GjovtList {
  public:
    void append(gjovt* request) { items_.push_back(request); }
    void remove(gjovt* request) { items_.remove(request); }
    bool contains(const gjovt* request) const;
    int entries() const { return static_cast<int>(items_.size()); }

  private:
    friend class LinkedListIter;
    std::list<gjovt*> items_;
};

inline bool GjovtList::contains(const gjovt* request) const {
    for (const gjovt* g : items_)
        if (g == request) return true;
    return false;
}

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
