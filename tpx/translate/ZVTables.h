// The vocabulary of the command language as constant data: the token table (every
// attribute keyword with its value type and selector), the value table (the value keywords),
// the map of the three namelist selectors to their PCF parameter identifiers, and the
// per-resource-type selector lists that fix the order in which attributes are written.
//
// The rows are generated from the design tables by scripts/gen_translate_tables.py into
// ZVTokenTables.inc. Constant, so any thread may read them at any time.
#pragma once

#include <cstdint>

#include "ZVToken.h"

constexpr int kZVTokenCount = 351;
constexpr int kZVEnumCount = 145;

extern const ZVToken ZVTokens[];
extern const int iSizeOfTokensArray;  // kZVTokenCount
extern const ZVToken ZVEnums[];
extern const int iSizeOfEnumsArray;  // kZVEnumCount

struct ZVAttributeTranslation {
    std::int32_t agentSelector;
    std::int32_t pcfIdentifier;
};
extern const ZVAttributeTranslation AttributeTranslation[];
extern const int AttributeTranslationSize;  // 3

// The selector lists, one per resource type (types 17 and 18 have none). A selector without
// a token row is written by the special writer.
extern const int ZVQueueManager[];
// Made of queue-manager attributes, not queue ones; kept as the table has it.
extern const int ZVQueue[];
extern const int ZVChannel[];
extern const int ZVProcess[];
extern const int ZVName[];
extern const int ZVStgClass[];
extern const int ZVQLocal[];
extern const int ZVQRemote[];
extern const int ZVQAlias[];
extern const int ZVQModel[];
extern const int ZVAuthInfo[];
extern const int ZVCFStruct[];
extern const int ZVListener[];
extern const int ZVService[];

struct ZVSelectorList {
    const int* selectors;  // null when the type has no list
    int count;
    const char* name;  // the list's name, for traces and tests
};

// The selector list of a resource type number (CMResourceType::getResourceType()); an empty
// list (null selectors, count 0) for types without one.
ZVSelectorList ZVSelectorListForType(int resourceType);
