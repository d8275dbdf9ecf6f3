// The list of a manager's open table requests (our own stand-in of the remote-agent
// framework). It belongs to its TableManager and changes only under the manager's lock;
// walk it with LinkedListIter under that lock.
#pragma once

#include <list>

class gjovt;

class GjovtList {
  public:
    void append(gjovt* request) { items_.push_back(request); }
    void remove(gjovt* request) { items_.remove(request); }
    bool contains(const gjovt* request) const {
        for (const gjovt* g : items_)
            if (g == request) return true;
        return false;
    }
    int entries() const { return static_cast<int>(items_.size()); }

  private:
    friend class LinkedListIter;
    std::list<gjovt*> items_;
};
