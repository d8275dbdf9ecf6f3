// What the reply fuzz targets check of a set they read.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "CMAttributeSet.h"
#include "CMAttributeSetIterator.h"

namespace replyfuzz {

// Each attribute as "full key=value", sorted; aborts unless every attribute has application
// type 1 and exactly one value.
inline std::vector<std::string> contents(CMAttributeSet& set) {
    std::vector<std::string> out;
    CMAttributeSetIterator it(set, _LockRequestType(0));
    while (CMAttribute* a = it.getNext()) {
        if (a->getAttrApplType() != 1 || a->getCount() != 1) std::abort();
        RWCString v;
        a->getValue(v, 0);
        out.push_back(std::to_string(a->getAttrKey().getFullAttrKey()) + "=" + v.data());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace replyfuzz
