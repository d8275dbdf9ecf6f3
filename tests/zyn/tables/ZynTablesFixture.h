// The fixture of the in-process table tests: a test application started through Process
// under the framework's in-process driver, with helpers that read rows back into the
// tables' own row records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CMAgentPropertiesRequest.h"
#include "OvtDriver.h"
#include "TestAgentApplication.h"

// The test application with a few more knobs: replaceable factories and identity.
class ScriptedApp : public TestAgentApplication {
  public:
    std::function<CMAgentCommandRequest*()> commandFactory;
    std::function<CMAgentPropertiesRequest*(int)> propertiesFactory;
    const char* productCode = "PX";
    const char* version = "07.01.00";

    std::function<void()> onProductCode;  // runs first on every getProductCode

    const char* getProductCode() const override {
        if (onProductCode) onProductCode();
        return productCode;
    }
    const char* getVersion() const override { return version; }
    CMAgentCommandRequest* createSystemCommandRequest(const RWCString& system,
                                                      const RWCString& through, int type,
                                                      const CMAttributeSet& set) override {
        if (commandFactory) return commandFactory();
        return TestAgentApplication::createSystemCommandRequest(system, through, type, set);
    }
    CMAgentPropertiesRequest* createPropertiesRequest(int kind) override {
        if (propertiesFactory) return propertiesFactory(kind);
        return TestAgentApplication::createPropertiesRequest(kind);
    }
};

// A properties request that fails with the given codes and returns nothing.
class FailingPropertiesRequest : public CMAgentPropertiesRequest {
  public:
    FailingPropertiesRequest(int kind, CMAgentApplication* app, int rc, int reason)
        : CMAgentPropertiesRequest(kind, app), m_rc(rc), m_reason(reason) {}
    void process() override {
        setReturnCode(m_rc);
        setReasonCode(m_reason);
        setRequestComplete();
    }

  private:
    int m_rc;
    int m_reason;
};

class TablesTest : public ::testing::Test {
  protected:
    void SetUp() override { app_ = std::make_unique<ScriptedApp>(); }
    void TearDown() override {
        if (driver_) driver_->stop();
        driver_.reset();
        app_.reset();
    }
    // Starts the framework with the application's Process.
    void start(ovt::Settings settings = ovt::OvtDriver::testSettings()) {
        driver_ = std::make_unique<ovt::OvtDriver>(settings);
        ASSERT_TRUE(driver_->start([this] {
            static char name[] = "zyn_tables_test";
            static char* argv[] = {name, nullptr};
            return app_->Process(1, argv);
        }));
    }
    // The rows of a one-shot query as the table's row records.
    template <class Row>
    std::vector<Row> query(const std::string& table, const std::vector<ovt::FilterValue>& filters) {
        ovt::DriverResult r = driver_->query(table, filters);
        EXPECT_TRUE(r.outcome.ok()) << r.outcome.message;
        return rowsOf<Row>(r.rows);
    }
    template <class Row>
    static std::vector<Row> rowsOf(const std::vector<ovt::DriverRow>& rows) {
        std::vector<Row> out;
        for (const ovt::DriverRow& d : rows) {
            EXPECT_EQ(d.bytes.size(), sizeof(Row));
            Row row;
            std::memcpy(&row, d.bytes.data(), std::min(sizeof row, d.bytes.size()));
            out.push_back(row);
        }
        return out;
    }

    std::unique_ptr<ScriptedApp> app_;
    std::unique_ptr<ovt::OvtDriver> driver_;
};

// A character field as it stands, and the same for a blank-padded expectation.
inline std::string field(const char* f, std::size_t n) {
    return std::string(f, n);
}
inline std::string padded(const std::string& s, std::size_t n) {
    return (s + std::string(n, ' ')).substr(0, n);
}
inline bool allZero(const char* f, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (f[i] != 0) return false;
    return true;
}
#define FIELD(row, member) field((row).member, sizeof((row).member))
