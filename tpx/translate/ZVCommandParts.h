// Pieces that the command-text and the PCF builders share: which resource types are
// channels, the purge choice of a local-queue delete, and the set's attributes placed in a
// selector list's order. Stateless apart from constant indexes built once; any thread may
// call.
#pragma once

#include <string_view>

#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "ZVTables.h"

constexpr int kZVMaxListLength = 128;  // longer than every selector list

// The channel types: 2, 9 to 13, 15, 16 and 19.
bool ZVIsChannelType(int type);
// An object name of the type that the name checker lets into a command (trailing blanks
// already removed); channels have their own length.
bool ZVIsObjectNameOf(int type, std::string_view name);
// True when the set's attribute 1007 asks to keep the messages (a valid number equal to 0);
// traced receives its number, -1 when the set has none.
bool ZVNoPurgeAsked(const CMAttributeSet& set, int& traced);
struct ZVListedAttribute {
    int selector;
    const CMAttribute* attribute;
};
// The set's attributes of the type's selector list, in list order, as findAttrKey would find
// them (the first of equal keys in the set's order), in one walk of the set; out holds
// kZVMaxListLength. The count.
int ZVAttributesInListOrder(const CMAttributeSet& set, int type, ZVListedAttribute* out);
// The listener's transport: the set's attribute 1501, else tcp made to hold TCP (2).
const CMAttribute& ZVListenerTransport(const CMAttributeSet& set, CMAttribute& tcp);
