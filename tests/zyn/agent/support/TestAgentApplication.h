// TestAgentApplication: an application for tests of the agent framework and its tables,
// standing in for the agent's own. It answers with the agent's identity (table names,
// "07.01.00", "PX", "AFF_ZV_AGENT", the row limit from TPX_ZV_MAXROWS) and its factories
// make scriptable requests:
//   - discovery: the scripted system names;
//   - properties: one attribute set (the scripted text) for kind 1, none for other kinds;
//   - system command: the scripted return and reason codes;
//   - element requests: complete inside process (444 when their set has no target system,
//     else with the scripted codes and results), or stay outstanding until the test calls
//     complete() from a thread of its own.
// As the agent does, removing a connected system first ends the outstanding elements of
// the pending sets aimed at it with return code 706 and clears those sets' target.
// Every call that a request or element made is recorded for the test to read.
//
// Construct it on the test's main thread (it is the process's configuration environment;
// one at a time). The scripting and recording calls are thread-safe. Outstanding elements
// are referenced by the application until they are completed or the application ends;
// complete an element only while its set still exists.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CMAgentApplication.h"
#include "CMAgentCommandRequest.h"
#include "CMAgentDiscoveryRequest.h"
#include "CMAgentPropertiesRequest.h"
#include "CMAgentResourceRequest.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAttributeSet.h"
#include "CMDirectConnectedCfgSys.h"
#include "CMIndirectConnectedCfgSys.h"

class TestAgentApplication : public CMAgentApplication {
  public:
    // One result an element hands to its set: name, type and attribute text.
    struct Result {
        std::string name;
        int type = 0;
        std::string attributes;  // text form, parsed in mode 1
    };
    // How new elements behave.
    struct ElementScript {
        bool completeInProcess = true;
        int returnCode = 0;
        int reasonCode = 0;
        std::vector<Result> results;
    };
    // What an element factory was given.
    struct ElementRecord {
        CMAgentResourceRequest::_ResourceRequestType kind;
        int setKey = 0;
        int correlatorId = 0;
        std::string resourceName;
        int resourceType = 0;
        std::string userId;
        std::string qualifier;
        std::string attributes;  // the input attributes' text form
        int actionType = 0;
    };
    // What the command factory was given.
    struct CommandRecord {
        std::string systemName;
        std::string intermediateName;
        int commandType = 0;
        std::string attributes;
    };

    TestAgentApplication();
    ~TestAgentApplication() override;

    RWCString getHostName(const RWCString& hostName) const override;
    const char* getTableName(_Tables table) const override;
    const char* getVersion() const override { return "07.01.00"; }
    const char* getProductCode() const override { return "PX"; }
    const char* getProductAffinity() const override { return "AFF_ZV_AGENT"; }

    CMAgentPropertiesRequest* createPropertiesRequest(int kind) override;
    CMAgentDiscoveryRequest* createDiscoveryRequest() override;
    CMAgentCommandRequest* createSystemCommandRequest(const RWCString& systemName,
                                                      const RWCString& intermediateName,
                                                      int commandType,
                                                      const CMAttributeSet& attributes) override;
    CMAgentResourceRequest* createGetResourceRequest(CMAgentGetResourceRequestSet* set,
                                                     const RWCString& resourceName,
                                                     const CMResourceType& resourceType,
                                                     int correlatorId, const RWCString& userId,
                                                     const char* qualifier) override;
    CMAgentResourceRequest* createUpdateResourceRequest(
        CMAgentUpdateResourceRequestSet* set, const RWCString& resourceName,
        const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
        const CMAttributeSet& attributes, CMAgentResourceRequest::_ResourceRequestType kind,
        const char* qualifier) override;
    CMAgentResourceRequest* createResourceActionRequest(
        CMAgentResourceActionRequestSet* set, const RWCString& resourceName,
        const CMResourceType& resourceType, int correlatorId, const RWCString& userId,
        const CMAttributeSet& attributes, int actionType, const char* qualifier) override;

    using CMAgentApplication::noLongerConnected;
    CMConnectedCfgSys* noLongerConnected(CMConnectedCfgSys& system) override;

    // Scripting.
    void setHostName(const std::string& name);  // what getHostName answers ("" = as given)
    void setDiscoveryNames(const std::vector<std::string>& names);
    void setPropertiesText(const std::string& attributeText);
    void setCommandResult(int returnCode, int reasonCode);
    void setElementScript(const ElementScript& script);
    void setMaxRows(int rows) { setMaxRowsToReturn(rows); }

    // Registers a directly connected system (the registry owns it); null when the name is
    // registered already.
    CMDirectConnectedCfgSys* connect(const std::string& name, int version = 0);
    // Registers a system reached through the registered direct system `through`; null when
    // `through` is not a registered direct system or the name is registered already.
    CMIndirectConnectedCfgSys* connectThrough(const std::string& name, const std::string& through,
                                              int version = 0);

    // Outstanding elements: (set key, correlator id), in the order they were started.
    std::vector<std::pair<int, int>> outstanding() const;
    // Blocks until at least count elements are outstanding (true) or 30 s passed (false).
    bool waitForOutstanding(std::size_t count) const;
    // Completes the first outstanding element with the correlator id (of the set with that
    // key): adds the results, sets the codes and completes it. False when none matches.
    bool complete(int correlatorId, int returnCode, int reasonCode,
                  const std::vector<Result>& results = {});
    bool complete(int setKey, int correlatorId, int returnCode, int reasonCode,
                  const std::vector<Result>& results = {});

    // Records.
    std::vector<ElementRecord> elements() const;
    std::vector<CommandRecord> commands() const;
    std::vector<int> propertiesKinds() const;
    int discoveryCount() const;

    // Used by the requests.
    void startElement(CMAgentResourceRequest& element);
    std::vector<std::string> discoveryNames() const;
    std::string propertiesText() const;
    std::pair<int, int> commandResult() const;
    static void addResults(CMAgentResourceRequest& element, const std::vector<Result>& results);

  private:
    struct Outstanding {
        CMAgentResourceRequest* element;
        int setKey;
        int correlatorId;
    };
    // Completes the first outstanding element that the predicate accepts.
    bool completeFirst(const std::function<bool(const Outstanding&)>& matches, int returnCode,
                       int reasonCode, const std::vector<Result>& results);
    void record(const ElementRecord& record);
    ElementRecord describe(CMAgentResourceRequest::_ResourceRequestType kind,
                           CMAgentResourceRequestSet* set, const RWCString& resourceName,
                           const CMResourceType& resourceType, int correlatorId,
                           const RWCString& userId, const char* qualifier,
                           const CMAttributeSet* attributes, int actionType) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_hostName;
    std::vector<std::string> m_discoveryNames;
    std::string m_propertiesText;
    int m_commandReturnCode = 0;
    int m_commandReasonCode = 0;
    ElementScript m_script;
    std::vector<Outstanding> m_outstanding;
    std::vector<ElementRecord> m_elements;
    std::vector<CommandRecord> m_commands;
    std::vector<int> m_propertiesKinds;
    int m_discoveries = 0;
};
