// Default images of the API structures, zero in every byte not set here, as the tests and
// benchmarks of the simulated product start from them. Pure functions.
#pragma once

#include <cstdint>
#include <cstring>

#include "zvapi.h"

namespace zvtest {

inline ZVMD defaultMd() {
    ZVMD md;
    std::memset(&md, 0, sizeof md);
    std::memcpy(md.StrucId, "MD  ", 4);
    md.Version = 1;
    md.MsgType = 8;
    md.Expiry = -1;
    md.Encoding = 546;
    std::memset(md.Format, ' ', 8);
    md.Priority = -1;
    md.Persistence = 2;
    md.MsgSeqNumber = 1;
    md.OriginalLength = -1;
    return md;
}

inline ZVOD defaultOd() {
    ZVOD od;
    std::memset(&od, 0, sizeof od);
    std::memcpy(od.StrucId, "OD  ", 4);
    od.Version = 1;
    od.ObjectType = ZVOT_Q;
    std::memcpy(od.DynamicQName, "ZEV.*", 5);
    for (size_t at : {352, 372, 392}) {
        int32_t v = -3;
        std::memcpy(reinterpret_cast<char*>(&od) + at, &v, 4);
    }
    return od;
}

inline ZVGMO defaultGmo(int32_t options, int32_t wait = -1) {
    ZVGMO g;
    std::memset(&g, 0, sizeof g);
    std::memcpy(g.StrucId, "GMO ", 4);
    g.Version = 1;
    g.Options = options;
    g.WaitInterval = wait;
    g.MatchOptions = 3;
    g.GroupStatus = g.SegmentStatus = g.Segmentation = g.Reserved79 = ' ';
    g.ReturnedLength = -1;
    return g;
}

inline ZVPMO defaultPmo(int32_t options) {
    ZVPMO p;
    std::memset(&p, 0, sizeof p);
    std::memcpy(p.StrucId, "PMO ", 4);
    p.Version = 1;
    p.Options = options;
    p.Timeout = -1;
    p.PubLevel = 9;
    return p;
}

}  // namespace zvtest
