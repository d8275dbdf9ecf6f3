// Test support of the connected queue managers: simulated queue managers made with the
// built control programs in a temporary installation (every program run recorded), the
// proxy tpxczvu1 on PATH, the agent's application and message log, and elements that keep
// the replies their worker hands them. Used by one test thread at a time; the elements may
// be completed on any thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CMAgentResourceRequestSet.h"
#include "CMAgentZVApplication.h"
#include "CMAgentZVLog.h"
#include "CMAgentZVResourceRequest.h"
#include "CMDirectConnectedQmgr.h"
#include "CMZVTasks.h"
#include "PCFMessage.h"
#include "TasksFixture.h"
#include "TestChild.h"
#include "ZvSimControl.h"

namespace qmgrtest {

// An element that keeps the command and completion code of the first reply and completes.
class ReplyElement : public CMAgentZVResourceRequest {
  public:
    ReplyElement(CMAgentResourceRequestSet* set, CMAgentApplication* app, const RWCString& user)
        : CMAgentZVResourceRequest("QM", CMResourceType(1, 1), 1, user, CMAgentResourceRequest::Get,
                                   set, app, CMAttributeSet(), nullptr) {}
    void processZVReply(ZVMessage* reply, int error, int reason) override {
        if (error == 0 && reply != nullptr) {
            if (auto* pcf = dynamic_cast<PCFMessage*>(reply)) {
                command.store(static_cast<int>(pcf->Command()));
                compCode.store(static_cast<int>(pcf->CompCode()));
            }
            replies.fetch_add(1);
            setRequestComplete();
            return;
        }
        CMAgentZVResourceRequest::processZVReply(reply, error, reason);
    }
    std::atomic<int> replies{0};
    std::atomic<int> command{-1};
    std::atomic<int> compCode{-1};
};

// An inquiry of the queue manager's name, as a PCF command.
inline PCFMessage* inquiry() {
    auto* message = new PCFMessage();
    message->SetCommand(2);
    const long attributes[] = {2015};
    message->NewParameterList(1001, 1, attributes);
    return message;
}

class QmgrTest : public taskstest::TasksTest {
  protected:
    void SetUp() override {
        if (!zvtest::haveDaemon()) GTEST_SKIP() << "zvsimd is not built";
        TasksTest::SetUp();
        ::setenv("PATH", (std::string(TPXBIN_DIR) + ":" + std::getenv("PATH")).c_str(), 1);
        ::setenv("ZEV_INSTALL_DIR",
                 (std::string(std::getenv("TPX_BUILD_DIR")) + "/zvinstall").c_str(), 1);
        ::setenv("TPX_ZV_LOG_NAME", (root_ + "/audit").c_str(), 1);
        Logger = &log_;
    }
    void TearDown() override {
        app_.reset();
        Logger = nullptr;
        ::unsetenv("TPX_ZV_LOG_NAME");
        ::unsetenv("TPX_RQMODEL");
        stopDaemons();
        TasksTest::TearDown();
    }

    // A running queue manager made by crtzvm with these zvs.ini presets.
    void makeQmgr(const std::string& name, int commandLevel, bool manualCommandServer = false) {
        std::ofstream(root_ + "/zvs.ini")
            << "QueueManagerDefaults:\n   CommandLevel=" << commandLevel << "\n"
            << (manualCommandServer ? "   CommandServer=manual\n" : "");
        CMZVTasks tasks;
        ASSERT_EQ(tasks.crtzvm(name.c_str(), 0, nullptr, nullptr, CMZVTasks::ZVLOG_CIRCULAR,
                               nullptr, nullptr, nullptr, nullptr),
                  0);
        ASSERT_EQ(tasks.strzvm(name.c_str()), 0);
        std::ofstream(root_ + "/tool.log", std::ios::trunc);
    }
    CMAgentZVApplication& app() {
        if (!app_) app_ = std::make_unique<CMAgentZVApplication>();
        return *app_;
    }
    std::string ctl(const std::string& qm, const std::vector<std::string>& words) {
        std::string reply;
        zvsim::control(qm, words, reply);
        return reply;
    }
    // Connects as the system command's connect does; null when the connect failed (the
    // status and reason are kept).
    CMDirectConnectedQmgr* connect(const std::string& name, int startCommandServer = 0,
                                   const CMAttributeSet& attributes = CMAttributeSet()) {
        app();  // the agent's application exists before any queue manager
        auto* qm = new CMDirectConnectedQmgr(name.c_str(), 0, attributes, startCommandServer);
        qm->initialize();
        qm->waitForInitializationToFinish();
        status = qm->getReturnCode();
        reason = qm->getReasonCode();
        if (status != 0) {
            delete qm;
            return nullptr;
        }
        qm->saveConnectAttributes(attributes);
        return qm;
    }
    // A registered connection of the application.
    CMDirectConnectedQmgr* connectAndRegister(const std::string& name) {
        CMDirectConnectedQmgr* qm = connect(name);
        if (qm != nullptr) {
            EXPECT_EQ(app().defineNewConnection(*qm), 1);
        }
        return qm;
    }
    // A pending get set of `key` for the system with one element of the user.
    ReplyElement* pendingElement(const std::string& system, int key, const RWCString& user = "") {
        CMAgentGetResourceRequestSet* set = app().createGetResourceRequestSet(system.c_str(), key);
        auto* element = new ReplyElement(set, &app(), user);
        set->processResourceRequest(*element);
        app().definePendingRequest(*set);
        return element;
    }
    static bool done(const CMAgentRequest* r) {
        return tpxtest::eventually([&] { return r->isDone() != 0; });
    }
    // The program names of the recorded runs.
    std::vector<std::string> programs() const {
        std::vector<std::string> out;
        for (const auto& words : runs()) out.push_back(words[0]);
        return out;
    }

    int status = -1;
    int reason = -1;
    CMAgentZVLog log_;
    std::unique_ptr<CMAgentZVApplication> app_;
};

}  // namespace qmgrtest
