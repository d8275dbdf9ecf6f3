// PCF reply reader: any bytes after a well-formed header, as the data of a reply message.
// Every attribute read has application type 1 and exactly one value; reading the same reply
// again gives the same result and the same attributes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AttributeLines.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"
#include "PCFMessage.h"
#include "ZVMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CMZVTranslate translator;
    // Header: response, 36 bytes, version 1, inquire queue, last message.
    const std::int32_t header[9] = {2, 36, 1, 13, 1, 1, 0, 0, 1};
    std::vector<unsigned char> bytes(sizeof header + size);
    std::memcpy(bytes.data(), header, sizeof header);
    if (size > 0) std::memcpy(bytes.data() + sizeof header, data, size);
    ZVMessage raw(bytes.data(), static_cast<long>(bytes.size()));
    PCFMessage message(raw);

    CMAttributeSet first;
    CMAttributeSet second;
    int r1 = translator.PCFToCMAttributeSet(CMResourceType(1, 1), first, &message);
    int r2 = translator.PCFToCMAttributeSet(CMResourceType(1, 1), second, &message);
    if (!replytest::sameReads(r1, first, r2, second)) std::abort();
    return 0;
}
