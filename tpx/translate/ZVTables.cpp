/*
 * Measures the included tables and finds the selector list of a resource type by a linear search
 * over its rows.
 */
#include "ZVTables.h"

#include <iterator>

namespace {

struct ZVSelectorListEntry {
    int type;
    const int* selectors;
    int count;
    const char* name;
};

}  // namespace

#include "ZVTokenTables.inc"

// Stops the build when the row counts declared in the header no longer match the included tables.
static_assert(std::size(ZVTokens) == kZVTokenCount && std::size(ZVEnums) == kZVEnumCount);

const int iSizeOfTokensArray = static_cast<int>(std::size(ZVTokens));
const int iSizeOfEnumsArray = static_cast<int>(std::size(ZVEnums));
const int AttributeTranslationSize = static_cast<int>(std::size(AttributeTranslation));

ZVSelectorList ZVSelectorListForType(int resourceType) {
    for (const ZVSelectorListEntry& entry : kSelectorListsByType) {
        if (entry.type == resourceType) return {entry.selectors, entry.count, entry.name};
    }
    return {nullptr, 0, ""};
}
