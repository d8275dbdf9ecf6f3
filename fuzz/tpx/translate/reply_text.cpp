// Reply text reader: any bytes, read for any resource type, in a buffer of exactly their
// length. Every attribute read has application type 1 and exactly one value; reading the
// same text again gives the same result and the same attributes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "AttributeLines.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"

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
    if (!replytest::sameReads(r1, first, r2, second)) std::abort();
    return 0;
}
