// CMAgentAuthorityUpdate: applies the wanted authorities of a resource (the AUTH attribute of
// an update request) to a directly connected queue manager: reads what the resource has now,
// then runs setzvaut once for each principal whose authorities change.
//
// Safe forms: grants (principals whose mask changes or who are new) run before revokes
// (principals no longer wanted); the administration group zvm always keeps every authority
// that applies, whatever the request asks; every setzvaut run writes a message-log line with
// the requesting user id, the principal and the change; a failure part-way writes one naming
// the principals changed before it. Types to which no authority applies run nothing.
//
// Stateless; called on the queue manager's worker thread while it processes the update's
// reply. Everything it makes lives for one call.
#pragma once

#include <cstdint>

#include "CMAgentAuthorityAccess.h"
#include "CMAttribute.h"
#include "CMResourceType.h"
#include "CMZVAuthorizationAttributeElement.h"
#include "RWSlistCollectables.h"

class CMAgentAuthorityUpdate {
  public:
    // Return codes: 0 success, the codes of reading (CMAgentAuthorityAccess), or these.
    enum : int {
        kNotDirectQmgr = 726,
        kSetFailed = 740,
        kPrincipalsNotSupported = 754,
    };

    // One authority: its bit, the setzvaut keyword and the type numbers it applies to
    // (ending with -1).
    struct AuthorityTableEntry {
        std::uint32_t bit;
        const char* keyword;
        int types[25];
    };
    static constexpr int NumAuthTableEntries = 18;
    static const AuthorityTableEntry AuthorityTable[NumAuthTableEntries];

    // A message id that setzvaut prints and the code it stands for.
    struct MessageTableEntry {
        const char* messageId;
        int code;
    };
    static constexpr int MessageTableSize = 7;
    static const MessageTableEntry MessageTable[MessageTableSize];

    // Makes the resource's authorities those of attribute. qmgr null (the request's system
    // is no directly connected queue manager) gives kNotDirectQmgr; userId is the requesting
    // user, for the message log.
    static int processAuthorizationAttribute(const CMAttribute& attribute,
                                             CMAgentAuthorityAccess* qmgr, const char* resourceName,
                                             const CMResourceType& type,
                                             CMAgentZVApplication* application, const char* userId);
    // Sets one principal's authorities on the resource to exactly the element's mask: every
    // authority that applies to the type, "+" when held, "-" when not.
    static int setAuthFromElement(const char* qmgrName, const char* resourceName,
                                  const CMResourceType& type,
                                  const CMZVAuthorizationAttributeElement& element,
                                  const char* userId);
    // The code of the first output line holding one of MessageTable's ids (ignoring case),
    // else code.
    static int analyzeSetzvautMessages(int code, const RWSlistCollectables& lines);
    // The " +kw -kw ..." list that sets the element's authorities on the type; empty when no
    // authority applies to it.
    static RWCString authorityList(const CMResourceType& type,
                                   const CMZVAuthorizationAttributeElement& element);
    static int processPrincipleAttribute(const CMAttribute& attribute,
                                         CMAgentAuthorityAccess* qmgr);
    static int updatePrinciples(const char* first, const char* second, const char* third,
                                int value);
};
