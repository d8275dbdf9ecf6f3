// Exclusive lock of the installation: an flock on the file .zvs.ini.lock beside zvs.ini, held
// for the object's lifetime. The control programs take it while they change zvs.ini, a queue
// manager's files or its daemon's state, so that two programs run at once do not interleave.
// The lock file is opened without following a link; one that is not a regular file is
// refused (locked() false). An object belongs to the thread that made it.
#pragma once

#include <string>

namespace zvtools {

class ZvsIniLock {
  public:
    explicit ZvsIniLock(const std::string& dataRoot);
    ~ZvsIniLock();
    ZvsIniLock(const ZvsIniLock&) = delete;
    ZvsIniLock& operator=(const ZvsIniLock&) = delete;
    bool locked() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace zvtools
