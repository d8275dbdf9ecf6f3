/*
 * Parses digit by digit into a wider integer and stores the result only once the whole text has
 * passed.
 */
#include "ZVValueCheck.h"

#include <limits>

bool ZVReadNumber(std::string_view text, std::int32_t& value) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
        // One past the maximum is let through because -2147483648 needs it; stopping here keeps n
        // from overflowing on long texts.
        if (n > static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
    }
    if (negative) n = -n;
    if (n > std::numeric_limits<std::int32_t>::max()) return false;
    value = static_cast<std::int32_t>(n);
    return true;
}

std::int32_t ZVNumberOrZero(std::string_view text) {
    std::int32_t value = 0;
    return ZVReadNumber(text, value) ? value : 0;
}
