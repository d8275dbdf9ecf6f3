/*
 * Turns the submits and fetches of one sample into rows. A submit obtains the set from the host,
 * hands it the item and answers with one row; an update may come in several rows, gathered in a
 * partial item until its last row. A fetch locks the set, walks its elements in order, each under
 * its own lock, and sends their results in blob-wide pieces within the row limit. What has been
 * sent is dropped or marked as returned, so the next fetch goes on from there. Update items in
 * progress are kept in one table shared by all pagers.
 */
#include "ZynFetchPager.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {

// A result's text in a buffer of its size estimate, always terminated.
std::vector<char> terminatedText(ZynPagedResult& result, int size) {
    // size must be at least 1 for back() to exist; both callers deal with sizes of 1 or less
    // before they come here. One byte goes to the terminator, so 10 holds up to 9 characters.
    std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
    result.text(buffer.data(), size);
    buffer.back() = '\0';
    return buffer;
}

// Scoped exclusive hold of a set's or an element's own lock.
template <class T>
class Hold {
  public:
    explicit Hold(T& object) : m_object(object) { m_object.lock(); }
    ~Hold() { m_object.release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    T& m_object;
};

// The caller's reference to a set, given back at the end of the scope.
class SetRef {
  public:
    SetRef(ZynPagingHost& host, ZynPagedSet* set) : m_host(host), m_set(set) {}
    ~SetRef() {
        if (m_set != nullptr) m_host.dropSet(m_set);
    }
    SetRef(const SetRef&) = delete;
    SetRef& operator=(const SetRef&) = delete;
    ZynPagedSet* get() const { return m_set; }

  private:
    ZynPagingHost& m_host;
    ZynPagedSet* m_set;
};

using ItemKey = std::pair<int, int>;

// Update items being handled (one sample at a time per item) and items refused for their
// size, whose further rows are refused too until their last row comes.
class ItemTable {
  public:
    void acquire(ItemKey key) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waits while another sample has the item. The key is not counted per thread, so a thread
        // that acquires it twice waits for itself for ever.
        m_free.wait(lock, [&] { return m_busy.count(key) == 0; });
        m_busy.insert(key);
    }
    void release(ItemKey key) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_busy.erase(key);
        }
        // Waiters may want different keys, so all are woken; a single wake-up could go to one
        // whose key is still busy.
        m_free.notify_all();
    }
    bool refused(ItemKey key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_refused.count(key) != 0;
    }
    // Remembers a refused item; false when the table of them is full.
    void refuse(ItemKey key, std::size_t bound) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_refused.size() < bound) m_refused.insert(key);
    }
    void forget(ItemKey key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refused.erase(key);
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::set<ItemKey> m_busy;
    std::set<ItemKey> m_refused;
};

ItemTable& items() {
    static ItemTable table;
    return table;
}

class ItemHold {
  public:
    explicit ItemHold(ItemKey key) : m_key(key) { items().acquire(m_key); }
    ~ItemHold() { items().release(m_key); }
    ItemHold(const ItemHold&) = delete;
    ItemHold& operator=(const ItemHold&) = delete;

  private:
    ItemKey m_key;
};

void blank(char* field, int width) {
    if (field != nullptr) std::memset(field, ' ', static_cast<std::size_t>(width));
}

// Cuts longer text at the width and writes no terminator. The field must not be null, although
// blank() would accept that.
void putText(char* field, int width, const std::string& text) {
    blank(field, width);
    std::memcpy(field, text.data(), std::min(text.size(), static_cast<std::size_t>(width)));
}

}  // namespace

ZynFetchPager::ZynFetchPager(ZynPagingHost& host, ZynPagingLimits limits)
    : m_host(host), m_limits(limits) {}

void ZynFetchPager::send(ZynPagingRow& row) {
    row.send();
}

// Rounds up: at width 100, size 250 gives 249 / 100 + 1 = 3. The size includes the terminator's
// byte, so size 101 gives 2 although its 100 characters fill one row; the estimate may be high but
// is not too low.
int ZynFetchPager::need(int size, int width) const {
    return size <= 1 ? 1 : (size - 1) / width + 1;
}

void ZynFetchPager::submitGet(ZynPagingRow& row, int luwid, const std::string& mgsys,
                              const ZynSubmitItem& item) {
    SetRef set(m_host, m_host.submitSet(ZynPagingTable::Get, luwid, mgsys));
    if (set.get() == nullptr)
        *row.rc = kRcNotConnected;
    else
        m_host.submit(ZynPagingTable::Get, *set.get(), item);
    send(row);
}

void ZynFetchPager::submitAction(ZynPagingRow& row, int luwid, const std::string& mgsys,
                                 const ZynSubmitItem& item) {
    SetRef set(m_host, m_host.submitSet(ZynPagingTable::Action, luwid, mgsys));
    if (set.get() == nullptr)
        *row.rc = kRcNotConnected;
    else
        m_host.submit(ZynPagingTable::Action, *set.get(), item);
    send(row);
}

void ZynFetchPager::submitUpdate(ZynPagingRow& row, int luwid, const std::string& mgsys, int last,
                                 ZynSubmitItem item, bool internationalized) {
    const ItemKey key{luwid, item.correlatorId};
    // Taking, extending and saving the partial item are separate steps, so a second sample for the
    // same item must wait. Declared first, the hold is released last.
    ItemHold hold(key);
    // From here the partial item is owned locally: each return that does not save it discards the
    // text gathered so far.
    std::unique_ptr<ZynPartialItem> partial = m_host.takePartial(luwid, item.correlatorId);

    // An item refused for its size stays refused up to its last row.
    if (items().refused(key)) {
        if (last != kLastMore) items().forget(key);
        *row.rc = kRcPartialLimit;
        send(row);
        return;
    }
    const std::size_t held = partial != nullptr ? partial->text().size() : 0;
    // With a limit of 1000, 900 characters held and a row of 100 still pass; a row of 101 does
    // not.
    const bool tooLong = held + item.attributes.size() > m_limits.maxPartialText;

    if (last == kLastMore) {
        if (partial == nullptr && m_host.partialCount() >= m_limits.maxPartials) {
            items().refuse(key, m_limits.maxPartials);
            *row.rc = kRcPartialLimit;
            send(row);
            return;
        }
        if (tooLong) {
            // The refusal has to be remembered, or the item's next row would be taken for the
            // first row of a new item.
            items().refuse(key, m_limits.maxPartials);
            *row.rc = kRcPartialLimit;
            send(row);
            return;
        }
        if (partial == nullptr)
            partial =
                m_host.newPartial(luwid, item.correlatorId, item.resourceName, item.resourceType);
        partial->append(item.attributes);
        m_host.savePartial(luwid, item.correlatorId, std::move(partial));
        send(row);
        return;
    }

    // The last or only row of the item: the partial item, if any, ends here. An UPDTYPE
    // other than 1 to 3 goes on with the item: the application refuses it with a code of its
    // own, answered in the fetch like every other outcome of an update.
    if (tooLong) {
        *row.rc = kRcPartialLimit;
        send(row);
        return;
    }
    SetRef set(m_host, m_host.submitSet(ZynPagingTable::Update, luwid, mgsys));
    if (set.get() == nullptr) {
        *row.rc = kRcNotConnected;
        send(row);
        return;
    }
    // Name and type come from the item's first row, since newPartial recorded them; those in the
    // last row are replaced.
    if (partial != nullptr) {
        partial->append(item.attributes);
        item.attributes = partial->text();
        item.resourceName = partial->resourceName();
        item.resourceType = partial->resourceType();
        partial.reset();
    }
    // Whatever the caller set is overruled: a description counts only with a udesc column in an
    // internationalized row and when it is not empty. It is taken from the last row alone.
    item.hasDescription = false;
    if (internationalized && row.udesc != nullptr) {
        putText(row.udesc, kUdescWidth, item.description);
        item.hasDescription = !item.description.empty();
    }
    m_host.submit(ZynPagingTable::Update, *set.get(), item);
    send(row);
}

ZynFetchPager::FetchEnd ZynFetchPager::fetch(ZynPagingTable table, ZynPagingRow& row, int luwid,
                                             const std::string& mgsys, bool internationalized) {
    // At least 2, because one row is kept for the closing state; with 1 no result could ever be
    // sent.
    m_maxRows = std::max(2, m_host.maxRows());
    m_sent = 0;
    SetRef set(m_host, m_host.locateSet(table, luwid, mgsys));
    if (set.get() == nullptr) return FetchEnd::NoSet;
    bool complete = false;
    {
        Hold<ZynPagedSet> hold(*set.get());
        if (!pageResults(table, *set.get(), row, internationalized)) return FetchEnd::RowLimit;
        complete = set.get()->isDone();
        *row.rc = complete ? kRcComplete : kRcMorePending;
        send(row);
    }
    if (!complete) return FetchEnd::MorePending;
    // Called after the set's lock is released: it takes the registry lock, which must come before
    // a set's lock, and the other order could deadlock.
    m_host.removeSetIfDone(set.get());
    return FetchEnd::Complete;
}

bool ZynFetchPager::pageResults(ZynPagingTable table, ZynPagedSet& set, ZynPagingRow& row,
                                bool internationalized) {
    const int count = set.elementCount();
    // The start moves only while i equals it: with elements 0, 1 and 3 returned and 2 still open,
    // it stops at 2. The clamp keeps a stored start from pointing outside the list.
    int start = std::clamp(set.pagingStart(), 0, count);
    for (int i = start; i < count; ++i) {
        bool returned = false;
        const bool go = table == ZynPagingTable::Update
                            ? pageUpdateElement(set.element(i), row, returned)
                            : pageElement(table, set.element(i), row, internationalized, returned);
        // Later fetches start past the elements returned in a row from the start.
        if (returned && i == start) set.setPagingStart(++start);
        if (!go) return false;
    }
    return true;
}

bool ZynFetchPager::pageUpdateElement(ZynPagedElement& element, ZynPagingRow& row, bool& returned) {
    *row.corrid = element.correlatorId();
    Hold<ZynPagedElement> hold(element);
    returned = element.hasBeenReturned();
    if (returned || !element.isDone()) return true;
    ZynPagedResult& result = element.resultAttributes();
    const int size = result.textSize();
    // At width 100 and 5 rows, size 450 needs 5 rows and can never leave one for the closing row,
    // even in an empty fetch. It is answered with one row instead, or every fetch would stop at
    // this element.
    const bool neverFits = need(size, row.blobWidth) >= m_maxRows;
    if (m_sent + (neverFits ? 1 : need(size, row.blobWidth)) >= m_maxRows) {
        *row.rc = kRcRowLimit;
        send(row);
        return false;
    }
    if (neverFits) {
        const bool failed = element.returnCode() != 0;
        *row.rc = failed ? element.returnCode() : kRcResultTooLarge;
        *row.reason = failed ? element.reasonCode() : size;
        *row.last = kLastFinal;
        blank(row.blob, row.blobWidth);
        blank(row.udesc, kUdescWidth);
        send(row);
        ++m_sent;
    } else {
        sendUpdateRows(element, result, row);
    }
    element.returned();
    returned = true;
    return true;
}

bool ZynFetchPager::pageElement(ZynPagingTable table, ZynPagedElement& element, ZynPagingRow& row,
                                bool internationalized, bool& returned) {
    blank(row.blob, row.blobWidth);
    *row.rc = 0;
    *row.reason = 0;
    *row.corrid = element.correlatorId();
    Hold<ZynPagedElement> hold(element);
    returned = element.hasBeenReturned();
    if (returned) return true;
    if (element.returnCode() != 0) {
        // The row is counted before it is tested: with 5 rows, m_sent going from 3 to 4 sends,
        // from 4 to 5 ends the fetch and leaves the element for the next one.
        ++m_sent;
        if (m_sent >= m_maxRows) {
            *row.rc = kRcRowLimit;
            send(row);
            return false;
        }
        *row.rc = element.returnCode();
        *row.reason = element.reasonCode();
        send(row);
        element.returned();
        returned = true;
        return true;
    }
    // Each result is dropped once sent, so an element cut off by the limit resumes with its first
    // unsent result. Results of an element not yet done are sent as well.
    while (ZynPagedResult* result = element.firstResult()) {
        if (!sendResult(*result, row, table == ZynPagingTable::Get, internationalized)) {
            *row.rc = kRcRowLimit;
            send(row);
            return false;
        }
        element.dropFirstResult();
    }
    if (element.isDone() && element.firstResult() == nullptr) {
        element.returned();
        returned = true;
    }
    return true;
}

bool ZynFetchPager::sendResult(ZynPagedResult& result, ZynPagingRow& row, bool withDescription,
                               bool internationalized) {
    const int width = row.blobWidth;
    const int size = result.textSize();
    const int rows = need(size, width);
    if (rows >= m_maxRows) {
        // One row stands for the whole text and carries its size. Returning true makes the caller
        // drop the result, so it does not block later ones.
        if (m_sent + 1 >= m_maxRows) return false;
        *row.restype = result.resourceType();
        sendTooLarge(row, size);
        return true;
    }
    if (m_sent + rows >= m_maxRows) return false;
    if (size <= 1) return true;

    const std::vector<char> buffer = terminatedText(result, size);
    const int length = static_cast<int>(std::strlen(buffer.data()));
    *row.last = kLastMore;
    *row.restype = result.resourceType();
    // Pieces follow the real length, not the estimate: 250 characters at width 100 go out as 100,
    // 100 and 50, with the last marked final. An empty text sends one blank row.
    const int chunks = length == 0 ? 1 : (length - 1) / width + 1;
    for (int k = 1; k <= chunks; ++k) {
        blank(row.blob, width);
        const int offset = (k - 1) * width;
        int count = width;
        if (k == chunks) {
            *row.last = kLastFinal;
            count = length - offset;
            if (withDescription && internationalized && row.udesc != nullptr) {
                blank(row.udesc, kUdescWidth);
                result.description(row.udesc, kUdescWidth);
            }
        }
        std::memcpy(row.blob, buffer.data() + offset, static_cast<std::size_t>(count));
        send(row);
        ++m_sent;
    }
    return true;
}

void ZynFetchPager::sendUpdateRows(ZynPagedElement& element, ZynPagedResult& result,
                                   ZynPagingRow& row) {
    const int width = row.blobWidth;
    const int size = result.textSize();
    *row.rc = element.returnCode();
    *row.reason = element.reasonCode();
    *row.last = kLastMore;
    // Unlike sendResult, which sends nothing for an empty result, this still sends a row, because
    // the row carries the outcome of the update.
    if (size <= 1) {
        *row.last = kLastFinal;
        blank(row.blob, width);
        blank(row.udesc, kUdescWidth);
        send(row);
        ++m_sent;
        return;
    }
    const std::vector<char> buffer = terminatedText(result, size);
    const int length = static_cast<int>(std::strlen(buffer.data()));
    const int chunks = length == 0 ? 1 : (length - 1) / width + 1;
    for (int k = 1; k <= chunks; ++k) {
        blank(row.blob, width);
        blank(row.udesc, kUdescWidth);
        const int offset = (k - 1) * width;
        int count = width;
        if (k == chunks) {
            *row.last = kLastFinal;
            count = length - offset;
        }
        std::memcpy(row.blob, buffer.data() + offset, static_cast<std::size_t>(count));
        send(row);
        ++m_sent;
    }
}

void ZynFetchPager::sendTooLarge(ZynPagingRow& row, int size) {
    blank(row.blob, row.blobWidth);
    *row.rc = kRcResultTooLarge;
    *row.reason = size;
    *row.last = kLastFinal;
    send(row);
    // The codes are cleared after the send, because sendResult sets none and the next result's
    // rows would carry them.
    ++m_sent;
    *row.rc = 0;
    *row.reason = 0;
}
