// What the submit-and-fetch pager (ZynFetchPager) needs of the agent: views of a pending
// request set, of its element requests and of their results, the partial items of an
// update, and a host that finds, makes, removes and fills request sets.
//
// The pager never owns a set: locateSet and submitSet hand it a reference that it gives
// back with dropSet. Results and partial items it is handed belong to their element or
// to the pager as stated per call. The pager calls these from framework sample threads;
// every implementation must be safe for several samples at once. lock/release of sets
// and elements are the objects' own exclusive locks (held for the whole fetch pass and
// while one element is read and changed).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// One result of an element request: an attribute set and the resource type it is about.
class ZynPagedResult {
  public:
    virtual ~ZynPagedResult() = default;
    // Size in bytes of the text form with its NUL (the attribute set's estimate).
    virtual int textSize() const = 0;
    // Writes the text form, NUL-terminated and cut to size - 1 bytes.
    virtual void text(char* buffer, int size) const = 0;
    virtual int resourceType() const = 0;
    // Writes the UTF-8 description of the result into the column (width bytes, already
    // blank); false when the result carries none or it cannot be converted.
    virtual bool description(char* column, int width) = 0;
};

// One element request of a set.
class ZynPagedElement {
  public:
    virtual ~ZynPagedElement() = default;
    virtual void lock() = 0;
    virtual void release() = 0;
    virtual int correlatorId() const = 0;
    virtual bool hasBeenReturned() const = 0;
    virtual void returned() = 0;
    virtual int returnCode() const = 0;
    virtual int reasonCode() const = 0;
    virtual bool isDone() const = 0;
    // The first result not yet sent, or null; owned by the element.
    virtual ZynPagedResult* firstResult() = 0;
    // Takes the first result out of the list and destroys it.
    virtual void dropFirstResult() = 0;
    // The element's own result attributes (update elements); owned by the element.
    virtual ZynPagedResult& resultAttributes() = 0;
};

// A pending request set: its elements in the order of submission.
class ZynPagedSet {
  public:
    virtual ~ZynPagedSet() = default;
    virtual void lock() = 0;
    virtual void release() = 0;
    virtual bool isDone() const = 0;
    virtual int elementCount() const = 0;
    virtual ZynPagedElement& element(int index) = 0;
    // Where fetches start: every element before it has been returned. Kept with the set
    // (under its lock) so that a long unit of work is not walked from its start on every
    // fetch; a set that keeps none always starts at 0.
    virtual int pagingStart() const { return 0; }
    virtual void setPagingStart(int) {}
};

// The text of one update item collected over several rows.
class ZynPartialItem {
  public:
    virtual ~ZynPartialItem() = default;
    virtual void append(const std::string& piece) = 0;
    virtual const std::string& text() const = 0;
    virtual const std::string& resourceName() const = 0;
    virtual int resourceType() const = 0;
};

// The three request tables that page.
enum class ZynPagingTable { Get, Update, Action };

// One item of a submit, as the pager hands it to the host.
struct ZynSubmitItem {
    std::string resourceName;
    int resourceType = 0;
    int correlatorId = 0;
    std::string userId;
    // Get: the resource list (ATTRBLOB); update: the item's whole attribute text;
    // action: the input attributes (INATTR).
    std::string attributes;
    // Update only: the UPDTYPE as given (1 create, 2 alter, 3 delete; any other value is
    // left for the application to refuse).
    int updateType = 0;
    // Update only: the UTF-8 description to apply (internationalized server, one-row item).
    std::string description;
    bool hasDescription = false;
    // Action only.
    int actionType = 0;
};

class ZynPagingHost {
  public:
    virtual ~ZynPagingHost() = default;

    // The row limit of one fetch (at least 2).
    virtual int maxRows() const = 0;
    // For a fetch: the pending set of the table's kind for the unit of work, with a
    // reference for the caller; null when there is none.
    virtual ZynPagedSet* locateSet(ZynPagingTable table, int luwid, const std::string& mgsys) = 0;
    // For a submit: the pending set, or a new one made and registered in the same step when
    // there is none and the managed system is connected (null when it is not). The set is
    // held for the caller and cannot complete until dropSet.
    virtual ZynPagedSet* submitSet(ZynPagingTable table, int luwid, const std::string& mgsys) = 0;
    // Gives back the reference of locateSet or submitSet.
    virtual void dropSet(ZynPagedSet* set) = 0;
    // Takes the set out of the registry when it is still done (called after its lock was
    // given up, so a submit may have re-opened it meanwhile); destroys it with its
    // elements once the last reference is gone.
    virtual void removeSetIfDone(ZynPagedSet* set) = 0;

    // Adds the elements of a submit to the set and starts them: get, one element per
    // resource named in the list; update and action, one element.
    virtual void submit(ZynPagingTable table, ZynPagedSet& set, const ZynSubmitItem& item) = 0;

    // Partial items of updates, kept by the host between samples.
    virtual std::unique_ptr<ZynPartialItem> takePartial(int luwid, int corrid) = 0;
    virtual std::unique_ptr<ZynPartialItem> newPartial(int luwid, int corrid,
                                                       const std::string& resourceName,
                                                       int resourceType) = 0;
    virtual void savePartial(int luwid, int corrid, std::unique_ptr<ZynPartialItem> item) = 0;
    // The number of partial items kept.
    virtual std::size_t partialCount() const = 0;
};
