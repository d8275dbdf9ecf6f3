// Reply matching while sets come and go: a worker matches replies and runs the handlers of
// the elements it gets while another thread fetches (removes and deletes) completed sets and
// submits new ones. Every handler runs on a live element (run under the sanitizers).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CMAgentResourceRequestSet.h"
#include "CMAgentZVApplication.h"
#include "CMAgentZVResourceRequest.h"
#include "CMDirectConnectedCfgSys.h"
#include "ScopedEnv.h"
#include "TestChild.h"
#include "ZVMessage.h"

namespace {

std::vector<unsigned char> idOf(int n) {
    std::vector<unsigned char> id(CMAgentZVResourceRequest::kMessageIdLength, 0);
    id[0] = 1;
    id[1] = static_cast<unsigned char>(n);
    id[2] = static_cast<unsigned char>(n >> 8);
    return id;
}

TEST(ReplyMatching, SetsFetchedWhileRepliesAreMatched) {
    char dir[] = "/tmp/tpx-matching-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string audit = std::string(dir) + "/audit";
    ScopedEnv log("TPX_ZV_LOG_NAME", audit.c_str());
    CMAgentZVApplication app;
    auto* qm = new CMDirectConnectedCfgSys("QM1", 7);
    ASSERT_EQ(app.defineNewConnection(*qm), 1);

    constexpr int kSets = 400;
    std::atomic<int> submitted{0};
    std::atomic<bool> done{false};
    std::atomic<int> handled{0};

    std::thread worker([&] {
        while (!done.load()) {
            int upTo = submitted.load();
            for (int n = upTo > 4 ? upTo - 4 : 0; n < upTo; ++n) {
                ZVMessage reply(8);
                reply.SetCorrelId(idOf(n).data());
                CMAgentZVResourceRequest* element = app.processZVReplyNew(reply, *qm);
                if (element == nullptr) continue;
                element->processZVReply(nullptr, 2, 2009);  // completes it (once)
                element->processZVReply(&reply, 0, 0);
                CMAgentZVApplication::releaseZVReplyElement(element);
                handled.fetch_add(1);
            }
        }
    });

    for (int n = 0; n < kSets; ++n) {
        CMAgentGetResourceRequestSet* set = app.createGetResourceRequestSet("QM1", n);
        auto* element = new CMAgentZVResourceRequest("Q", CMResourceType(1, 1), n, "",
                                                     CMAgentResourceRequest::Get, set, &app,
                                                     CMAttributeSet(), nullptr);
        element->setMessageId(idOf(n).data());
        set->processResourceRequest(*element);
        app.definePendingRequest(*set);
        submitted.store(n + 1);
        // The fetch of an older set: removed and deleted, done or not.
        if (n >= 2) {
            CMAgentGetResourceRequestSet probe(n - 2, "QM1", &app);
            CMSerializedObject::dropReference(app.removePendingRequest(probe));
        }
    }
    // The last sets stay pending, so the worker matches at least those.
    EXPECT_TRUE(tpxtest::eventually([&] { return handled.load() > 0; }));
    done.store(true);
    worker.join();
    std::filesystem::remove_all(dir);
}

}  // namespace
