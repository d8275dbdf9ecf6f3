// CMAgentAuthInfoSource: turns the authority records of a queue manager, one record (line) at
// a time, into the elements of an authority value. Holds the two parsers, one for the
// authority-file format (and the older zevoamd output) and one for the records of zevoamd -s;
// the subclasses supply the records from a file or from a list of output lines.
//
// A source is made for one parse by the thread that uses it, and destroyed after it; it
// shares nothing and never changes what it reads.
#pragma once

#include <cstdint>

#include "CMCollectable.h"
#include "CMResourceType.h"
#include "CMZVAuthorizationAttribute.h"
#include "CMZVAuthorizationAttributeElement.h"
#include "RWCString.h"

class CMAgentAuthInfoSource : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x8FFA;

    // Return codes: 0 success, or one of these.
    enum : int {
        kCannotOpen = 735,
        kNoMoreRecords = 736,
        kBadAuthorityValue = 737,
    };

    // One keyword of a zevoamd record and its authority bit.
    struct AuthorizationMapEntry {
        const char* keyword;
        std::uint32_t bit;
    };
    static constexpr int kAuthorizationMapSize = 18;
    static const AuthorizationMapEntry AuthorizationMap[kAuthorizationMapSize];

    // The words that start an object in the older zevoamd output (compared ignoring case).
    static constexpr int kResourceTypeWords = 10;
    static const char* const pResourceTypeTable[kResourceTypeWords];

    CMAgentAuthInfoSource() = default;
    CMAgentAuthInfoSource(const CMAgentAuthInfoSource&) = delete;
    CMAgentAuthInfoSource& operator=(const CMAgentAuthInfoSource&) = delete;
    ~CMAgentAuthInfoSource() override = default;

    RWClassID isA() const override { return kClassId; }

    // Authority-file records: principal lines "name:" and "Authority=0xXXXXXXXX" lines
    // (indented). Adds what they give to the value; 0 when the records ran out, else the
    // code that stopped the reading (elements added before it stay).
    virtual int getAuthAttribute(CMZVAuthorizationAttribute& value, const CMResourceType& type);
    // zevoamd -s records ("-g NAME " or "-p NAME ", "+keyword" authorities).
    virtual int getAuthAttributeNew(CMZVAuthorizationAttribute& value, const CMResourceType& type);
    // Back to the first record.
    virtual void reset() {}
    // The next record with 0, or a code (kNoMoreRecords after the last).
    virtual int getNextMessage(RWCString& record);
    // The principal a record names, or the empty text.
    virtual RWCString getUserOrGroupName(const RWCString& record);

    // Whether the text equals one of pResourceTypeTable's words, ignoring case.
    static bool isResourceTypeWord(const RWCString& text);

  protected:
    // Adds the mask for the principal: OR-ed into an element of the same id and kind, or a
    // new element when what applies to the type is not empty. A name the value's text form
    // cannot hold is skipped.
    static void addPrincipal(CMZVAuthorizationAttribute& value, const RWCString& name,
                             CMZVAuthorizationAttributeElement::_AuthIdType kind,
                             std::uint32_t mask, const CMResourceType& type);
};
