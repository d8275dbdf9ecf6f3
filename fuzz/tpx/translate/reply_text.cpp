// Reply text reader: any bytes, read for any resource type, in a buffer of exactly their
// length. Every attribute read has application type 1 and exactly one value; reading the
// same text again gives the same result and the same attributes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "CMAttributeSet.h"
#include "CMAttributeSetIterator.h"
#include "CMZVTranslate.h"

namespace {

// Each attribute as "full key=value", sorted; checks the key type and the value count.
std::vector<std::string> contents(CMAttributeSet& set) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static CMZVTranslate translator;
    const int type = data[0] % 25;
    std::vector<char> text(data + 1, data + size);
    std::string_view view(text.data(), text.size());

    CMAttributeSet first;
    CMAttributeSet second;
    int r1 = translator.TextToCMAttributeSet(CMResourceType(1, type), first, view);
    int r2 = translator.TextToCMAttributeSet(CMResourceType(1, type), second, view);
    if (r1 != r2 || (r1 != 0 && r1 != 1)) std::abort();
    if (contents(first) != contents(second)) std::abort();
    return 0;
}
