// Faults and load on the running agent: a queue manager ended in each of its end modes while
// requests wait on it, malformed command-text reply series from a queue manager reached in
// text mode, and parallel clients on three queue managers. In each the agent stays up,
// answers good requests afterwards and loses nothing it acknowledged.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ResourceRequests.h"

namespace {

using tpxtest::Child;
using tpxtest::describe;
using tpxtest::eventually;
using tpxtest::Faults;
using tpxtest::has;
using tpxtest::lines;
using tpxtest::num;
using tpxtest::readFile;
using tpxtest::Row;
using tpxtest::text;

// QM1 ended in each mode while a get and an alter wait for their replies and RQM is reached
// through it: both end with 706, RQM is dropped with QM1, QM2 goes on, and once QM1 runs
// again a connect and a get work.
TEST_F(Faults, EndModesOfTheQueueManagerEndItsWaitingRequests) {
    ASSERT_EQ(num(systemCommand(2, "QM2"), "rc"), 0);
    const std::vector<std::string> modes[] = {
        {"controlled"}, {"wait", "120000"}, {"immediate"}, {"preemptive"}};
    int luwid = 300;
    std::vector<int> alters;
    for (const std::vector<std::string>& mode : modes) {
        SCOPED_TRACE(mode[0]);
        Row remote = systemCommand(2, "RQM", "", "QM1");
        ASSERT_EQ(num(remote, "rc"), 0) << describe({remote});
        int get = ++luwid;
        submitWaitingGet(get);
        int alter = ++luwid;
        alters.push_back(alter);
        Row accepted = row({"query", "TPXURCAC", "REQTYPE:i=1", "LUWID:i=" + std::to_string(alter),
                            "MGSYS=QM1", "RESNAME=APP.REPLY", "RESTYPE:i=5", "UPDTYPE:i=2",
                            "ATTRBLOB=<15;1;1;" + std::to_string(alter) + ";>"});
        ASSERT_EQ(num(accepted, "rc"), 0) << describe({accepted});
        pid_t daemon = static_cast<pid_t>(std::stoi(readFile(host_ + "/qmgrs/QM1/zvsimd.pid")));

        std::vector<std::string> end = {"zvsimctl", "QM1", "end"};
        end.insert(end.end(), mode.begin(), mode.end());
        OvtctlSocketTest::Run ended = product(end);
        ASSERT_EQ(ended.status, 0) << ended.out << ended.err;

        std::vector<Row> got = completion(get);
        ASSERT_EQ(got.size(), 2u) << describe(got);
        EXPECT_EQ(num(got[0], "rc"), 706) << describe(got);
        EXPECT_EQ(num(got[1], "rc"), 224);
        std::vector<Row> altered =
            rows({"--wait", "50", "--max", "2000", "fetch", "TPXURCAC", "REQTYPE:i=3",
                  "LUWID:i=" + std::to_string(alter), "MGSYS=QM1"});
        std::erase_if(altered, [](const Row& r) { return num(r, "rc") == 222; });
        ASSERT_EQ(altered.size(), 2u) << describe(altered);
        EXPECT_EQ(num(altered[0], "rc"), 706) << describe(altered);
        EXPECT_EQ(num(altered[1], "rc"), 224);
        ASSERT_TRUE(agent_->alive()) << agentTrace();
        EXPECT_EQ(num(row({"query", "TPXCONN", "MGSYS=QM1"}), "rc"), 4);
        // RQM, reached through QM1, goes with it.
        EXPECT_EQ(num(row({"query", "TPXCONN", "MGSYS=RQM", "THRUMGSYS=QM1"}), "rc"), 4);

        std::vector<Row> others =
            submitAndFetch("TPXGRCAC", ++luwid, "QM2", {"ATTRBLOB=<80;0;3;PAY.*;5;11;>"});
        EXPECT_EQ(others.size(), 2u) << describe(others);

        ASSERT_TRUE(eventually([&] { return ::kill(daemon, 0) != 0; })) << "QM1 still runs";
        ASSERT_EQ(product({"strzvm", "QM1"}).status, 0);
        Row again = systemCommand(2, "QM1");
        ASSERT_EQ(num(again, "rc"), 0) << describe({again});
        expectQM1Answers();
    }
    // The alters were acknowledged, so each has its audit record.
    std::string audit = readFile(audit_);
    for (int alter : alters)
        EXPECT_TRUE(has(audit, "MAXDEPTH( " + std::to_string(alter) + " )")) << alter << audit;
}

// RQM reached through QM1 in command text (connected with NOPCF).
class TextReplies : public tpxtest::ResourceRequests {
  protected:
    void SetUp() override {
        ResourceRequests::SetUp();
        if (HasFatalFailure()) return;
        Row connected = systemCommand(2, "RQM", "<3833;1;1;1;>", "QM1");
        ASSERT_EQ(num(connected, "rc"), 0) << describe({connected});
    }
    // The next text command of RQM answered by these messages.
    void script(const std::string& items) {
        std::vector<std::string> args = {"zvsimctl", "RQM", "script", "text"};
        for (const std::string& w : tpxtest::words(items)) args.push_back(w);
        OvtctlSocketTest::Run r = product(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    std::vector<Row> getRemote() {
        return submitAndFetch("TPXGRCAC", ++luwid_, "RQM",
                              {"THRUMGSYS=QM1", "ATTRBLOB=<80;0;3;APP.*;5;11;>"});
    }
    void expectRemoteAnswers() {
        std::vector<Row> found = getRemote();
        ASSERT_EQ(found.size(), 1u) << describe(found);
        EXPECT_EQ(num(found[0], "rc"), 0);
        EXPECT_TRUE(has(text(found[0], "attrblob"), "<2016;1;1;APP.IN;>")) << describe(found);
    }
};

// A series that cannot be counted to its end ends the get with one error row at once.
TEST_F(TextReplies, SeriesWithoutAHeaderOrCountEndTheGet) {
    expectRemoteAnswers();
    struct Case {
        const char* name;
        const char* messages;
        long rc, reason;
    };
    const Case cases[] = {
        {"no header", "id=WYD9022I", 712, 0},
        {"no header, an error first", "id=WYDM094I id=WYD9022I", 2, 2085},
        {"zero count", "header=0,0,0 id=WYD9022I", 712, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.messages);
        std::vector<Row> got = getRemote();
        ASSERT_EQ(got.size(), 1u) << describe(got);
        EXPECT_EQ(num(got[0], "rc"), c.rc) << describe(got);
        EXPECT_EQ(num(got[0], "reason"), c.reason) << describe(got);
        ASSERT_TRUE(agent_->alive()) << agentTrace();
        expectRemoteAnswers();
    }
}

// A series whose end message comes before the messages its header announced was cut short:
// the get ends with an error row instead of waiting for the rest.
TEST_F(TextReplies, TruncatedSeriesEndsTheGet) {
    script("header=5,0,0 id=WYD9022I");
    std::vector<Row> got = getRemote();
    ASSERT_EQ(got.size(), 1u) << describe(got);
    EXPECT_EQ(num(got[0], "rc"), 712) << describe(got);
    EXPECT_TRUE(has(agentTrace(), "Text series ended after 2 of its 5 messages")) << agentTrace();
    ASSERT_TRUE(agent_->alive()) << agentTrace();
    expectRemoteAnswers();
}

// The agent's open descriptors.
std::size_t descriptors(pid_t pid) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// The resident size of the process in kB (VmRSS), -1 when not known.
long residentKb(pid_t pid) {
    for (const std::string& l : lines(readFile("/proc/" + std::to_string(pid) + "/status")))
        if (l.rfind("VmRSS:", 0) == 0) return std::atol(l.c_str() + 6);
    return -1;
}

// How long the clients run: a minute, or TPX_E2E_LOAD_SECONDS.
int loadSeconds() {
    const char* s = std::getenv("TPX_E2E_LOAD_SECONDS");
    int n = s != nullptr ? std::atoi(s) : 0;
    return n > 0 ? n : 60;
}

// Eight clients at once for a while, each with gets on QM1, QM2 and RQM (reached through QM1)
// and alters of a queue of its own on each: every request answered, every alter audited in
// its order, and after a warm-up round the agent holds as many descriptors at the end, and
// about as much memory.
TEST_F(Faults, ParallelClientsAreAllAnsweredAndAudited) {
    ASSERT_EQ(num(systemCommand(2, "QM2"), "rc"), 0);
    ASSERT_EQ(num(systemCommand(2, "RQM", "", "QM1"), "rc"), 0);
    constexpr int kClients = 8;
    struct Target {
        const char* qmgr;
        const char* through;
        const char* queues;
        std::size_t found;
    };
    const Target targets[] = {
        {"QM1", "", "APP.*", 2}, {"QM2", "", "PAY.*", 2}, {"RQM", "QM1", "APP.*", 1}};

    std::atomic<int> runs{0}, requests{0};
    // One ovtctl run of a client thread: its rows, or a failure.
    auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv = {OVTCTL_PATH, "--socket", socket_, "--json"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out = dir_ + "/client." + std::to_string(++runs);
        Child child(argv, out);
        EXPECT_EQ(child.wait(), 0) << readFile(out + ".err");
        std::vector<Row> got;
        for (const std::string& l : lines(readFile(out))) got.push_back(tpxtest::parseJsonRow(l));
        std::erase_if(got, [](const Row& r) { return num(r, "rc") == 222; });
        std::filesystem::remove(out);
        std::filesystem::remove(out + ".err");
        return got;
    };
    auto submitFetch = [&](const std::string& table, int luwid, const Target& t,
                           std::vector<std::string> filters) {
        ++requests;
        std::string unit = "LUWID:i=" + std::to_string(luwid);
        std::vector<std::string> submit = {"query", table, "REQTYPE:i=1", unit,
                                           std::string("MGSYS=") + t.qmgr};
        if (*t.through != '\0') submit.push_back(std::string("THRUMGSYS=") + t.through);
        submit.insert(submit.end(), filters.begin(), filters.end());
        std::vector<Row> accepted = run(submit);
        EXPECT_TRUE(accepted.size() == 1 && num(accepted[0], "rc") == 0) << describe(accepted);
        std::vector<Row> fetched = run({"--wait", "50", "--max", "2000", "fetch", table,
                                        "REQTYPE:i=3", unit, std::string("MGSYS=") + t.qmgr});
        EXPECT_TRUE(!fetched.empty() && num(fetched.back(), "rc") == 224) << describe(fetched);
        if (!fetched.empty()) fetched.pop_back();
        return fetched;
    };
    auto queue = [](int client) { return "LOAD.Q" + std::to_string(client); };
    auto alter = [&](int luwid, const Target& t, int client, int depth) {
        std::vector<Row> altered =
            submitFetch("TPXURCAC", luwid, t,
                        {"RESNAME=" + queue(client), "RESTYPE:i=5", "UPDTYPE:i=2",
                         "ATTRBLOB=<15;1;1;" + std::to_string(depth) + ";>"});
        EXPECT_TRUE(altered.size() == 1 && num(altered[0], "rc") == 0) << describe(altered);
    };
    auto clients = [&](const std::function<void(int)>& body) {
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) threads.emplace_back(body, c);
        for (std::thread& t : threads) t.join();
    };

    // Warm-up: each client makes its queue on the three queue managers, gets and alters
    // once on each; the agent's descriptors and memory are counted after it.
    std::mutex mutex;
    std::map<std::string, std::vector<int>> asked;  // "QMGR LOAD.Qn": the depths, in order
    clients([&](int c) {
        int luwid = 100000 * (c + 1);
        for (const Target& t : targets) {
            std::vector<Row> made = submitFetch(
                "TPXURCAC", ++luwid, t,
                {"RESNAME=" + queue(c), "RESTYPE:i=5", "UPDTYPE:i=1", "ATTRBLOB=<15;1;1;1000;>"});
            EXPECT_TRUE(made.size() == 1 && num(made[0], "rc") == 0) << describe(made);
            EXPECT_EQ(submitFetch("TPXGRCAC", ++luwid, t,
                                  {std::string("ATTRBLOB=<80;0;3;") + t.queues + ";5;11;>"})
                          .size(),
                      t.found);
            alter(++luwid, t, c, 1001);
        }
    });
    ASSERT_FALSE(HasFailure());
    for (const Target& t : targets)
        for (int c = 0; c < kClients; ++c) asked[std::string(t.qmgr) + " " + queue(c)] = {1001};
    const pid_t agent = agent_->pid();
    const std::size_t fdsBefore = descriptors(agent);
    const long rssBefore = residentKb(agent);
    const int requestsBefore = requests.load();

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(loadSeconds());
    clients([&](int c) {
        int luwid = 100000 * (c + 1) + 100;
        for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
            // The targets in turn, each client starting at another.
            const Target& t = targets[(c + round) % std::size(targets)];
            std::vector<Row> found = submitFetch(
                "TPXGRCAC", ++luwid, t, {std::string("ATTRBLOB=<80;0;3;") + t.queues + ";5;11;>"});
            EXPECT_EQ(found.size(), t.found) << t.qmgr << " " << describe(found);
            for (const Row& r : found) EXPECT_EQ(num(r, "rc"), 0) << describe({r});
            int depth = 2000 + round;
            alter(++luwid, t, c, depth);
            std::lock_guard<std::mutex> hold(mutex);
            asked[std::string(t.qmgr) + " " + queue(c)].push_back(depth);
        }
    });
    ASSERT_TRUE(agent_->alive()) << agentTrace();
    const int answered = requests.load() - requestsBefore;
    EXPECT_GT(answered, 3 * kClients) << "the clients made too few requests to tell";

    // Each queue's alters are audited once each, in the order they were asked.
    std::map<std::string, std::vector<int>> audited;
    for (const std::string& l : lines(readFile(audit_))) {
        auto qm = l.find("CONFIG_SYSTEM_NAME=<"), q = l.find("ALTER QLOCAL ('");
        auto depth = l.find("MAXDEPTH( ");
        if (qm == std::string::npos || q == std::string::npos || depth == std::string::npos)
            continue;
        qm += 20;
        q += 15;
        audited[l.substr(qm, l.find('>', qm) - qm) + " " + l.substr(q, l.find('\'', q) - q)]
            .push_back(std::atoi(l.c_str() + depth + 10));
    }
    EXPECT_EQ(audited, asked) << readFile(audit_);

    // No descriptor left open and no memory kept per request.
    EXPECT_TRUE(eventually([&] { return descriptors(agent) <= fdsBefore; }))
        << fdsBefore << " then " << descriptors(agent);
    const long rssAfter = residentKb(agent);
    std::cerr << "load: " << answered << " requests in " << loadSeconds() << " s; VmRSS "
              << rssBefore << " kB after the warm-up, " << rssAfter << " kB at the end\n";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers hold freed memory back, so their builds leave this to the leak check.
    // 4 MB, and 64 bytes a request: a lost request object or reply buffer shows.
    EXPECT_LT(rssAfter - rssBefore, 4096 + answered / 16)
        << "VmRSS grew from " << rssBefore << " kB to " << rssAfter << " kB over " << answered
        << " requests";
#endif
}

}  // namespace
