// Test doubles of the pager's host: request sets whose elements are completed by the test
// (from a thread of its own), results with scripted text, partial items, and a registry of
// sets per table and unit of work. Locks are plain mutexes, so a test can tell with
// try_lock that nothing is left held. Thread-safe where the pager and a worker meet.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ZynPagingHost.h"

namespace paging_test {

class FakeResult : public ZynPagedResult {
  public:
    FakeResult(std::string text, int type = 0, std::string description = {})
        : m_text(std::move(text)), m_type(type), m_description(std::move(description)) {}
    int textSize() const override { return static_cast<int>(m_text.size()) + 1; }
    void text(char* buffer, int size) const override;
    int resourceType() const override { return m_type; }
    bool description(char* column, int width) override;
    // Called inside text(), e.g. to raise an exception in the middle of a fetch.
    std::function<void()> onText;

  private:
    std::string m_text;
    int m_type;
    std::string m_description;
};

class FakeSet;

class FakeElement : public ZynPagedElement {
  public:
    FakeElement(FakeSet& set, int corrid) : m_set(set), m_corrid(corrid) {}
    void lock() override { m_mutex.lock(); }
    void release() override { m_mutex.unlock(); }
    int correlatorId() const override { return m_corrid; }
    bool hasBeenReturned() const override { return m_returned; }
    void returned() override { m_returned = true; }
    int returnCode() const override { return m_rc; }
    int reasonCode() const override { return m_reason; }
    bool isDone() const override { return m_done; }
    ZynPagedResult* firstResult() override;
    void dropFirstResult() override;
    ZynPagedResult& resultAttributes() override { return *m_attributes; }

    // The worker's side: under the element's lock, then the set's.
    FakeResult& addResult(std::string text, int type = 0, std::string description = {});
    void setResultAttributes(std::string text);
    void complete(int rc = 0, int reason = 0);

    std::mutex& mutex() { return m_mutex; }
    std::size_t results();

  private:
    FakeSet& m_set;
    std::mutex m_mutex;
    int m_corrid;
    bool m_returned = false;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_rc{0};
    std::atomic<int> m_reason{0};
    std::deque<std::unique_ptr<FakeResult>> m_results;
    std::unique_ptr<FakeResult> m_attributes = std::make_unique<FakeResult>("");
};

class FakeSet : public ZynPagedSet {
  public:
    void lock() override { m_mutex.lock(); }
    void release() override { m_mutex.unlock(); }
    bool isDone() const override { return !m_elements.empty() && m_completed >= m_elements.size(); }
    int elementCount() const override { return static_cast<int>(m_elements.size()); }
    ZynPagedElement& element(int index) override { return *m_elements[index]; }
    int pagingStart() const override { return m_start; }
    void setPagingStart(int start) override { m_start = start; }

    // Appends an element under the set's lock (re-opening the set).
    FakeElement& add(int corrid);
    void elementComplete();
    FakeElement& at(int index);
    std::mutex& mutex() { return m_mutex; }

  private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<FakeElement>> m_elements;
    std::size_t m_completed = 0;
    int m_start = 0;
};

class FakePartial : public ZynPartialItem {
  public:
    FakePartial(std::string name, int type) : m_name(std::move(name)), m_type(type) {}
    void append(const std::string& piece) override { m_text += piece; }
    const std::string& text() const override { return m_text; }
    const std::string& resourceName() const override { return m_name; }
    int resourceType() const override { return m_type; }

  private:
    std::string m_name;
    int m_type;
    std::string m_text;
};

class FakeHost : public ZynPagingHost {
  public:
    int maxRows() const override { return m_maxRows; }
    ZynPagedSet* locateSet(ZynPagingTable table, int luwid, const std::string& mgsys) override;
    ZynPagedSet* submitSet(ZynPagingTable table, int luwid, const std::string& mgsys) override;
    void dropSet(ZynPagedSet*) override {}
    void removeSetIfDone(ZynPagedSet* set) override;
    // Records the item; for a get, one element per blank-separated correlator id in
    // item.attributes; for update and action, one element of item.correlatorId.
    void submit(ZynPagingTable table, ZynPagedSet& set, const ZynSubmitItem& item) override;
    std::unique_ptr<ZynPartialItem> takePartial(int luwid, int corrid) override;
    std::unique_ptr<ZynPartialItem> newPartial(int luwid, int corrid, const std::string& name,
                                               int type) override;
    void savePartial(int luwid, int corrid, std::unique_ptr<ZynPartialItem> item) override;
    std::size_t partialCount() const override;

    void connect(const std::string& mgsys) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_connected.insert(mgsys);
    }
    void setMaxRows(int rows) { m_maxRows = rows; }
    // The set of the unit of work, or null (also after its removal).
    FakeSet* set(ZynPagingTable table, int luwid);
    std::vector<ZynSubmitItem> submitted();
    // Runs at the end of every takePartial (to let a second row in meanwhile).
    std::function<void()> onTakePartial;

  private:
    mutable std::mutex m_mutex;
    std::atomic<int> m_maxRows{50};
    std::set<std::string> m_connected;
    std::map<std::pair<ZynPagingTable, int>, std::unique_ptr<FakeSet>> m_sets;
    std::vector<std::unique_ptr<FakeSet>> m_removed;
    // In order of saving, duplicates allowed (as the application's registry keeps them).
    std::vector<std::pair<std::pair<int, int>, std::unique_ptr<ZynPartialItem>>> m_partials;
    std::vector<ZynSubmitItem> m_submitted;
};

}  // namespace paging_test
