// ZVPutMessageOptions: the 176-byte put-message-options image of one put, from the default
// image with Options and Context set. Used by one thread at a time.
#pragma once

#include "CMMemoryManager.h"
#include "ZVStructures.h"

class ZVPutMessageOptions : public CMMemoryManager {
  public:
    explicit ZVPutMessageOptions(long options = 0, long context = 0);
    ZVPutMessageOptions(const ZVPutMessageOptions& other) = default;
    ZVPutMessageOptions& operator=(const ZVPutMessageOptions& other) = default;
    ~ZVPutMessageOptions() override;

    static const tagZVPMO& DefaultImage();
    tagZVPMO* operator&() { return &m_pmo; }
    const tagZVPMO* operator&() const { return &m_pmo; }

  private:
    tagZVPMO m_pmo;
};
