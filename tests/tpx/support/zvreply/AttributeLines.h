// What the tests and fuzz targets of the reply readers share: a set's attributes as sorted
// "key=value" lines.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMAttributeSetIterator.h"

namespace replytest {

// One line per attribute: its application key, "=" and its values joined by "|"; an
// attribute of an application type other than 1 is marked with "type<n>:".
inline std::vector<std::string> lines(CMAttributeSet& set) {
    std::vector<std::string> out;
    CMAttributeSetIterator it(set, _LockRequestType(0));
    while (CMAttribute* a = it.getNext()) {
        std::string line;
        if (a->getAttrApplType() != 1) line = "type" + std::to_string(a->getAttrApplType()) + ":";
        line += std::to_string(a->getApplAttrKey()) + "=";
        for (int i = 0; i < a->getCount(); ++i) {
            RWCString v;
            a->getValue(v, i);
            if (i > 0) line += "|";
            line += v.data();
        }
        out.push_back(line);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Two reads of one reply agree: the same result (0 or 1) and the same attributes, each of
// application type 1 with exactly one value.
inline bool sameReads(int result, CMAttributeSet& first, int again, CMAttributeSet& second) {
    if (result != again || (result != 0 && result != 1)) return false;
    CMAttributeSetIterator it(first, _LockRequestType(0));
    while (CMAttribute* a = it.getNext())
        if (a->getAttrApplType() != 1 || a->getCount() != 1) return false;
    return lines(first) == lines(second);
}

inline std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace replytest
