// Mask lists against a plain dynamic-programming wildcard matcher: the input is a
// comma-separated list, a newline, and a name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZYN_Mask.h"

namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// m[i][j] tells whether the first i mask characters match the first j name characters. For "a*"
// and "abc", m[1][1] is true and the star carries it to m[2][1], m[2][2] and m[2][3]. An empty
// mask matches nothing, not even an empty name.
bool reference(const std::string& mask, const std::string& name) {
    if (mask.empty()) return false;
    std::vector<std::vector<bool>> m(mask.size() + 1, std::vector<bool>(name.size() + 1));
    m[0][0] = true;
    for (std::size_t i = 1; i <= mask.size(); ++i) {
        char p = mask[i - 1];
        // An empty name is matched only while the mask so far is all stars.
        m[i][0] = m[i - 1][0] && p == '*';
        for (std::size_t j = 1; j <= name.size(); ++j) {
            // A star matches nothing more (row above) or takes one more character (column before).
            if (p == '*')
                m[i][j] = m[i - 1][j] || m[i][j - 1];
            else if (p == '?')
                m[i][j] = m[i - 1][j - 1];
            else
                m[i][j] = m[i - 1][j - 1] && fold(p) == fold(name[j - 1]);
        }
    }
    return m[mask.size()][name.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 512) return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    // A zero byte would end the text early in c_str() while reference() still read past it.
    for (char& c : input) {
        if (c == '\0') c = ' ';
    }
    std::size_t split = input.find('\n');
    std::string list = input.substr(0, split);
    std::string name = split == std::string::npos ? "" : input.substr(split + 1);

    ZYN_MaskList masks;
    if (masks.setup(list.c_str()) != 1) std::abort();
    bool any = false;
    std::size_t start = 0;
    std::size_t count = 0;
    while (!list.empty()) {
        std::size_t comma = list.find(',', start);
        // Empty items count: "a,,b" gives three masks and "a," gives two, but an empty list gives
        // none.
        std::string item = list.substr(start, comma == std::string::npos ? comma : comma - start);
        if (masks.at(count)->getMask() != item) std::abort();
        any = any || reference(item, name);
        ++count;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (masks.entries() != count) std::abort();
    if ((masks.isAuthorized(name.c_str()) == 1) != any) std::abort();
    return 0;
}
