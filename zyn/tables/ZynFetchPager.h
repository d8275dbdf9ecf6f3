// ZynFetchPager: the submit-and-fetch paging of the get-resource, update-resource and
// resource-action tables. A submit finds or makes the unit of work's request set and adds
// elements to it (444 when the managed system is not connected); update items that span
// several rows are collected as partial items first. A fetch pages the results of the
// set's finished elements out as rows of attribute-text chunks (512 bytes in ATTRBLOB, 256
// in OUTATTR for actions) with the continuation flag LAST (2 more chunks follow, 1 last),
// one error row per failed element, and ends with one status row: 222 not complete, 223
// row limit reached (the rest waits for the next fetch), 224 complete (the set is removed).
// A get submit whose resource list names no resource (no key-80 attribute) makes a set
// without elements: it counts as done, so its first fetch answers 224 and removes it rather
// than answering 222 on every fetch for a request that can never complete.
//
// Every row is the one row buffer of the sample as it stands: a step changes only the
// columns it names, so status and limit rows carry what the row before them left in
// CORRID, REASON, RESTYPE, LAST and the text columns; servers read only RC of those rows.
//
// The pager owns nothing; the host (ZynPagingHost) owns the sets. Set and element locks
// are held through scoped guards, so an exception that ends a fetch gives them up. Rows of
// one update item are handled one sample at a time (a process-wide lock per LUWID and
// CORRID), so rows that arrive at once are joined whole and in turn. Any framework thread
// may use a pager; make one per sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ZynPagingHost.h"

// The columns of a table's row that paging writes, and how the row is sent.
struct ZynPagingRow {
    char* blob = nullptr;  // ATTRBLOB or OUTATTR
    int blobWidth = 0;     // 512 or 256
    std::int32_t* rc = nullptr;
    std::int32_t* reason = nullptr;
    std::int32_t* corrid = nullptr;
    std::int32_t* restype = nullptr;
    std::int32_t* last = nullptr;
    char* udesc = nullptr;  // UDESC_VAL (128 bytes), null for the action table
    // Sends the row as it stands.
    std::function<void()> send;
};

// Bounds of the partial items of updates.
struct ZynPagingLimits {
    std::size_t maxPartialText = 1024 * 1024;
    std::size_t maxPartials = 10000;
};

class ZynFetchPager {
  public:
    static constexpr int kUdescWidth = 128;

    // Codes of the RC column.
    static constexpr int kRcMorePending = 222;
    static constexpr int kRcRowLimit = 223;
    static constexpr int kRcComplete = 224;
    static constexpr int kRcNotConnected = 444;
    // Error row of a result too large to fit any fetch; REASON holds its text size. The
    // result is dropped, so the unit of work can still complete.
    static constexpr int kRcResultTooLarge = 446;
    // Update item whose collected text or the number of items being collected is over
    // its bound; the item is dropped.
    static constexpr int kRcPartialLimit = 448;

    static constexpr int kLastMore = 2;
    static constexpr int kLastFinal = 1;

    // What a fetch ended with.
    enum class FetchEnd { NoSet, MorePending, RowLimit, Complete };

    ZynFetchPager(ZynPagingHost& host, ZynPagingLimits limits = {});

    // Submit of the get-resource table: item.attributes holds the resource list.
    void submitGet(ZynPagingRow& row, int luwid, const std::string& mgsys,
                   const ZynSubmitItem& item);
    // Submit of the resource-action table: item.attributes holds the input attributes.
    void submitAction(ZynPagingRow& row, int luwid, const std::string& mgsys,
                      const ZynSubmitItem& item);
    // One row of an update item: last is the row's LAST (2 more rows follow), item the
    // row's values (attributes its ATTRBLOB piece, description its UDESC_VAL filter).
    void submitUpdate(ZynPagingRow& row, int luwid, const std::string& mgsys, int last,
                      ZynSubmitItem item, bool internationalized);

    // A fetch of the table's results for the unit of work (no row when it has no set).
    FetchEnd fetch(ZynPagingTable table, ZynPagingRow& row, int luwid, const std::string& mgsys,
                   bool internationalized);

  private:
    // Pages the set's results out; false when the row limit stopped the pass.
    bool pageResults(ZynPagingTable table, ZynPagedSet& set, ZynPagingRow& row,
                     bool internationalized);
    // One element's rows; false when the row limit stopped the pass. returned tells
    // whether the element is returned at the end.
    bool pageElement(ZynPagingTable table, ZynPagedElement& element, ZynPagingRow& row,
                     bool internationalized, bool& returned);
    bool pageUpdateElement(ZynPagedElement& element, ZynPagingRow& row, bool& returned);
    // The result's chunks, or the row limit (false) or the too-large row.
    bool sendResult(ZynPagedResult& result, ZynPagingRow& row, bool withDescription,
                    bool internationalized);
    void sendUpdateRows(ZynPagedElement& element, ZynPagedResult& result, ZynPagingRow& row);
    void sendTooLarge(ZynPagingRow& row, int size);
    int need(int size, int width) const;
    void send(ZynPagingRow& row);

    ZynPagingHost& m_host;
    ZynPagingLimits m_limits;
    int m_maxRows = 2;
    int m_sent = 0;
};
