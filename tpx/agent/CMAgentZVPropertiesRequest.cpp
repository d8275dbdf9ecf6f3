/*
 * Gathers host facts as keyed attributes in one set, hands the set to the base class and only then
 * marks the request complete.
 */
#include "CMAgentZVPropertiesRequest.h"

#include "CMAgentApplication.h"
#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMHost.h"
#include "CMTime.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCAPRP");

namespace {
// Takes text values only; process() builds the time and the integer system code itself.
void add(CMAttributeSet& set, int key, const char* value) {
    auto* attribute = new CMAttribute(key, 0);
    attribute->setValue(value);
    set.insert(attribute);
}
}  // namespace

CMAgentZVPropertiesRequest::CMAgentZVPropertiesRequest(int kind, CMAgentApplication* app)
    : CMAgentPropertiesRequest(3, app), m_kind(kind) {}

CMAgentZVPropertiesRequest::~CMAgentZVPropertiesRequest() = default;

void CMAgentZVPropertiesRequest::process() {
    ZYN_TRACE_FN("CMAgentZVPropertiesRequest::process");
    if (m_kind == 1) {
        auto* set = new CMAttributeSet();
        CMAgentApplication* app = getApplication();
        // Without an application the version attribute is still present, with an empty text.
        add(*set, kVersionKey, app != nullptr ? app->getVersion() : "");

        auto* time = new CMAttribute(kTimeKey, 0);
        CMTime().getAttr(*time);
        set->insert(time);

        auto* system = new CMAttribute(kSystemKey, 0);
        system->setValue(kOperatingSystem);
        set->insert(system);

        // Zero-filled, so the test below finds an empty name if the call writes nothing.
        char node[65] = {};
        getAltSystemName(node, sizeof node);
        if (node[0] != '\0') add(*set, kNodeKey, node);

        RWCString name;
        RWCString addr;
        CMHost::describe(name, addr);
        add(*set, kHostNameKey, name.data());
        add(*set, kHostAddrKey, addr.data());
        returnAttributeSet(*set);
    }
    // Outside the branch, so a kind other than 1 also completes, with no set returned.
    setRequestComplete();
}
