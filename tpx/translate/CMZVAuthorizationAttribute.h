// CMZVAuthorizationAttribute: the authorities of one resource, the value of the AUTH
// attribute (application key 2813, type 1): a sorted vector of elements (by id, then user
// before group), printed as the elements' texts joined by ";".
//
// Masks parsed from text are limited to what applies to the value's resource type, so a
// wanted value never asks for an authority the type does not have. The resource type is the
// full value (4096 x 1 + type); a bare type number is refused with std::invalid_argument.
//
// The value owns its elements (its destructor and every assignment destroy them). Plain
// data, one thread at a time.
#pragma once

#include "CMAttribute.h"
#include "CMMemoryManager.h"
#include "CMResourceType.h"
#include "CMZVAuthorizationAttributeElement.h"
#include "RWCString.h"
#include "RWSortedVector.h"

class CMZVAuthorizationAttribute : public RWSortedVector, public CMMemoryManager {
  public:
    static constexpr short kAuthKey = 2813;
    static constexpr short kAuthType = 1;

    CMZVAuthorizationAttribute(int resourceType, _CMPlatformType platform, const char* context);
    CMZVAuthorizationAttribute(const CMAttribute& attribute, int resourceType,
                               _CMPlatformType platform, const char* context);
    CMZVAuthorizationAttribute(const RWCString& text, int resourceType, _CMPlatformType platform,
                               const char* context);
    CMZVAuthorizationAttribute(const CMZVAuthorizationAttribute& other);
    // Takes copies of the other's elements, its platform and its context; the resource type
    // stays.
    CMZVAuthorizationAttribute& operator=(const CMZVAuthorizationAttribute& other);
    // From the AUTH attribute's first value; any other attribute leaves the value unchanged.
    CMZVAuthorizationAttribute& operator=(const CMAttribute& attribute);
    // Replaces every element with those parsed from "id,kind,mask;id,kind,mask...".
    CMZVAuthorizationAttribute& operator=(const RWCString& text);
    ~CMZVAuthorizationAttribute() override;

    void asString(RWCString& out) const;
    // Equal when the elements with a mask other than 0 are pairwise equal.
    int operator==(const CMZVAuthorizationAttribute& other) const;

    // Sorts the "id,kind,mask" triples of a text; mode 3 drops unresolved accounts. 1.
    static int sortAuthorizationAttributes(RWCString& text, int mode);
    // On the folding platforms, takes the id spelling of the other value's matching elements.
    void resolveIDs(const CMZVAuthorizationAttribute& other);

    CMResourceType getResourceType() const { return m_resourceType; }
    _CMPlatformType getPlatform() const { return m_platform; }
    CMZVAuthorizationAttributeElement* element(std::size_t i) const;

  private:
    void destroyElements();
    void parse(const RWCString& text);
    void copyElementsOf(const CMZVAuthorizationAttribute& other);

    CMResourceType m_resourceType;
    _CMPlatformType m_platform;
    RWCString m_context;
};
