/*
 * Builds one default image of the get options and one of the put options, and starts each options
 * object as a copy of its image. A constructor then overwrites the two fields its caller supplies,
 * narrowed to 32 bits. The images are constant, so changing one object does not affect the next.
 */
#include <cstring>

#include "ZVGetMessageOptions.h"
#include "ZVPutMessageOptions.h"

namespace {

tagZVGMO makeGmo() {
    tagZVGMO g;
    // Zeroing the whole structure first gives the fields not set below a defined value.
    std::memset(&g, 0, sizeof g);
    std::memcpy(g.StrucId, "GMO ", 4);
    g.Version = 1;
    g.MatchOptions = 3;
    g.GroupStatus = g.SegmentStatus = g.Segmentation = g.Reserved79 = ' ';
    g.ReturnedLength = -1;
    return g;
}

tagZVPMO makePmo() {
    tagZVPMO p;
    std::memset(&p, 0, sizeof p);
    std::memcpy(p.StrucId, "PMO ", 4);
    p.Version = 1;
    p.Timeout = -1;
    p.PubLevel = 9;
    return p;
}

const tagZVGMO kGmo = makeGmo();
const tagZVPMO kPmo = makePmo();

}  // namespace

ZVGetMessageOptions::ZVGetMessageOptions(long options, long waitInterval) : m_gmo(kGmo) {
    m_gmo.Options = static_cast<std::int32_t>(options);
    m_gmo.WaitInterval = static_cast<std::int32_t>(waitInterval);
}
ZVGetMessageOptions::~ZVGetMessageOptions() = default;
const tagZVGMO& ZVGetMessageOptions::DefaultImage() {
    return kGmo;
}

ZVPutMessageOptions::ZVPutMessageOptions(long options, long context) : m_pmo(kPmo) {
    m_pmo.Options = static_cast<std::int32_t>(options);
    m_pmo.Context = static_cast<std::int32_t>(context);
}
ZVPutMessageOptions::~ZVPutMessageOptions() = default;
const tagZVPMO& ZVPutMessageOptions::DefaultImage() {
    return kPmo;
}
