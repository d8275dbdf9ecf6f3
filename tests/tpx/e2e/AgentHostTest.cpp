/*
 * Runs the agent as a separate process on a simulated host and turns what ovtctl prints into rows
 * that scenarios can check. SetUp builds the host; a scenario then calls startTpxrca before it
 * queries. Queries go through row() and rows() to ovtctl, and parseJsonRow makes a column map of
 * each output line; submitAndFetch builds a two-step exchange on top. Processes are found by
 * scanning /proc for an environment entry, which serves both to locate proxies and to end
 * leftovers, so the environment given at start must keep those entries.
 */
#include "AgentHostTest.h"

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace tpxtest {

namespace fs = std::filesystem;

// Reads a flat object with one cursor, i, shared by both lambdas: {"rc":0,"node":"a"} gives rc=0
// and node=a. A value must follow its colon directly, and one without quotes is taken as text up
// to the next comma or brace. An empty object gives an empty row, just as a malformed line does.
Row parseJsonRow(const std::string& line) {
    Row row;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == ',')) ++i;
    };
    // Expects i on the opening quote and leaves it behind the closing one; false when either quote
    // is missing.
    auto str = [&](std::string& out) {
        if (i >= line.size() || line[i] != '"') return false;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\' || i + 1 >= line.size()) {
                out += line[i];
                continue;
            }
            char c = line[++i];
            if (c == 'u' && i + 4 < line.size()) {
                out += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
                i += 4;
            } else {
                out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
            }
        }
        // Tests whether the loop stopped at a closing quote rather than at the end of the line,
        // and steps over it.
        return i++ < line.size();
    };
    if (line.empty() || line[0] != '{') return {};
    ++i;
    for (skip(); i < line.size() && line[i] != '}'; skip()) {
        std::string name, value;
        if (!str(name) || i >= line.size() || line[i++] != ':') return {};
        if (i < line.size() && line[i] == '"') {
            if (!str(value)) return {};
        } else {
            while (i < line.size() && line[i] != ',' && line[i] != '}') value += line[i++];
        }
        row[name] = value;
    }
    return row;
}

// Linux shows in environ what a process was started with, so a variable it sets later is not
// found. Entries are compared whole: "A=1" does not match "A=10".
std::vector<pid_t> processesWithEnv(const std::string& entry) {
    std::vector<pid_t> out;
    std::error_code ec;
    // With the error code, a /proc that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = std::stoi(name);
        if (pid == ::getpid()) continue;
        std::string stat = readFile(e.path() / "stat");
        // The command name stands in parentheses and may itself hold blanks or parentheses, so the
        // last ')' is sought; the state letter is two places on. In "42 (sh) S 1" these are
        // positions 6 and 8.
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z')
            continue;
        std::stringstream env(readFile(e.path() / "environ"));
        for (std::string var; std::getline(env, var, '\0');) {
            if (var == entry) {
                out.push_back(pid);
                break;
            }
        }
    }
    return out;
}

std::string describe(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& r : rows) {
        out += "{";
        for (const auto& [k, v] : r) out += k + "=" + v + " ";
        out += "}\n";
    }
    return out;
}

std::string commandLines(const std::vector<pid_t>& pids) {
    std::string out;
    for (pid_t pid : pids) {
        std::string line = readFile("/proc/" + std::to_string(pid) + "/cmdline");
        for (char& c : line)
            if (c == '\0') c = ' ';
        out += std::to_string(pid) + ": " + line + "\n";
    }
    return out;
}

void AgentHostTest::SetUp() {
    OvtctlSocketTest::SetUp();
    host_ = dir_ + "/host";
    audit_ = dir_ + "/audit";
    // Two levels up from the agent, then down: /x/bin/tpxrca gives /x/zvbin.
    zvbin_ = fs::path(TPXRCA_PATH).parent_path().parent_path() / "zvbin";
    Child make({DEMO_HOST_SCRIPT, host_}, dir_ + "/make-demo-host.out", {"ZVBIN=" + zvbin_});
    // A fatal failure in SetUp skips the test body, but TearDown still runs and ends whatever the
    // script started.
    ASSERT_EQ(make.wait(), 0) << readFile(dir_ + "/make-demo-host.out.err")
                              << readFile(host_ + "/setup.log");
}

void AgentHostTest::TearDown() {
    // Traces are printed first, before ending the processes adds to their logs. The base class
    // goes last because endEverything still uses dir_ and socket_.
    if (HasFailure()) printTraces();
    endEverything();
    OvtctlSocketTest::TearDown();
}

std::vector<std::string> AgentHostTest::hostEnv() const {
    const char* path = getenv("PATH");
    // Earlier folders win on the path, so programs in pathFirst_ take precedence over the
    // product's own of the same name.
    return {"ZEV_ZVS_INI_LOCATION=" + host_ + "/zvs.ini", "ZEV_INSTALL_DIR=" + host_ + "/install",
            // The agent finds its proxy on the path, beside the product's programs.
            "PATH=" + (pathFirst_.empty() ? "" : pathFirst_ + ":") + zvbin_ + ":" +
                fs::path(TPXRCA_PATH).parent_path().string() + ":" +
                (path != nullptr ? path : "/usr/bin:/bin")};
}

void AgentHostTest::startTpxrca(const std::string& config) {
    std::string path = dir_ + "/tpx.cfg";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // agent starts.
    std::ofstream(path) << config;
    std::vector<std::string> env = hostEnv();
    env.insert(env.end(),
               {"OVT_HOSTNAME=e2e-host", "OVT_TRACE=*=0x80", "TPX_ZV_LOG_NAME=" + audit_});
    agent_ = startAgent(TPXRCA_PATH, "RNODESTS", env, {path});
    ASSERT_TRUE(agent_->alive()) << agentTrace();
}

// args must hold at least the program name, which is replaced by its full path.
OvtctlSocketTest::Run AgentHostTest::product(std::vector<std::string> args) {
    args[0] = zvbin_ + "/" + args[0];
    std::string out = dir_ + "/product." + std::to_string(++runs_);
    Child c(args, out, hostEnv());
    int status = c.wait();
    return {status, readFile(out), readFile(out + ".err")};
}

Row AgentHostTest::systemCommand(int type, const std::string& qmgr, const std::string& attributes,
                                 const std::string& through) {
    std::vector<std::string> args = {"query", "TPXSRCA", "CMDTYPE:i=" + std::to_string(type),
                                     "MGSYS=" + qmgr};
    if (!attributes.empty()) args.push_back("ATTRBLOB=" + attributes);
    if (!through.empty()) args.push_back("THRUMGSYS=" + through);
    return row(args);
}

// Also -1 when there is no agent. Resetting agent_ lets a scenario start another one and leaves
// TearDown none to end.
int AgentHostTest::stopTpxrca() {
    if (!agent_) return -1;
    if (agent_->alive()) ::kill(agent_->pid(), SIGTERM);
    if (!eventually([&] { return !agent_->alive(); })) {
        // Records the failure but goes on, so that the wait below ends after SIGKILL.
        ADD_FAILURE() << "tpxrca did not end after SIGTERM";
        ::kill(agent_->pid(), SIGKILL);
    }
    int status = agent_->wait();
    agent_.reset();
    return status;
}

std::vector<Row> AgentHostTest::rows(const std::vector<std::string>& args, int expectStatus) {
    std::vector<std::string> argv = {"--json"};
    argv.insert(argv.end(), args.begin(), args.end());
    Run r = ovtctl(argv);
    std::string shown;
    for (const std::string& a : args) shown += " " + a;
    EXPECT_EQ(r.status, expectStatus) << "ovtctl" << shown << ": " << r.err << r.out;
    std::vector<Row> out;
    for (const std::string& l : lines(r.out)) {
        Row row = parseJsonRow(l);
        EXPECT_FALSE(row.empty()) << "not a row: " << l;
        // A malformed line is kept as an empty row, so the number of rows still equals the number
        // of lines.
        out.push_back(row);
    }
    return out;
}

Row AgentHostTest::row(const std::vector<std::string>& args) {
    std::vector<Row> all = rows(args);
    EXPECT_EQ(all.size(), 1u) << describe(all);
    // An empty row keeps the caller going: num() then yields -999999 and text() a "no column"
    // text.
    return all.empty() ? Row{} : all.front();
}

std::vector<Row> AgentHostTest::submitAndFetch(const std::string& table, int luwid,
                                               const std::string& qmgr,
                                               const std::vector<std::string>& filters) {
    // The same unit goes into the submit and the fetch and ties them together, so callers pass a
    // fresh luwid for each exchange.
    std::string unit = "LUWID:i=" + std::to_string(luwid);
    std::vector<std::string> submit = {"query", table, "REQTYPE:i=1", unit, "MGSYS=" + qmgr};
    submit.insert(submit.end(), filters.begin(), filters.end());
    Row accepted = row(submit);
    EXPECT_EQ(num(accepted, "rc"), 0) << describe({accepted});
    std::vector<Row> fetched = rows(
        {"--wait", "50", "--max", "2000", "fetch", table, "REQTYPE:i=3", unit, "MGSYS=" + qmgr});
    // Row 224 must come last. Answers with rc 222, 0, 224 thus reduce to the single row with rc 0;
    // without the closing row everything fetched is returned unfiltered.
    if (fetched.empty() || num(fetched.back(), "rc") != 224) {
        ADD_FAILURE() << "fetch not complete: " << describe(fetched);
        return fetched;
    }
    fetched.pop_back();
    // Without the answers of "more to come" (222, 223) of the repeated fetch.
    std::erase_if(fetched, [](const Row& r) { return num(r, "rc") == 222 || num(r, "rc") == 223; });
    return fetched;
}

pid_t AgentHostTest::proxyOf(const std::string& qmgr) const {
    // The command line must begin with the program name and the queue manager, each ended by a
    // NUL; the second NUL keeps QM1 from matching QM10.
    for (pid_t pid : agentProcesses())
        if (readFile("/proc/" + std::to_string(pid) + "/cmdline")
                .rfind(std::string("tpxczvu1") + '\0' + qmgr + '\0', 0) == 0)
            return pid;
    return 0;
}

std::vector<pid_t> AgentHostTest::agentProcesses() const {
    // Child processes inherit the agent's environment, so its socket entry finds them as well as
    // the agent, which is then taken out.
    std::vector<pid_t> out = processesWithEnv("OVT_SOCKET=" + socket_);
    if (agent_) std::erase(out, agent_->pid());
    return out;
}

std::string AgentHostTest::agentTrace() const {
    return readFile(dir_ + "/agent.out.err");
}

void AgentHostTest::printTraces() {
    auto show = [](const std::string& title, const std::string& path) {
        std::string body = readFile(path);
        if (!body.empty()) std::cerr << "----- " << title << " (" << path << ")\n" << body << "\n";
    };
    show("tpxrca and its proxies, standard error", dir_ + "/agent.out.err");
    show("tpxrca, standard output", dir_ + "/agent.out");
    show("audit log", audit_);
    show("make-demo-host.sh", dir_ + "/make-demo-host.out.err");
    show("control programs of the set-up", host_ + "/setup.log");
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(host_, ec))
        if (e.path().extension() == ".log" && e.path().filename() != "setup.log")
            show("queue manager " + e.path().parent_path().filename().string(), e.path());
    // Shows at most the last six run numbers: 4 to 9 when runs_ is 9, 1 to 3 when it is 3.
    // product() draws on the same counter, and numbers without an ovtctl trace print nothing.
    for (int i = std::max(1, runs_ - 5); i <= runs_; ++i)
        show("ovtctl run " + std::to_string(i), dir_ + "/ovtctl." + std::to_string(i) + ".err");
}

void AgentHostTest::endEverything() {
    if (agent_) {
        if (agent_->alive()) ::kill(agent_->pid(), SIGTERM);
        if (!eventually([&] { return !agent_->alive(); })) ::kill(agent_->pid(), SIGKILL);
        agent_.reset();
    }
    // The script may be absent when the set-up failed early.
    if (fs::exists(host_ + "/stop.sh")) {
        Child stop({host_ + "/stop.sh"}, dir_ + "/stop.out");
        stop.wait();
    }
    // Whatever still runs with the host's or the agent's environment: proxies, daemons,
    // control programs left in the background.
    for (const std::string& entry :
         {"OVT_SOCKET=" + socket_, "ZEV_ZVS_INI_LOCATION=" + host_ + "/zvs.ini"}) {
        for (pid_t pid : processesWithEnv(entry)) ::kill(pid, SIGKILL);
        // Killing takes effect with a delay, hence the polling; zombies are not counted, so an
        // unreaped child does not hold it up.
        EXPECT_TRUE(eventually([&] { return processesWithEnv(entry).empty(); }))
            << "still running: " << entry;
    }
}

}  // namespace tpxtest
