// Fixtures of the end-to-end tests of gets, updates and actions: the running agent with QM1
// connected, and the faults on it (a get left waiting on QM1, its completion, QM1 answering
// again). One test thread.
#pragma once

#include <string>
#include <vector>

#include "AgentHostTest.h"

namespace tpxtest {

class ResourceRequests : public tpxtest::AgentHostTest {
  protected:
    void SetUp() override {
        AgentHostTest::SetUp();
        startTpxrca();
        ASSERT_EQ(num(systemCommand(2, "QM1"), "rc"), 0) << agentTrace();
    }
    // The local queues matching the generic name, as fetched data rows.
    std::vector<Row> getQueues(const std::string& name) {
        return submitAndFetch("TPXGRCAC", ++luwid_, "QM1",
                              {"ATTRBLOB=<80;0;3;" + name + ";5;11;>"});
    }
    std::vector<Row> update(int kind, const std::string& queue, const std::string& attributes) {
        return submitAndFetch("TPXURCAC", ++luwid_, "QM1",
                              {"RESNAME=" + queue, "RESTYPE:i=5",
                               "UPDTYPE:i=" + std::to_string(kind), "ATTRBLOB=" + attributes});
    }
    std::vector<Row> channel(int action) {
        return submitAndFetch(
            "TPXACT", ++luwid_, "QM1",
            {"RESNAME=QM1.TO.RQM", "RESTYPE:i=9", "ACTTYPE:i=" + std::to_string(action)});
    }
    int luwid_ = 0;
};

// Faults: in each the agent stays up, ends what it had accepted, and serves good requests
// afterwards.
class Faults : public ResourceRequests {
  protected:
    // A get of QM1's queues submitted while its replies are dropped, still waiting.
    void submitWaitingGet(int luwid) {
        ASSERT_EQ(product({"zvsimctl", "QM1", "replies", "drop", "on"}).status, 0);
        Row accepted = row({"query", "TPXGRCAC", "REQTYPE:i=1", "LUWID:i=" + std::to_string(luwid),
                            "MGSYS=QM1", "ATTRBLOB=<80;0;3;APP.*;5;11;>"});
        ASSERT_EQ(num(accepted, "rc"), 0);
        Row waiting = row(
            {"query", "TPXGRCAC", "REQTYPE:i=3", "LUWID:i=" + std::to_string(luwid), "MGSYS=QM1"});
        ASSERT_EQ(num(waiting, "rc"), 222);
    }
    // The rows that complete the get, without the answers of "more to come".
    std::vector<Row> completion(int luwid) {
        std::vector<Row> ended =
            rows({"--wait", "50", "--max", "2000", "fetch", "TPXGRCAC", "REQTYPE:i=3",
                  "LUWID:i=" + std::to_string(luwid), "MGSYS=QM1"});
        std::erase_if(ended, [](const Row& r) { return num(r, "rc") == 222; });
        return ended;
    }
    // QM1 answers a get of its queues again.
    void expectQM1Answers() {
        ASSERT_EQ(product({"zvsimctl", "QM1", "replies", "drop", "off"}).status, 0);
        std::vector<Row> found = getQueues("APP.*");
        EXPECT_EQ(found.size(), 2u) << describe(found);
    }
};

}  // namespace tpxtest
