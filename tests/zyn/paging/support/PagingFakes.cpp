/*
 * Plays the application's side of paging in memory: a submit creates or finds a set and adds
 * elements, a worker thread gives them results and completes them, and fetches read the results
 * until the finished set is removed. The host's mutex guards the registries, each set's mutex its
 * element list and each element's mutex its results. These mutexes are not recursive, so methods
 * that lock must not be called by a thread already holding the same one.
 */
#include "PagingFakes.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace paging_test {

// size counts the terminator and must be at least 1: a size of 4 copies up to three characters.
// The hook runs first, so an exception from it leaves the buffer untouched.
void FakeResult::text(char* buffer, int size) const {
    if (onText) onText();
    std::size_t n = std::min(m_text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, m_text.data(), n);
    buffer[n] = '\0';
}

// Writes neither padding nor a terminator, so the caller has to prepare the rest of the column.
// With no description the column is left alone.
bool FakeResult::description(char* column, int width) {
    if (m_description.empty()) return false;
    std::memcpy(column, m_description.data(),
                std::min(m_description.size(), static_cast<std::size_t>(width)));
    return true;
}

ZynPagedResult* FakeElement::firstResult() {
    return m_results.empty() ? nullptr : m_results.front().get();
}

// Destroys the result, so a pointer from firstResult() is dead afterwards. The queue must not be
// empty.
void FakeElement::dropFirstResult() {
    m_results.pop_front();
}

FakeResult& FakeElement::addResult(std::string text, int type, std::string description) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_results.push_back(
        std::make_unique<FakeResult>(std::move(text), type, std::move(description)));
    return *m_results.back();
}

void FakeElement::setResultAttributes(std::string text) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_attributes = std::make_unique<FakeResult>(std::move(text));
}

// The codes are stored before the done flag, so a reader that sees the flag sees them too. The
// element's lock is released before the set's is taken, which avoids a deadlock with a thread that
// locks them in the opposite order. Call it once per element, as each call raises the set's count.
void FakeElement::complete(int rc, int reason) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_rc = rc;
        m_reason = reason;
        m_done = true;
    }
    m_set.elementComplete();
}

std::size_t FakeElement::results() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_results.size();
}

// Adding to a finished set reopens it: with 2 of 2 complete, a third element makes isDone() false.
FakeElement& FakeSet::add(int corrid) {
    std::lock_guard<std::mutex> g(m_mutex);
    m_elements.push_back(std::make_unique<FakeElement>(*this, corrid));
    return *m_elements.back();
}

void FakeSet::elementComplete() {
    std::lock_guard<std::mutex> g(m_mutex);
    ++m_completed;
}

FakeElement& FakeSet::at(int index) {
    std::lock_guard<std::mutex> g(m_mutex);
    return *m_elements.at(static_cast<std::size_t>(index));
}

ZynPagedSet* FakeHost::locateSet(ZynPagingTable table, int luwid, const std::string&) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_sets.find({table, luwid});
    return it == m_sets.end() ? nullptr : it->second.get();
}

ZynPagedSet* FakeHost::submitSet(ZynPagingTable table, int luwid, const std::string& mgsys) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto found = m_sets.find({table, luwid});
    // An existing set is returned before the connection is looked at; only a new one needs a
    // connected system.
    if (found != m_sets.end()) return found->second.get();
    if (m_connected.count(mgsys) == 0) return nullptr;
    auto& slot = m_sets[{table, luwid}];
    if (!slot) slot = std::make_unique<FakeSet>();
    return slot.get();
}

void FakeHost::removeSetIfDone(ZynPagedSet* set) {
    std::lock_guard<std::mutex> g(m_mutex);
    for (auto it = m_sets.begin(); it != m_sets.end(); ++it) {
        if (it->second.get() != set) continue;
        std::lock_guard<std::mutex> s(it->second->mutex());
        if (!it->second->isDone()) return;
        // The set is kept rather than destroyed: its mutex is still locked here, and callers may
        // still hold pointers to it.
        m_removed.push_back(std::move(it->second));
        m_sets.erase(it);
        return;
    }
}

void FakeHost::submit(ZynPagingTable table, ZynPagedSet& set, const ZynSubmitItem& item) {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_submitted.push_back(item);
    }
    // add() takes the set's lock, so the caller must not hold it.
    FakeSet& fake = static_cast<FakeSet&>(set);
    if (table != ZynPagingTable::Get) {
        fake.add(item.correlatorId);
        return;
    }
    std::istringstream in(item.attributes);
    int corrid = 0;
    while (in >> corrid) fake.add(corrid);
}

std::unique_ptr<ZynPartialItem> FakeHost::takePartial(int luwid, int corrid) {
    std::unique_ptr<ZynPartialItem> item;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        for (auto it = m_partials.begin(); it != m_partials.end(); ++it) {
            if (it->first != std::make_pair(luwid, corrid)) continue;
            item = std::move(it->second);
            m_partials.erase(it);
            break;
        }
    }
    // Runs with the host's lock released, so another thread can use the host while the hook waits.
    if (onTakePartial) onTakePartial();
    return item;
}

std::unique_ptr<ZynPartialItem> FakeHost::newPartial(int, int, const std::string& name, int type) {
    return std::make_unique<FakePartial>(name, type);
}

void FakeHost::savePartial(int luwid, int corrid, std::unique_ptr<ZynPartialItem> item) {
    std::lock_guard<std::mutex> g(m_mutex);
    // No check for an existing entry: two saves under one key count as two partials.
    m_partials.emplace_back(std::make_pair(luwid, corrid), std::move(item));
}

std::size_t FakeHost::partialCount() const {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_partials.size();
}

FakeSet* FakeHost::set(ZynPagingTable table, int luwid) {
    std::lock_guard<std::mutex> g(m_mutex);
    auto it = m_sets.find({table, luwid});
    return it == m_sets.end() ? nullptr : it->second.get();
}

std::vector<ZynSubmitItem> FakeHost::submitted() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_submitted;
}

}  // namespace paging_test
