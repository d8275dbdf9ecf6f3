/*
 * Checks the agent application object from its environment switches and name look-ups up to a full
 * run of Process under an in-process framework. The simple tests build an application and question
 * it directly. The Process test hands the call to a driver, looks at the registered tables while
 * the main loop runs, stops the driver and then compares the start-up settings the framework
 * recorded. That record is shared between runs, so it is reset before each run and once more at
 * the end. Two subclasses override the table name look-up, which the loader uses, either to record
 * the order of requests or to raise a fault in the main loop.
 */
#include <sys/utsname.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AgentTestSupport.h"
#include "CMAgentApplication.h"
#include "CMAgentFrameworkComponentTrace.h"
#include "CMComponentTraceEntry.h"
#include "OvtConfig.h"
#include "OvtDriver.h"
#include "TestAgentApplication.h"
#include "VOK1.h"

namespace {

TEST(AgentApplicationSwitches, InternalTraceRecoveryAndComponentTraceFromEnvironment) {
    // The rows pin how each setting is read. Sizes "0" and "abc" give 500 while "123" is taken as
    // it stands; "no" leaves recovery and component trace on and only "NO" turns them off; a
    // leading blank, as in " YES", keeps the internal trace off.
    struct Case {
        const char* trace;
        const char* size;
        const char* recovery;
        const char* component;
        int mask;  // the widest level enabled, 0 for none
        // A value of -1 leaves the size unchecked, as in the two rows where the trace is off.
        int traceSize;
        int recoveryOn;
        bool componentTrace;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 0, -1, 1, true},
        {"minor", "0", "no", "no", 0x1000, 500, 1, true},
        {"YES", "abc", "NO", "NO", 0x1000, 500, 0, false},
        {" YES", "7", "YES", "YES", 0, -1, 1, true},
        {"Private", "123", nullptr, nullptr, 0x800, 123, 1, true},
        {"RESTRICTED", nullptr, nullptr, nullptr, 0x400, 500, 1, true},
        {"public", nullptr, nullptr, nullptr, 0x200, 500, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace != nullptr ? c.trace : "(unset)");
        // The four variables are set before the application is built, so a setting read during
        // construction is seen as well as one read later. A null value stands for an unset
        // variable.
        ScopedEnv trace("ZYN_INTERNAL_TRACE", c.trace);
        ScopedEnv size("ZYN_INTERNAL_TRACE_SIZE", c.size);
        ScopedEnv recovery("ZYN_RECOVERY", c.recovery);
        ScopedEnv component("ZYN_AGENT_COMPONENT_TRACE", c.component);
        CMAgentApplication app;
        for (int level : {0x200, 0x400, 0x800, 0x1000}) {
            // Levels are cumulative: with a mask of 0x800 the levels 0x200, 0x400 and 0x800 are
            // enabled and 0x1000 is not.
            EXPECT_EQ(app.isInternalTraceEnabled(level), c.mask != 0 && level <= c.mask) << level;
        }
        if (c.traceSize >= 0) {
            EXPECT_EQ(app.internalTraceSize(), c.traceSize);
        }
        EXPECT_EQ(CMConfigEnvironment::isErrorRecoveryEnabled(), c.recoveryOn);
        EXPECT_EQ(app.isComponentTraceActive(), c.componentTrace ? 1 : 0);
        // An answer of 1 means the application has kept the entry. On 0 it stays with the caller,
        // who must delete it.
        auto* entry = new CMComponentTraceEntry;
        EXPECT_EQ(app.saveComponentTraceEntry(entry), c.componentTrace ? 1 : 0);
        if (!c.componentTrace) delete entry;
    }
}

TEST(AgentApplicationDisplay, ExceptionDisplayPrintsTheComponentTrace) {
    for (const char* setting : {"YES", "NO"}) {
        SCOPED_TRACE(setting);
        ScopedEnv component("ZYN_AGENT_COMPONENT_TRACE", setting);
        CMAgentApplication app;
        auto* entry = new CMComponentTraceEntry;
        if (app.saveComponentTraceEntry(entry) == 0) delete entry;
        // The capture has to exist before the display call, or the printed lines would not be
        // collected.
        ovtsvc::TraceCapture capture;
        app.displayException("TESTUNIT", "TestFunction");
        // Counts the title instead of just looking for it, so a table printed twice fails too.
        int titles = 0;
        for (const std::string& text : capture.texts()) {
            if (text.find("Configuration Agent Framework Internal Trace Table Contents") !=
                std::string::npos) {
                ++titles;
            }
        }
        EXPECT_EQ(titles, std::string(setting) == "YES" ? 1 : 0);
    }
}

TEST(AgentApplicationNames, BaseTableNamesAndIdentity) {
    CMAgentApplication app;
    const char* expected[] = {"zyngrcac", "zynurcac", "zynsrca", "zynconn",
                              "zynprca",  "zynact",   "zynuenv"};
    // The position in the expected list is the table id, so reordering either the names or the
    // enumeration breaks this loop.
    for (int id = 0; id < 7; ++id) {
        ASSERT_NE(app.getTableName(static_cast<CMAgentApplication::_Tables>(id)), nullptr);
        EXPECT_STREQ(app.getTableName(static_cast<CMAgentApplication::_Tables>(id)), expected[id]);
    }
    // Ids just outside 0 to 6 give null, so a caller has to check the result before using it as a
    // string.
    EXPECT_EQ(app.getTableName(static_cast<CMAgentApplication::_Tables>(7)), nullptr);
    EXPECT_EQ(app.getTableName(static_cast<CMAgentApplication::_Tables>(-1)), nullptr);
    // The base class has no version or product of its own and answers with empty strings, never
    // null. Its host name look-up hands back the name it was given.
    EXPECT_STREQ(app.getVersion(), "");
    EXPECT_STREQ(app.getProductCode(), "");
    EXPECT_STREQ(app.getHostName("some.host").data(), "some.host");
    EXPECT_EQ(app.isA(), 0x7EFDu);
}

TEST(AgentApplicationHostName, AltSystemNameKeepsToTheBuffer) {
    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    std::string node(u.nodename);
    // The expected name is cut to 64 characters, which together with the terminator fills the
    // 65-byte buffer used further down.
    node = node.substr(0, 64);
    for (int size : {1, 2, 10, 100}) {
        SCOPED_TRACE(size);
        char buffer[128];
        // The fill makes a stray write visible: buffer[size] is the first byte beyond the size
        // passed in and must still be 'x' afterwards.
        std::memset(buffer, 'x', sizeof buffer);
        getAltSystemName(buffer, size);
        // The size includes the terminator, so size 1 yields an empty string and size 10 at most
        // nine characters.
        EXPECT_EQ(std::string(buffer), node.substr(0, static_cast<std::size_t>(size - 1)));
        EXPECT_EQ(buffer[size], 'x');  // nothing written past the buffer
    }
    char host[65];
    getAltHostName(host);
    EXPECT_EQ(std::string(host), node);
    EXPECT_EQ(getAltSystemNameLength(), static_cast<int>(node.size()));
}

// Remembers which table names were asked for.
class RecordingApplication : public TestAgentApplication {
  public:
    // The look-up is const, hence the mutable members. The lock lets a test read the list while
    // Process is still running.
    const char* getTableName(_Tables table) const override {
        std::lock_guard<std::mutex> hold(m_askedMutex);
        m_asked.push_back(table);
        return TestAgentApplication::getTableName(table);
    }
    std::vector<int> asked() const {
        std::lock_guard<std::mutex> hold(m_askedMutex);
        return m_asked;
    }

  private:
    mutable std::mutex m_askedMutex;
    mutable std::vector<int> m_asked;
};

// Process under the in-process framework: the start-up calls and the main loop's result.
TEST(AgentApplicationProcess, ConfiguresTheFrameworkAndRunsItsMainLoop) {
    struct Case {
        bool agent;
        std::string affinity;
        std::string product;
        std::string version;
    } cases[] = {{true, "AFF_ZV_AGENT", "PX", "07.01.00"}, {false, "", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent ? "agent" : "base");
        ovt::resetConfig();
        // Declared outside the inner block so that the application outlives the driver, whose
        // start function refers to it.
        std::unique_ptr<CMAgentApplication> app;
        RecordingApplication* recording = nullptr;
        if (c.agent) {
            // The raw pointer only gives access to the recorded names; the unique_ptr owns the
            // object.
            auto* test = recording = new RecordingApplication;
            test->setHostName("node.example");
            app.reset(test);
        } else {
            app = std::make_unique<CMAgentApplication>();
        }
        {
            ovt::OvtDriver driver;
            ASSERT_TRUE(driver.start([&] { return app->Process(0, nullptr); }));
            EXPECT_EQ(CMAgentApplication::pThisApplication, app.get());
            if (recording != nullptr) {
                // Compared before the loop below, whose own getTableName calls would be added to
                // the same list. The ids are in the order the loader asks for them, not in numeric
                // order.
                EXPECT_EQ(recording->asked(), (std::vector<int>{2, 3, 4, 0, 1, 5}));
            }
            // The loader registered the six request tables under the application's names
            // and the node-status table, never the update-environment table.
            for (int id = 0; id < 6; ++id) {
                const char* name = app->getTableName(static_cast<CMAgentApplication::_Tables>(id));
                ovt::TableShape shape;
                EXPECT_TRUE(driver.columns(name, &shape).ok()) << name;
            }
            ovt::TableShape shape;
            EXPECT_TRUE(driver.columns("RNODESTS", &shape).ok());
            EXPECT_FALSE(
                driver.columns(app->getTableName(CMAgentApplication::UpdateEnvironment), &shape)
                    .ok());
            EXPECT_EQ(driver.stop(), 0);
        }
        // Read only after the driver has stopped and gone, when the main loop can no longer add to
        // the record.
        ovt::ConfigRecord config = ovt::recordedConfig();
        // The order counts: two fixed entries, then the application's own affinity, which is empty
        // for the base class.
        std::vector<std::string> affinities = {"0000000000000000000000000000000000000008000",
                                               "AFF_FEAT_AGENT_MGMT", c.affinity};
        EXPECT_EQ(config.affinities, affinities);
        // Guards the long literal itself, whose zeros are hard to count by eye: 43 characters with
        // the 8 at index 39, so three zeros follow it.
        EXPECT_EQ(config.affinities[0].size(), 43u);
        EXPECT_EQ(config.affinities[0][39], '8');
        EXPECT_TRUE(config.hostNameSet);
        // The base class run checks only that some host name was set, since no name was given to
        // it.
        if (c.agent) {
            EXPECT_EQ(config.hostName, "node.example");
        }
        EXPECT_EQ(config.separator, "::");
        EXPECT_EQ(config.nodeType, "RCACFG");
        EXPECT_EQ(config.loader, &LoadAgents);
        EXPECT_TRUE(config.currencySet);
        EXPECT_EQ(config.currencyA, 2);
        EXPECT_EQ(config.currencyB, 100);
        EXPECT_EQ(config.versionProductCodes, std::vector<std::string>{c.product});
        // The stand-in sets no version from the product, so the fallback runs.
        EXPECT_TRUE(config.productSet);
        EXPECT_EQ(config.productCode, c.product);
        EXPECT_EQ(config.productVersion, c.version);
    }
    ovt::resetConfig();
}

// A fault in the main loop (here inside the table loader) is caught by Process's frame;
// Process must not answer success.
class FaultingApplication : public TestAgentApplication {
  public:
    const char* getTableName(_Tables table) const override {
        // Other names pass through unchanged, so loading goes on normally until this table is
        // reached.
        if (table == SystemCommand) __builtin_trap();
        return TestAgentApplication::getTableName(table);
    }
};

TEST(AgentApplicationProcessDeathTest, FaultInTheMainLoopIsNotReportedAsSuccess) {
    // The threadsafe style runs the test binary afresh for the child process, so the child does
    // not inherit a fork taken among running threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 42 only if Process returned 6006. A return of 0 gives exit code 1, and
    // a fault that nobody caught ends the child by signal, so both fail. _Exit skips destructors
    // and static cleanup after the fault.
    EXPECT_EXIT(
        {
            ScopedEnv recovery("ZYN_RECOVERY", "YES");
            ovt::Settings::install(ovt::OvtDriver::testSettings());
            FaultingApplication app;
            int rc = app.Process(0, nullptr);
            std::_Exit(rc == 6006 ? 42 : 1);
        },
        testing::ExitedWithCode(42), "");
}

}  // namespace
