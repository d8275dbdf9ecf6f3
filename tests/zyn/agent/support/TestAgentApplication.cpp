/*
 * Acts as a scripted agent: it answers requests from values a test has stored and records what it
 * was asked for. The factories log each call and return requests whose process methods read the
 * stored values. Resource elements pass through startElement, which completes them at once or
 * parks them in m_outstanding until complete or noLongerConnected ends them. One mutex guards
 * scripts, records and the outstanding list, and it is released before an element is completed. A
 * parked element carries a reference, which whoever takes it off the list must drop.
 */
#include "TestAgentApplication.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "CMAgentResourceResult.h"
#include "CMCollectableString.h"
#include "WUN1.h"

namespace {

// The buffer is sized by getCharAttributeSize and then cut at the first null character, so the
// terminator and unused space do not become part of the string.
std::string textOf(const CMAttributeSet& set) {
    int size = set.getCharAttributeSize();
    std::string text(static_cast<std::size_t>(size), '\0');
    set.getCharAttribute(text.data(), size);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

class TestDiscoveryRequest : public CMAgentDiscoveryRequest {
  public:
    explicit TestDiscoveryRequest(TestAgentApplication* app)
        : CMAgentDiscoveryRequest(app), m_app(app) {}
    void process() override {
        for (const std::string& name : m_app->discoveryNames()) {
            getConfiguredSystemNames().insert(new CMCollectableString(name.c_str()));
        }
        // The names are in the list before completion, since a waiting caller may read them as
        // soon as it is released.
        setRequestComplete();
    }

  private:
    TestAgentApplication* m_app;
};

class TestPropertiesRequest : public CMAgentPropertiesRequest {
  public:
    TestPropertiesRequest(int kind, TestAgentApplication* app)
        : CMAgentPropertiesRequest(kind, app), m_app(app) {}
    void process() override {
        // Other kinds complete without an attribute set.
        if (getKind() == 1) {
            returnAttributeSet(*new CMAttributeSet(m_app->propertiesText().c_str(), 1));
        }
        setRequestComplete();
    }

  private:
    TestAgentApplication* m_app;
};

class TestCommandRequest : public CMAgentCommandRequest {
  public:
    TestCommandRequest(int type, const RWCString& system, const RWCString& through,
                       const CMAttributeSet& attributes, TestAgentApplication* app)
        : CMAgentCommandRequest(type, system, through, attributes, app), m_app(app) {}
    void process() override {
        // One locked read delivers both codes, so a pair that setCommandResult is changing is
        // never seen half updated.
        auto [rc, reason] = m_app->commandResult();
        setReturnCode(rc);
        setReasonCode(reason);
        setRequestComplete();
    }

  private:
    TestAgentApplication* m_app;
};

// An element that leaves its outcome to the application, which makes the script and the
// outstanding list apply to it. The action type is kept here because the base constructor has no
// parameter for it.
class TestResourceRequest : public CMAgentResourceRequest {
  public:
    TestResourceRequest(const RWCString& name, const CMResourceType& type, int correlatorId,
                        const RWCString& userId, _ResourceRequestType kind,
                        CMAgentResourceRequestSet* set, TestAgentApplication* app,
                        const CMAttributeSet& attributes, const char* qualifier, int actionType)
        : CMAgentResourceRequest(name, type, correlatorId, userId, kind, set, app, attributes,
                                 qualifier),
          m_app(app),
          m_actionType(actionType) {}
    void process() override { m_app->startElement(*this); }
    int getActionType() const { return m_actionType; }

  private:
    TestAgentApplication* m_app;
    int m_actionType;
};

}  // namespace

TestAgentApplication::TestAgentApplication() {
    const char* text = WUN1_GetEnv("TPX_ZV_MAXROWS", "50");
    // Text that is not a number gives 0 from strtol and is raised to the lower bound 2, while
    // 250000 is cut to 100000. The null check is there because strtol needs a valid string.
    long rows = std::strtol(text != nullptr ? text : "50", nullptr, 10);
    setMaxRowsToReturn(static_cast<int>(std::clamp(rows, 2L, 100000L)));
}

// Elements still parked hold the reference taken in startElement, which is given back here. The
// list is swapped out first, so no element is destroyed while the mutex is held.
TestAgentApplication::~TestAgentApplication() {
    std::vector<Outstanding> left;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        left.swap(m_outstanding);
    }
    for (const Outstanding& o : left) CMSerializedObject::dropReference(o.element);
}

// A name stored with setHostName wins over the one passed in, and either is cut to 24 characters.
RWCString TestAgentApplication::getHostName(const RWCString& hostName) const {
    std::lock_guard<std::mutex> hold(m_mutex);
    std::string name = m_hostName.empty() ? std::string(hostName.data()) : m_hostName;
    return RWCString(name.substr(0, 24).c_str());
}

const char* TestAgentApplication::getTableName(_Tables table) const {
    switch (table) {
        case GetResource:
            return "TPXGRCAC";
        case UpdateResource:
            return "TPXURCAC";
        case SystemCommand:
            return "TPXSRCA";
        case Connection:
            return "TPXCONN";
        case Properties:
            return "TPXPRCA";
        case ResourceAction:
            return "TPXACT";
        case UpdateEnvironment:
            return "ZYNUENV";
    }
    // Reached only for a value that matches none of the enumerators above.
    return nullptr;
}

CMAgentPropertiesRequest* TestAgentApplication::createPropertiesRequest(int kind) {
    {
        // The lock covers just the record and ends with the block, before the request is built.
        std::lock_guard<std::mutex> hold(m_mutex);
        m_propertiesKinds.push_back(kind);
    }
    return new TestPropertiesRequest(kind, this);
}

CMAgentDiscoveryRequest* TestAgentApplication::createDiscoveryRequest() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        ++m_discoveries;
    }
    return new TestDiscoveryRequest(this);
}

CMAgentCommandRequest* TestAgentApplication::createSystemCommandRequest(
    const RWCString& systemName, const RWCString& intermediateName, int commandType,
    const CMAttributeSet& attributes) {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Strings and attributes are stored as copies, so the record stays readable after the
        // caller's objects are gone.
        m_commands.push_back(
            {systemName.data(), intermediateName.data(), commandType, textOf(attributes)});
    }
    return new TestCommandRequest(commandType, systemName, intermediateName, attributes, this);
}

// Flattens the arguments into plain values, so a record does not depend on the lifetime of set or
// element. A null set is recorded as key 0, and a null qualifier or null attributes as an empty
// string, so a test cannot tell these from a real 0 or empty text.
TestAgentApplication::ElementRecord TestAgentApplication::describe(
    CMAgentResourceRequest::_ResourceRequestType kind, CMAgentResourceRequestSet* set,
    const RWCString& resourceName, const CMResourceType& resourceType, int correlatorId,
    const RWCString& userId, const char* qualifier, const CMAttributeSet* attributes,
    int actionType) const {
    ElementRecord r;
    r.kind = kind;
    r.setKey = set != nullptr ? set->getKey() : 0;
    r.correlatorId = correlatorId;
    r.resourceName = resourceName.data();
    r.resourceType = resourceType.getType();
    r.userId = userId.data();
    r.qualifier = qualifier != nullptr ? qualifier : "";
    r.attributes = attributes != nullptr ? textOf(*attributes) : "";
    r.actionType = actionType;
    return r;
}

// The record is prepared by describe before the call, so the mutex is held for the insertion
// alone.
void TestAgentApplication::record(const ElementRecord& r) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_elements.push_back(r);
}

CMAgentResourceRequest* TestAgentApplication::createGetResourceRequest(
    CMAgentGetResourceRequestSet* set, const RWCString& resourceName,
    const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
    const char* qualifier) {
    record(describe(CMAgentResourceRequest::Get, set, resourceName, resourceType, correlatorId,
                    userId, qualifier, nullptr, 0));
    // A get carries no attributes, but the element's constructor takes a reference, so it is given
    // an empty set.
    CMAttributeSet none;
    return new TestResourceRequest(resourceName, resourceType, correlatorId, userId,
                                   CMAgentResourceRequest::Get, set, this, none, qualifier, 0);
}

// The kind comes from the caller, unlike in the get and action factories, which fix it.
CMAgentResourceRequest* TestAgentApplication::createUpdateResourceRequest(
    CMAgentUpdateResourceRequestSet* set, const RWCString& resourceName,
    const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
    const CMAttributeSet& attributes, CMAgentResourceRequest::_ResourceRequestType kind,
    const char* qualifier) {
    record(describe(kind, set, resourceName, resourceType, correlatorId, userId, qualifier,
                    &attributes, 0));
    return new TestResourceRequest(resourceName, resourceType, correlatorId, userId, kind, set,
                                   this, attributes, qualifier, 0);
}

// The action type goes to the record as well as to the element, so tests can check it without
// reaching the element's class, which is local to this source.
CMAgentResourceRequest* TestAgentApplication::createResourceActionRequest(
    CMAgentResourceActionRequestSet* set, const RWCString& resourceName,
    const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
    const CMAttributeSet& attributes, int actionType, const char* qualifier) {
    record(describe(CMAgentResourceRequest::ResourceAction, set, resourceName, resourceType,
                    correlatorId, userId, qualifier, &attributes, actionType));
    return new TestResourceRequest(resourceName, resourceType, correlatorId, userId,
                                   CMAgentResourceRequest::ResourceAction, set, this, attributes,
                                   qualifier, actionType);
}

void TestAgentApplication::setHostName(const std::string& name) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_hostName = name;
}

void TestAgentApplication::setDiscoveryNames(const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_discoveryNames = names;
}

void TestAgentApplication::setPropertiesText(const std::string& attributeText) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_propertiesText = attributeText;
}

void TestAgentApplication::setCommandResult(int returnCode, int reasonCode) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_commandReturnCode = returnCode;
    m_commandReasonCode = reasonCode;
}

// Affects elements started from now on. startElement works on its own copy, and elements already
// parked get their codes and results from complete instead.
void TestAgentApplication::setElementScript(const ElementScript& script) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_script = script;
}

// Returns a copy, because a reference would be used after the lock has ended. A discovery request
// can then loop over the names while setDiscoveryNames replaces them.
std::vector<std::string> TestAgentApplication::discoveryNames() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_discoveryNames;
}

std::string TestAgentApplication::propertiesText() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_propertiesText;
}

std::pair<int, int> TestAgentApplication::commandResult() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return {m_commandReturnCode, m_commandReasonCode};
}

CMDirectConnectedCfgSys* TestAgentApplication::connect(const std::string& name, int version) {
    auto* system = new CMDirectConnectedCfgSys(name.c_str(), version);
    // An answer of 0 means the application did not take the system, so it still belongs to this
    // method and is deleted. In the other case the caller gets a pointer to an object the
    // application keeps.
    if (defineNewConnection(*system) == 0) {
        delete system;
        return nullptr;
    }
    return system;
}

// Answers null if through names no registered system, if that system is not a direct one, or if
// the new connection is not accepted.
CMIndirectConnectedCfgSys* TestAgentApplication::connectThrough(const std::string& name,
                                                                const std::string& through,
                                                                int version) {
    CMConnectedCfgSys* via = findConnectionHeld(through.c_str());
    // The cast gives null for a missing system as well as for one of another kind, so a single
    // test below covers both.
    auto* direct = dynamic_cast<CMDirectConnectedCfgSys*>(via);
    CMIndirectConnectedCfgSys* system = nullptr;
    if (direct != nullptr) {
        system = new CMIndirectConnectedCfgSys(name.c_str(), version, direct);
        if (defineNewConnection(*system) == 0) {
            delete system;
            system = nullptr;
        }
    }
    // The reference from findConnectionHeld keeps direct alive while the new system attaches to
    // it, so it is dropped last.
    CMSerializedObject::dropReference(via);
    return system;
}

// Has to run before setRequestComplete, as it does in startElement and completeFirst, because the
// results may be read once the element is done.
void TestAgentApplication::addResults(CMAgentResourceRequest& element,
                                      const std::vector<Result>& results) {
    for (const Result& r : results) {
        CMAttributeSet attributes(r.attributes.c_str(), 1);
        element.newResult(*new CMAgentResourceResult(r.name.c_str(), r.type, attributes));
    }
}

void TestAgentApplication::startElement(CMAgentResourceRequest& element) {
    CMAgentResourceRequestSet* set = element.getRequestSet();
    // An element created without a set is treated like one whose set has no target system.
    if (set == nullptr || set->getCfgSys() == nullptr) {
        element.setReturnCode(444);
        element.setRequestComplete();
        return;
    }
    ElementScript script;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The script is copied so that results can be added and the element completed after the
        // mutex is released.
        script = m_script;
        if (!script.completeInProcess) {
            // The reference is taken before the entry can be seen: once the lock ends, another
            // thread may complete the element and drop it.
            element.addReference();
            // Set key and correlator id are stored in the entry, so finding an element later needs
            // no access to the element itself.
            m_outstanding.push_back({&element, set->getKey(), element.correlatorId()});
            m_changed.notify_all();
            return;
        }
    }
    addResults(element, script.results);
    // Results and codes come before completion, which is the signal that lets other threads read
    // them.
    element.setReturnCode(script.returnCode);
    element.setReasonCode(script.reasonCode);
    element.setRequestComplete();
}

// Gives a snapshot of set key and correlator id pairs in the order the elements were parked.
std::vector<std::pair<int, int>> TestAgentApplication::outstanding() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    std::vector<std::pair<int, int>> keys;
    for (const Outstanding& o : m_outstanding) keys.emplace_back(o.setKey, o.correlatorId);
    return keys;
}

// Answers false after 30 seconds, so an element that never arrives fails the test instead of
// hanging it. The predicate asks for at least count entries and is checked again after each
// wake-up, which also covers spurious ones.
bool TestAgentApplication::waitForOutstanding(std::size_t count) const {
    std::unique_lock<std::mutex> hold(m_mutex);
    return m_changed.wait_for(hold, std::chrono::seconds(30),
                              [&] { return m_outstanding.size() >= count; });
}

// Takes the first matching entry off the list under the lock and completes it outside. Removal
// under the lock means two threads cannot get the same entry; a call that finds no match answers
// false and changes nothing.
bool TestAgentApplication::completeFirst(const std::function<bool(const Outstanding&)>& matches,
                                         int returnCode, int reasonCode,
                                         const std::vector<Result>& results) {
    CMAgentResourceRequest* element = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (auto it = m_outstanding.begin(); it != m_outstanding.end(); ++it) {
            // Runs with m_mutex held, so the predicate must not call methods of this class that
            // lock it again; a std::mutex is not recursive.
            if (matches(*it)) {
                element = it->element;
                // Erasing invalidates the iterator, which is why the pointer is saved first and
                // the loop is left right after.
                m_outstanding.erase(it);
                break;
            }
        }
    }
    if (element == nullptr) return false;
    addResults(*element, results);
    element->setReturnCode(returnCode);
    element->setReasonCode(reasonCode);
    element->setRequestComplete();
    // The reference of the list passed to this call with the entry. It is dropped last, since it
    // may be all that keeps the element alive during completion.
    CMSerializedObject::dropReference(element);
    return true;
}

// Looks at the correlator id alone. If two sets have parked elements with the same id, the one
// parked first is completed; the overload with a set key tells them apart.
bool TestAgentApplication::complete(int correlatorId, int returnCode, int reasonCode,
                                    const std::vector<Result>& results) {
    return completeFirst([&](const Outstanding& o) { return o.correlatorId == correlatorId; },
                         returnCode, reasonCode, results);
}

bool TestAgentApplication::complete(int setKey, int correlatorId, int returnCode, int reasonCode,
                                    const std::vector<Result>& results) {
    return completeFirst(
        [&](const Outstanding& o) { return o.setKey == setKey && o.correlatorId == correlatorId; },
        returnCode, reasonCode, results);
}

// The copy lets a test index the records while other threads still create elements.
std::vector<TestAgentApplication::ElementRecord> TestAgentApplication::elements() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_elements;
}

std::vector<TestAgentApplication::CommandRecord> TestAgentApplication::commands() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_commands;
}

std::vector<int> TestAgentApplication::propertiesKinds() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_propertiesKinds;
}

int TestAgentApplication::discoveryCount() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_discoveries;
}

// Ends the parked elements of every set aimed at this system with 706, clears the target of those
// sets, and then lets the base class remove the connection.
CMConnectedCfgSys* TestAgentApplication::noLongerConnected(CMConnectedCfgSys& system) {
    // Held across the walk and the removal, so both are one step for other users of this lock.
    // m_mutex is taken inside it, so code holding m_mutex must not ask for this lock, or two
    // threads could block each other.
    lock(ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_WAIT);
    // The callback captures nothing and receives its data through a void pointer, so application
    // and system are bundled here.
    struct Walk {
        TestAgentApplication* app;
        const CMConnectedCfgSys* system;
    } walk{this, &system};
    forEachRequest(
        [](CMSerializedObject* object, void* arg) {
            auto* w = static_cast<Walk*>(arg);
            auto* set = static_cast<CMAgentResourceRequestSet*>(object);
            CMConnectedCfgSys* target = set->getCfgSys();
            // Systems are compared by value, so the set's target need not be the same object as
            // the argument.
            if (target == nullptr || !(*target == *w->system)) return 0;
            // Entries are gathered and erased under the mutex and completed after it is released.
            // Erasing them first also keeps a concurrent complete call from finishing the same
            // element.
            std::vector<CMAgentResourceRequest*> ended;
            {
                std::lock_guard<std::mutex> hold(w->app->m_mutex);
                auto& list = w->app->m_outstanding;
                for (auto it = list.begin(); it != list.end();) {
                    if (it->element->getRequestSet() == set) {
                        ended.push_back(it->element);
                        // erase returns the following position, so the iterator is advanced by
                        // hand only when nothing was removed.
                        it = list.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            for (CMAgentResourceRequest* element : ended) {
                element->setReturnCode(706);
                element->setReasonCode(0);
                element->setRequestComplete();
                // Gives back the reference startElement took when it parked the element.
                CMSerializedObject::dropReference(element);
            }
            // Elements submitted to this set later find no target system, so startElement ends
            // them with 444 instead of parking them.
            set->clearConfigSys();
            return 0;
        },
        &walk);
    // The qualified name calls the base version; an unqualified call would enter this override
    // again. It comes after the walk, when the matching sets have let go of the system.
    CMConnectedCfgSys* removed = CMAgentApplication::noLongerConnected(system);
    release(ZYN_LOCK_EXCLUSIVE);
    return removed;
}
