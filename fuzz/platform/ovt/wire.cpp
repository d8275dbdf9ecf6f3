// Request lines from a local client: parsing never crashes, never accepts more than the
// limits, and a parsed request formats to a line that parses to the same request.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OvtWire.h"

namespace {

// The filter counts are compared before the loop, so b.filters[i] stays in range for each index
// taken from a.
bool same(const ovt::WireRequest& a, const ovt::WireRequest& b) {
    if (a.verb != b.verb || a.table != b.table || a.interval != b.interval || a.args != b.args ||
        a.filters.size() != b.filters.size())
        return false;
    for (std::size_t i = 0; i < a.filters.size(); ++i) {
        const auto& x = a.filters[i];
        const auto& y = b.filters[i];
        if (x.column != y.column || x.type != y.type || x.value != y.value) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);

    std::string decoded;
    // Only the decoded bytes must survive the round trip. The input line is not compared, since
    // two spellings such as "%41" and "A" decode to the same text.
    if (ovt::percentDecode(line, &decoded)) {
        std::string again;
        if (!ovt::percentDecode(ovt::percentEncode(decoded), &again) || again != decoded)
            std::abort();
    }
    if (ovt::hexDecode(line, &decoded)) {
        std::string again;
        if (!ovt::hexDecode(ovt::hexEncode(decoded), &again) || again != decoded) std::abort();
    }

    ovt::WireRequest request;
    // A non-empty return is a refusal and ends the run; the limits below apply only to accepted
    // requests.
    if (!ovt::parseRequest(line, &request).empty()) return 0;
    if (request.filters.size() > 64 || request.args.size() > ovt::kMaxCommandArgs) std::abort();
    for (const auto& f : request.filters) {
        if (f.type != 452 && f.type != 496) std::abort();
        // A filter of type 496 must carry exactly 4 bytes, while one of type 452 is bound only by
        // the length limit below.
        if (f.type == 496 && f.value.size() != 4) std::abort();
        if (f.value.size() > 32767) std::abort();
    }
    ovt::WireRequest reparsed;
    // Requests are compared, not lines, so formatting may change the spelling but no field.
    if (!ovt::parseRequest(ovt::formatRequest(request), &reparsed).empty() ||
        !same(request, reparsed))
        std::abort();
    return 0;
}
