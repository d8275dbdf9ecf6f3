/*
 * Lets the pager work on the application's request sets, elements and results through thin views
 * that forward to them. A set is located or created under the registry lock and travels as a
 * SetView until dropSet gives its reference back. Locking the SetView takes the snapshot of
 * elements that the pager then walks by index. Submitted items are parsed into attributes, made
 * into elements by the application's factories and handed to the set for processing. Partial items
 * pass between application and pager by ownership.
 */
#include "ZynAgentPagingHost.h"

#include <vector>

#include "CMAgentApplication.h"
#include "CMAgentResourceRequest.h"
#include "CMAgentResourceRequestSet.h"
#include "CMAgentResourceResult.h"
#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMAttributeSetIterator.h"
#include "CMConnectedCfgSys.h"
#include "CMPartialAgentRequest.h"
#include "RWSlistCollectables.h"
#include "ZYN_UTF8.h"

namespace {

constexpr short kResourceKey = 80;
constexpr short kQualifierKey = 83;

// Updates and actions are looked up under the same request type, so a lookup for one can find the
// other's set; each caller checks the result with ofKind.
CMAgentRequest::_RequestType requestType(ZynPagingTable table) {
    return table == ZynPagingTable::Get ? CMAgentRequest::GetResourceRequestSet
                                        : CMAgentRequest::UpdateResourceRequestSet;
}

// True when the set is of the table's own kind (update and action sets share a type).
bool ofKind(ZynPagingTable table, CMAgentResourceRequestSet* set) {
    switch (table) {
        case ZynPagingTable::Get:
            return dynamic_cast<CMAgentGetResourceRequestSet*>(set) != nullptr;
        case ZynPagingTable::Update:
            return dynamic_cast<CMAgentUpdateResourceRequestSet*>(set) != nullptr;
        case ZynPagingTable::Action:
            return dynamic_cast<CMAgentResourceActionRequestSet*>(set) != nullptr;
    }
    return false;
}

RWCString toRW(const std::string& text) {
    return RWCString(text.data(), text.size());
}

// The application's registry lock, held exclusively for the scope.
class RegistryHold {
  public:
    explicit RegistryHold(CMAgentApplication& app) : m_app(app) {
        m_held = m_app.lock(ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_WAIT) == 0;
    }
    ~RegistryHold() {
        if (m_held) m_app.release(ZYN_LOCK_EXCLUSIVE);
    }
    RegistryHold(const RegistryHold&) = delete;
    RegistryHold& operator=(const RegistryHold&) = delete;

  private:
    CMAgentApplication& m_app;
    bool m_held = false;
};

// Shows one attribute set to the pager as a result. It owns nothing: the system name must outlive
// it, and bind must come before any other call, since m_attributes starts as null.
class ResultView : public ZynPagedResult {
  public:
    explicit ResultView(const RWCString& system) : m_system(system) {}
    void bind(CMAttributeSet* attributes, int type) {
        m_attributes = attributes;
        m_type = type;
    }
    int textSize() const override { return m_attributes->getCharAttributeSize(); }
    void text(char* buffer, int size) const override {
        m_attributes->getCharAttribute(buffer, size);
    }
    int resourceType() const override { return m_type; }
    // Translates the description attribute with the coded character set of the set's system and
    // writes it as UTF-8. If there is no such attribute or its translation fails, the column is
    // left as it was, so the caller blanks it first.
    bool description(char* column, int width) override {
        CMAttribute* desc = findDescAttr(m_attributes, 0);
        if (desc == nullptr) return false;
        if (translateAttrValue(desc, 1, findCodedCharSetId(&m_system), 0) == 0) return false;
        return createUTF8Desc(*desc, column, width) != 0;
    }

  private:
    const RWCString& m_system;
    CMAttributeSet* m_attributes = nullptr;
    int m_type = 0;
};

class ElementView : public ZynPagedElement {
  public:
    explicit ElementView(const RWCString& system) : m_result(system), m_attributes(system) {}
    void bind(CMAgentResourceRequest* element) { m_element = element; }
    void lock() override { m_element->lock(ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_WAIT); }
    void release() override { m_element->release(ZYN_LOCK_EXCLUSIVE); }
    int correlatorId() const override { return m_element->correlatorId(); }
    bool hasBeenReturned() const override { return m_element->hasBeenReturned() != 0; }
    void returned() override { m_element->returned(); }
    int returnCode() const override { return m_element->getReturnCode(); }
    int reasonCode() const override { return m_element->getReasonCode(); }
    bool isDone() const override { return m_element->isDone() != 0; }
    // Returns the same view each time, bound to the head of the result list. The pointer is good
    // until dropFirstResult deletes the result behind it; null means that no result is waiting.
    ZynPagedResult* firstResult() override {
        auto* result = static_cast<CMAgentResourceResult*>(m_element->getResults().first());
        if (result == nullptr) return nullptr;
        m_result.bind(&result->getAttributes(), static_cast<int>(result->getResourceType()));
        return &m_result;
    }
    void dropFirstResult() override { delete m_element->getResults().removeFirst(); }
    ZynPagedResult& resultAttributes() override {
        m_attributes.bind(&m_element->getResultAttributes(), 0);
        return m_attributes;
    }

  private:
    CMAgentResourceRequest* m_element = nullptr;
    ResultView m_result;
    ResultView m_attributes;
};

// The pager visits one element at a time, so one element view serves them all.
class SetView : public ZynPagedSet {
  public:
    // m_system must stay declared before m_view: members are built in declaration order, and the
    // view keeps a reference to the name.
    SetView(CMAgentResourceRequestSet* set, bool submitting)
        : m_set(set), m_submitting(submitting), m_system(set->getCfgSysName()), m_view(m_system) {}
    void lock() override {
        m_set->lock(ZYN_LOCK_EXCLUSIVE, ZYN_LOCK_WAIT);
        // The elements not yet returned, as they stand; the list does not change while the
        // lock is held, and a returned element stays returned.
        m_elements.clear();
        RWSlistCollectablesIterator it(m_set->getPendingElements());
        while (RWCollectable* item = it()) {
            auto* element = static_cast<CMAgentResourceRequest*>(item);
            if (element->hasBeenReturned() == 0) m_elements.push_back(element);
        }
    }
    void release() override { m_set->release(ZYN_LOCK_EXCLUSIVE); }
    bool isDone() const override { return m_set->isDone() != 0; }
    int elementCount() const override { return static_cast<int>(m_elements.size()); }
    // Rebinds the one shared view, so the element before must be released first: its Hold would
    // otherwise release the lock of the new element. The index must be below elementCount(), as it
    // is not checked.
    ZynPagedElement& element(int index) override {
        m_view.bind(m_elements[static_cast<std::size_t>(index)]);
        return m_view;
    }

    CMAgentResourceRequestSet* set() const { return m_set; }
    bool submitting() const { return m_submitting; }
    const RWCString& system() const { return m_system; }

  private:
    CMAgentResourceRequestSet* m_set;
    bool m_submitting;
    RWCString m_system;
    ElementView m_view;
    std::vector<CMAgentResourceRequest*> m_elements;
};

// Owns the application's partial request and keeps a std::string copy of its text and name for the
// pager. The request is deleted with the view unless take() is called.
class PartialView : public ZynPartialItem {
  public:
    explicit PartialView(CMPartialAgentRequest* partial)
        : m_partial(partial),
          m_text(partial->getText().data(), partial->getText().length()),
          m_name(partial->getResourceName().data(), partial->getResourceName().length()) {}
    void append(const std::string& piece) override {
        m_partial->append(toRW(piece));
        m_text += piece;
    }
    const std::string& text() const override { return m_text; }
    const std::string& resourceName() const override { return m_name; }
    int resourceType() const override { return static_cast<int>(m_partial->getResourceType()); }
    CMPartialAgentRequest* take() { return m_partial.release(); }

  private:
    std::unique_ptr<CMPartialAgentRequest> m_partial;
    std::string m_text;
    std::string m_name;
};

// Takes the qualifier attribute (key 83, type 0) out of the set; its first value.
RWCString takeQualifier(CMAttributeSet& attributes) {
    RWCString qualifier;
    CMAttribute* found = attributes.findAttrKey(kQualifierKey, static_cast<short>(0));
    if (found == nullptr) return qualifier;
    // The value is read first, because the attribute is then deleted. With no such attribute the
    // qualifier stays empty.
    found->getValue(qualifier, 0);
    delete attributes.remove(found);
    return qualifier;
}

}  // namespace

ZynAgentPagingHost::ZynAgentPagingHost(CMAgentApplication& application)
    : m_application(application) {}

ZynAgentPagingHost::~ZynAgentPagingHost() = default;

int ZynAgentPagingHost::maxRows() const {
    return m_application.getMaxRowsToReturn();
}

ZynPagedSet* ZynAgentPagingHost::locateSet(ZynPagingTable table, int luwid,
                                           const std::string& mgsys) {
    // The lock covers both the lookup and addReference, so that removeSetIfDone cannot take the
    // set out of the registry in between.
    RegistryHold hold(m_application);
    CMAgentResourceRequestSet* set =
        m_application.locatePendingRequest(luwid, toRW(mgsys), requestType(table));
    if (set == nullptr || !ofKind(table, set)) return nullptr;
    set->addReference();
    return new SetView(set, false);
}

// Joins the pending set of this unit of work or, if there is none, creates and registers one. The
// registry lock is held throughout, so that two submits for the same unit of work do not both
// create a set.
ZynPagedSet* ZynAgentPagingHost::submitSet(ZynPagingTable table, int luwid,
                                           const std::string& mgsys) {
    const RWCString system = toRW(mgsys);
    RegistryHold hold(m_application);
    CMAgentResourceRequestSet* set =
        m_application.locatePendingRequestForSubmit(luwid, system, requestType(table));
    if (set != nullptr) {
        // A set found here already has its reference and its submit under way, which is why
        // neither is added, and why the other path has to undo both.
        if (ofKind(table, set)) return new SetView(set, true);
        // The unit of work belongs to another table: nothing is added to it.
        set->endSubmit();
        CMSerializedObject::dropReference(set);
        return nullptr;
    }
    CMConnectedCfgSys* connected = m_application.findConnectionHeld(system);
    if (connected == nullptr) return nullptr;
    CMSerializedObject::dropReference(connected);
    switch (table) {
        case ZynPagingTable::Get:
            set = m_application.createGetResourceRequestSet(system, luwid);
            break;
        case ZynPagingTable::Update:
            set = m_application.createUpdateResourceRequestSet(system, luwid);
            break;
        case ZynPagingTable::Action:
            set = m_application.createResourceActionRequestSet(system, luwid);
            break;
    }
    if (set == nullptr) return nullptr;
    // A new set gets here what a located one brings along: a reference for the view and a submit
    // under way, both in place before the registry can hand the set to others.
    set->addReference();
    set->beginSubmit();
    m_application.definePendingRequest(*set);
    return new SetView(set, true);
}

void ZynAgentPagingHost::dropSet(ZynPagedSet* set) {
    auto* view = static_cast<SetView*>(set);
    // endSubmit needs the set alive, so it comes before the reference is dropped; after that the
    // set may be gone and only the view is left to delete.
    if (view->submitting()) view->set()->endSubmit();
    CMSerializedObject::dropReference(view->set());
    delete view;
}

// Removal is decided again under the registry lock. A submit takes the same lock to find its set,
// so it either joins before the check or no longer finds the set.
void ZynAgentPagingHost::removeSetIfDone(ZynPagedSet* set) {
    auto* view = static_cast<SetView*>(set);
    CMAgentResourceRequestSet* removed = nullptr;
    {
        RegistryHold hold(m_application);
        if (view->set()->isDone() == 0) return;
        removed = m_application.removePendingRequest(*view->set());
    }
    // This drops the registry's reference, outside its lock; the set stays alive through the
    // view's own reference until dropSet.
    CMSerializedObject::dropReference(removed);
}

void ZynAgentPagingHost::submit(ZynPagingTable table, ZynPagedSet& set, const ZynSubmitItem& item) {
    auto& view = static_cast<SetView&>(set);
    const RWCString userId = toRW(item.userId);
    CMAttributeSet attributes(item.attributes.c_str(), 1);
    CMAgentResourceRequest* element = nullptr;

    if (table == ZynPagingTable::Get) {
        auto* getSet = static_cast<CMAgentGetResourceRequestSet*>(view.set());
        std::vector<CMAgentResourceRequest*> elements;
        {
            CMAttributeSetIterator it(attributes, ZYN_LOCK_SHARED);
            while (CMAttribute* a = it.getNext()) {
                if (a->getAttrApplType() != 0 || a->getApplAttrKey() != kResourceKey) continue;
                RWCString name, qualifier;
                int valid = 0;
                a->getValue(name, 0);
                const int type = a->getValue(valid, 1);
                const int corrid = a->getValue(valid, 2);
                // From an attribute with the values name, 5, 7 and a qualifier, the element gets
                // type 5 and correlator id 7. With just three values the test fails and the
                // qualifier stays empty.
                if (a->getCount() > 3) a->getValue(qualifier, 3);
                CMAgentResourceRequest* e = m_application.createGetResourceRequest(
                    getSet, name, CMResourceType(type), corrid, userId, qualifier.data());
                if (e != nullptr) elements.push_back(e);
            }
        }
        // Processing starts after the elements have been created and the iterator over the
        // attributes is gone.
        for (CMAgentResourceRequest* e : elements) view.set()->processResourceRequest(*e);
        return;
    }

    if (table == ZynPagingTable::Update) {
        // Kinds 1 to 3 name the updates; any other UPDTYPE is handed on as kind 4, which
        // names none, for the application's element to refuse.
        const auto kind =
            item.updateType >= CMAgentResourceRequest::Create &&
                    item.updateType <= CMAgentResourceRequest::Delete
                ? static_cast<CMAgentResourceRequest::_ResourceRequestType>(item.updateType)
                : CMAgentResourceRequest::ResourceAction;
        // A description that cannot be converted, or whose attribute key comes out as 0, is
        // skipped and the update goes on without it.
        if (item.hasDescription) {
            CMAttribute desc;
            if (getUTF8Desc(item.description.c_str(), desc, 1,
                            findCodedCharSetId(&view.system())) != 0 &&
                static_cast<int>(desc.getFullAttrKey().getFullAttrKey()) != 0) {
                if (CMAttribute* same = attributes.findAttrKey(desc.getAttrKey()))
                    *same = desc;
                else
                    attributes.insertIfUnique(new CMAttribute(desc));
            }
        }
        // Taken out before the element is made, so the element gets the qualifier as a parameter
        // and not as an attribute to update.
        const RWCString qualifier = takeQualifier(attributes);
        element = m_application.createUpdateResourceRequest(
            static_cast<CMAgentUpdateResourceRequestSet*>(view.set()), toRW(item.resourceName),
            CMResourceType(item.resourceType), item.correlatorId, userId, attributes, kind,
            qualifier.data());
    } else {
        const RWCString qualifier = takeQualifier(attributes);
        element = m_application.createResourceActionRequest(
            static_cast<CMAgentResourceActionRequestSet*>(view.set()), toRW(item.resourceName),
            CMResourceType(item.resourceType), item.correlatorId, userId, attributes,
            item.actionType, qualifier.data());
    }
    if (element != nullptr) view.set()->processResourceRequest(*element);
}

// The caller becomes the owner: a partial item that does not come back through savePartial is
// deleted with its view.
std::unique_ptr<ZynPartialItem> ZynAgentPagingHost::takePartial(int luwid, int corrid) {
    CMPartialAgentRequest* partial = m_application.getPartialAgentRequest(luwid, corrid);
    if (partial == nullptr) return nullptr;
    return std::make_unique<PartialView>(partial);
}

std::unique_ptr<ZynPartialItem> ZynAgentPagingHost::newPartial(int luwid, int corrid,
                                                               const std::string& name, int type) {
    return std::make_unique<PartialView>(
        new CMPartialAgentRequest(luwid, corrid, toRW(name), CMResourceType(type)));
}

void ZynAgentPagingHost::savePartial(int, int, std::unique_ptr<ZynPartialItem> item) {
    // The ids are not needed, as the request got its own when it was made. The cast relies on the
    // item coming from takePartial or newPartial. take() leaves the view empty, so destroying it
    // at the end does not delete the saved request.
    auto* view = static_cast<PartialView*>(item.get());
    CMPartialAgentRequest* partial = view->take();
    m_application.savePartialAgentRequest(*partial);
}

std::size_t ZynAgentPagingHost::partialCount() const {
    return static_cast<std::size_t>(m_application.getNumPartialRequests());
}
