// ZVGetMessageOptions: the 112-byte get-message-options image of one get, from the default
// image with Options and WaitInterval set. Used by one thread at a time.
#pragma once

#include "CMMemoryManager.h"
#include "ZVStructures.h"

class ZVGetMessageOptions : public CMMemoryManager {
  public:
    explicit ZVGetMessageOptions(long options = 0, long waitInterval = 0);
    ZVGetMessageOptions(const ZVGetMessageOptions& other) = default;
    ZVGetMessageOptions& operator=(const ZVGetMessageOptions& other) = default;
    ~ZVGetMessageOptions() override;

    static const tagZVGMO& DefaultImage();
    tagZVGMO* operator&() { return &m_gmo; }
    const tagZVGMO* operator&() const { return &m_gmo; }

  private:
    tagZVGMO m_gmo;
};
