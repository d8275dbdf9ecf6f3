/*
 * Carries out queue-manager calls over one connection and reports each outcome as a returned code
 * or as a ZVException set through an out-parameter. Connect fills m_name and m_hconn, which the
 * later calls depend on. ZVQueueOpen stores the handle in the caller's ZVOpenQueue and lists that
 * queue in m_openQueues; ZVCloseQueue undoes both, and the destructor does so for queues still
 * listed. Calls that return a code use 0 for success, either a reason code or one of the agent's
 * own ZVI values otherwise. Apart from commit and backout, the calls are also passed to the trace
 * sink when it is active.
 */
#include "ZVInterface.h"

#include <cstring>
#include <vector>

#include "PCFMessage.h"
#include "SnapHex.h"
#include "TPXVentrixTraceEntry.h"
#include "TPXVentrixTraceSink.h"
#include "ZVConstants.h"
#include "ZVException.h"
#include "ZVGetMessageOptions.h"
#include "ZVMessage.h"
#include "ZVObjectDescriptor.h"
#include "ZVOpenQueue.h"
#include "ZVPutMessageOptions.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCMIMI");

namespace {

constexpr std::uint32_t kDumpReceived = 0x08;
constexpr std::uint32_t kDumpSent = 0x04;

long textLength(const char* text) {
    return static_cast<long>(std::strlen(text));
}

// 32-bit copies of the caller's selector or attribute array (the pipe carries 32 bits).
std::vector<std::int32_t> narrow(const long* values, long count) {
    // A count of 0 or less gives an empty vector, and a null array gives zeros, so data() can be
    // passed on with the matching count.
    std::vector<std::int32_t> out(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = values != nullptr ? static_cast<std::int32_t>(values[i]) : 0;
    return out;
}

}  // namespace

ZVInterface::ZVInterface() = default;

ZVInterface::~ZVInterface() {
    // Handles are valid only within their connection, so the manager object and the queues are
    // closed before ZVDISC. Results are recorded but not acted on, since a destructor has nobody
    // to report to.
    if (IsConnected()) {
        if (m_qmgrObject != 0) {
            std::int32_t cc = 0;
            std::int32_t rc = 0;
            m_connection.ZV_ZVCLOSE(m_hconn, &m_qmgrObject, 0, &cc, &rc);
            record(
                "ZVCLOSE", cc, rc,
                {{"ObjectHandle", &m_qmgrObject, 4}, {"Queue Manager Name", m_name, nameLength()}});
            m_qmgrObject = 0;
        }
    }
    // Queues still open are closed and detached; their owners delete them.
    while (RWCollectable* item = m_openQueues.get()) {
        // get() also takes the item off the list, which is what lets this loop end.
        auto* queue = static_cast<ZVOpenQueue*>(item);
        if (IsConnected() && queue->m_handle != 0) {
            std::int32_t cc = 0;
            std::int32_t rc = 0;
            m_connection.ZV_ZVCLOSE(m_hconn, &queue->m_handle, 0, &cc, &rc);
            record("ZVCLOSE", cc, rc,
                   {{"ObjectHandle", &queue->m_handle, 4},
                    {"Queue Manager Name", m_name, nameLength()},
                    {"Queue Name", queue->m_queueName, textLength(queue->m_queueName)}});
        }
        // Done even without a connection: the queue objects live on with their owners and must not
        // keep a pointer to this destroyed interface.
        queue->m_handle = 0;
        queue->m_interface = nullptr;
    }
    if (IsConnected()) {
        std::int32_t cc = 0;
        std::int32_t rc = 0;
        m_connection.ZV_ZVDISC(&m_hconn, &cc, &rc);
        ZYN_TRACE_IF(VOK1_DETAIL,
                     "ZVDISC issued for manager %s .  Completion Code = %i  Reason = %i", m_name,
                     cc, rc);
        record("ZVDISC", cc, rc,
               {{"Queue Manager Name", m_name, nameLength()}, {"Connection Handle", &m_hconn, 4}});
        m_hconn = 0;
    }
    // The embedded connection ends the proxy when it is destroyed.
}

long ZVInterface::nameLength() const {
    // A name of 48 characters uses the whole field, so the count stops there instead of looking
    // for a terminator.
    return static_cast<long>(strnlen(m_name, 48));
}

void ZVInterface::record(const char* operation, long completionCode, long reasonCode,
                         std::initializer_list<Argument> arguments) {
    // Leaving early spares the allocation and the copying of arguments when nobody is tracing.
    if (!TPXVentrixTraceSink::active()) return;
    auto* entry = new TPXVentrixTraceEntry(operation, completionCode, reasonCode);
    if (entry == nullptr) return;
    for (const Argument& a : arguments)
        entry->newArgument(a.title, a.value, static_cast<int>(a.length));
    TPXVentrixTraceSink::record(entry);
}

long ZVInterface::Connect(const char* qmgrName) {
    // Scanning 49 bytes is enough to tell a full name from one too long: 48 characters pass, 49
    // are refused before m_name or the connection is touched.
    if (qmgrName != nullptr && strnlen(qmgrName, 49) > 48) {
        // The cut name could be another queue manager's.
        record("ZVCONN", ZVCC_FAILED, ZVRC_Q_MGR_NAME_ERROR,
               {{"Queue Manager Name", qmgrName, 48}});
        return ZVRC_Q_MGR_NAME_ERROR;
    }
    // Clearing the whole field first pads a short name with zeros and removes the rest of a longer
    // earlier one. A null name is sent as 48 blanks.
    std::memset(m_name, 0, sizeof m_name);
    if (qmgrName == nullptr)
        std::memset(m_name, ' ', 48);
    else
        std::memcpy(m_name, qmgrName, std::strlen(qmgrName));
    std::int32_t cc = 0;
    std::int32_t rc = 0;
    m_connection.ZV_ZVCONN(m_name, &m_hconn, &cc, &rc);
    // An object handle from an earlier connection means nothing in this one; at 0, ManagerInquire
    // opens the object again.
    m_qmgrObject = 0;
    ZYN_TRACE_IF(VOK1_DETAIL, "ZVCONN issued for manager %s .  Completion Code = %i  Reason = %i",
                 m_name, cc, rc);
    if (cc == ZVCC_OK)
        record("ZVCONN", cc, rc,
               {{"Queue Manager Name", m_name, nameLength()}, {"Connection Handle", &m_hconn, 4}});
    else
        record("ZVCONN", cc, rc, {{"Queue Manager Name", m_name, nameLength()}});
    // Being connected already serves the caller as well as a new connection, so this warning
    // counts as success.
    if (cc == ZVCC_WARNING && rc == ZVRC_ALREADY_CONNECTED) return 0;
    // A failure without a reason would look like success, as 0 means connected. With completion
    // code 2 and reason 0 the caller gets 2.
    if (rc == 0 && cc != 0) return cc;
    return rc;
}

long ZVInterface::ZVQueueOpen(ZVOpenQueue& queue, ZVException*& exception) {
    exception = nullptr;
    if (!IsConnected()) {
        exception = new ZVException(ZVCC_FAILED, ZVI_NOT_CONNECTED, this, ZVException::kOpen);
        return ZVI_NOT_CONNECTED;
    }
    // The descriptor belongs to the queue object and is passed to the call itself, not as a copy,
    // so whatever the call writes there stays with the queue.
    tagZVOD* od = queue.GetOpenDescriptor();
    if (od == nullptr) {
        exception = new ZVException(ZVCC_FAILED, ZVRC_OD_ERROR, this, ZVException::kOpen);
        return ZVRC_OD_ERROR;
    }
    std::int32_t cc = 0;
    std::int32_t rc = 0;
    m_connection.ZV_ZVOPEN(m_hconn, od, queue.m_options, &queue.m_handle, &cc, &rc);
    ZYN_TRACE_IF(VOK1_DETAIL, "ZVOPEN issued for manager %s Queue %s", m_name, queue.m_queueName);
    ZYN_TRACE_IF(VOK1_DETAIL, "OpenOptions = %X Completion Code = %i  Reason = %i",
                 static_cast<unsigned>(queue.m_options), cc, rc);
    record(
        "ZVOPEN", cc, rc,
        {{"Queue Manager Name", m_name, nameLength()}, {"Object Descriptor", od, sizeof(tagZVOD)}});
    if (cc == ZVCC_OK) {
        // A queue opened again while still listed is not added twice; forget() removes one entry
        // only, and a leftover would point to a queue its owner may have deleted.
        if (!m_openQueues.containsReference(&queue)) m_openQueues.append(&queue);
        return 0;
    }
    // A handle of 0 is what get, put and close take as not open, so nothing from the failed call
    // may remain in it.
    queue.m_handle = 0;
    exception = new ZVException(cc, rc, this, ZVException::kOpen);
    return rc;
}

long ZVInterface::ZVGetQueue(ZVOpenQueue& queue, ZVGetMessageOptions& options, ZVMessage& message) {
    if (!IsConnected()) return ZVI_NOT_CONNECTED;
    if (queue.m_handle == 0) return ZVI_QUEUE_NOT_OPEN;
    // The limit bounds how far the buffer may grow for one message. A PCFMessage with a nonzero
    // Maximum() sets its own, in place of kMaxGetLength.
    long limit = kMaxGetLength;
    if (auto* pcf = dynamic_cast<PCFMessage*>(&message); pcf != nullptr && pcf->Maximum() != 0)
        limit = static_cast<long>(pcf->Maximum());
    std::int32_t cc = ZVCC_FAILED;
    std::int32_t rc = ZVRC_UNEXPECTED_ERROR;
    for (int attempt = 1;; ++attempt) {
        // These are set inside the loop so that a retry asks with the same values, whatever the
        // failed attempt left in the descriptor.
        message.SetEncoding(ZVENC_NATIVE);
        message.SetCodedCharSetId(0);
        std::int32_t dataLength = 0;
        std::int32_t bufferLength = static_cast<std::int32_t>(message.Length());
        // A return of 0 means the call itself did not go through, so its codes cannot be used; the
        // caller is told that the connection is broken.
        if (m_connection.ZV_ZVGET(m_hconn, queue.m_handle, message.GetMessageDescriptor(), &options,
                                  bufferLength, message.Address(), &dataLength, &cc, &rc) == 0) {
            ZYN_TRACE_PRINTF("ZVGET failed for manager %s Queue %s; setting getCC=ZVCC_FAILED",
                             m_name, queue.m_queueName);
            cc = ZVCC_FAILED;
            rc = ZVRC_CONNECTION_BROKEN;
        }
        // A format-error warning still delivers the message, so it is kept and further down turned
        // into ZVCC_OK; the caller sees 0 and not the warning.
        bool received = cc == ZVCC_OK || (cc == ZVCC_WARNING && rc == ZVRC_FORMAT_ERROR);
        // Finding the queue empty is an ordinary result of a get, and tracing it would fill the
        // log of a caller that polls.
        if (!(cc == ZVCC_FAILED && rc == ZVRC_NO_MSG_AVAILABLE)) {
            ZYN_TRACE_IF(VOK1_DETAIL, "ZVGET issued for manager %s Queue %s", m_name,
                         queue.m_queueName);
            ZYN_TRACE_IF(VOK1_DETAIL, "Completion Code = %i  Reason = %i", cc, rc);
            // The reported length can exceed what the buffer holds: for 5000 bytes reported in a
            // buffer of 4096, only 4096 may be read for the record.
            long shown =
                dataLength < 0 ? 0 : (dataLength > bufferLength ? bufferLength : dataLength);
            if (received)
                record("ZVGET", cc, rc,
                       {{"Queue Manager Name", m_name, nameLength()},
                        {"Queue Name", queue.m_queueName, textLength(queue.m_queueName)},
                        {"Message Descriptor", message.GetMessageDescriptor(), sizeof(tagZVMD)},
                        {"Message Contents", message.Address(), shown}});
            else
                record("ZVGET", cc, rc,
                       {{"Queue Manager Name", m_name, nameLength()},
                        {"Queue Name", queue.m_queueName, textLength(queue.m_queueName)}});
        }
        if (received) {
            message.SetDataLength(dataLength);
            cc = ZVCC_OK;
            break;
        }
        // Only truncation is worth another attempt; for other failures the codes go to the caller
        // as they are.
        if (rc != ZVRC_TRUNCATED_MSG_FAILED) break;
        // The message did not fit: grow for it, whatever the completion code, within bounds.
        if (dataLength <= bufferLength) {
            ZYN_TRACE_IF(VOK1_ERROR, "ZVGET truncated with data length %d in a buffer of %d",
                         dataLength, bufferLength);
            cc = ZVCC_FAILED;
            rc = ZVRC_DATA_LENGTH_ERROR;
            break;
        }
        // The reason stays ZVRC_TRUNCATED_MSG_FAILED, so the caller can tell a message that is too
        // large from a broken connection. The attempt bound matters when other readers take
        // messages and each retry meets a larger one.
        if (dataLength > limit || attempt >= kMaxGetAttempts) {
            ZYN_TRACE_IF(VOK1_ERROR, "ZVGET message of %d bytes is not taken (limit %ld)",
                         dataLength, limit);
            cc = ZVCC_FAILED;
            break;
        }
        // Doubling leaves room in case the next attempt meets a larger message. With 5000 bytes
        // reported and a limit of 8000, 10000 is cut to 8000. The length was checked against the
        // limit above, so the result is never smaller than the message just reported.
        long grown = 2 * static_cast<long>(dataLength);
        if (grown > limit) grown = limit;
        if (message.ReAllocate(grown) == nullptr) {
            cc = ZVCC_FAILED;
            break;
        }
    }
    if (cc != ZVCC_OK) return rc;
    if (ZYN_TRACE_ON(kDumpReceived)) {
        SnapHex(message.GetMessageDescriptor(), sizeof(tagZVMD), "Contents of ZVMD follow");
        SnapHex(message.Address(), static_cast<int>(message.DataLength()),
                "Contents of message follow");
    }
    return 0;
}

long ZVInterface::ZVPutQueue(ZVOpenQueue& queue, ZVPutMessageOptions& options, ZVMessage& message) {
    if (!IsConnected()) return ZVI_NOT_CONNECTED;
    if (queue.m_handle == 0) return ZVI_QUEUE_NOT_OPEN;
    std::int32_t cc = 0;
    std::int32_t rc = 0;
    m_connection.ZV_ZVPUT(m_hconn, queue.m_handle, message.GetMessageDescriptor(), &options,
                          static_cast<std::int32_t>(message.DataLength()), message.Address(), &cc,
                          &rc);
    ZYN_TRACE_IF(VOK1_DETAIL, "ZVPUT issued for manager %s Queue %s", m_name, queue.m_queueName);
    ZYN_TRACE_IF(VOK1_DETAIL, "Completion Code = %i  Reason = %i", cc, rc);
    record("ZVPUT", cc, rc,
           {{"Queue Manager Name", m_name, nameLength()},
            {"Queue Name", queue.m_queueName, textLength(queue.m_queueName)},
            {"Message Descriptor", message.GetMessageDescriptor(), sizeof(tagZVMD)},
            {"Message Contents", message.Address(), message.DataLength()}});
    // Any completion code but ZVCC_OK, a warning included, returns its reason and skips the dump.
    if (cc != ZVCC_OK) return rc;
    if (ZYN_TRACE_ON(kDumpSent)) {
        SnapHex(message.GetMessageDescriptor(), sizeof(tagZVMD), "Contents of ZVMD follow");
        SnapHex(message.Address(), static_cast<int>(message.DataLength()),
                "Contents of message follow");
    }
    return 0;
}

long ZVInterface::ZVCloseQueue(ZVOpenQueue& queue, long closeOptions) {
    long result = 0;
    if (!IsConnected()) {
        result = ZVI_NOT_CONNECTED;
    } else if (queue.m_handle == 0) {
        result = ZVI_QUEUE_NOT_OPEN;
    } else {
        std::int32_t cc = 0;
        std::int32_t rc = 0;
        m_connection.ZV_ZVCLOSE(m_hconn, &queue.m_handle, static_cast<std::int32_t>(closeOptions),
                                &cc, &rc);
        ZYN_TRACE_IF(VOK1_DETAIL, "ZVCLOSE issued for manager %s Queue %s", m_name,
                     queue.m_queueName);
        ZYN_TRACE_IF(VOK1_DETAIL, "Completion Code = %i  Reason = %i", cc, rc);
        record("ZVCLOSE", cc, rc,
               {{"ObjectHandle", &queue.m_handle, 4},
                {"Queue Manager Name", m_name, nameLength()},
                {"Queue Name", queue.m_queueName, textLength(queue.m_queueName)}});
        result = rc;
    }
    // This runs on every path, also after a failed close or without a connection. The queue then
    // counts as closed here, and the destructor will not touch an object its owner may have
    // deleted by then.
    queue.m_handle = 0;
    forget(&queue);
    return result;
}

void ZVInterface::forget(const ZVOpenQueue* queue) {
    rwkit::CollectableListIterator it(m_openQueues);
    while (RWCollectable* item = it()) {
        // Items are matched by address, so another queue object with the same name stays listed.
        // Returning right after the removal means the iterator is not used on the changed list.
        if (item == queue) {
            it.remove();
            return;
        }
    }
}

bool ZVInterface::IsListed(const ZVOpenQueue& queue) const {
    return m_openQueues.containsReference(&queue);
}

void ZVInterface::Commit(ZVException*& exception) {
    exception = nullptr;
    if (!IsConnected()) {
        exception = new ZVException(ZVCC_FAILED, ZVI_NOT_CONNECTED, this, ZVException::kCommit);
        return;
    }
    std::int32_t cc = 0;
    std::int32_t rc = 0;
    m_connection.ZV_ZVCMIT(m_hconn, &cc, &rc);
    // Only an outright failure is reported; a commit that ends with a warning leaves exception
    // null. Backout differs and reports a warning as well.
    if (cc == ZVCC_FAILED) exception = new ZVException(cc, rc, this, ZVException::kCommit);
}

void ZVInterface::Backout(ZVException*& exception) {
    exception = nullptr;
    if (!IsConnected()) {
        exception = new ZVException(ZVCC_FAILED, ZVI_NOT_CONNECTED, this, ZVException::kBackout);
        return;
    }
    std::int32_t cc = 0;
    std::int32_t rc = 0;
    m_connection.ZV_ZVBACK(m_hconn, &cc, &rc);
    if (cc != ZVCC_OK) exception = new ZVException(cc, rc, this, ZVException::kBackout);
}

void ZVInterface::Inquire(long objectHandle, long selectorCount, long* selectors, long intAttrCount,
                          long* intAttrs, long charAttrLength, char* charAttrs,
                          ZVException*& exception) {
    exception = nullptr;
    if (!IsConnected()) {
        exception = new ZVException(ZVCC_FAILED, ZVI_NOT_CONNECTED, this, ZVException::kInquire);
        return;
    }
    // The counts size the vectors and are cast to 32 bits for the call, so they are checked before
    // either happens. A null character buffer is accepted only with length 0.
    if (selectorCount < 0 || intAttrCount < 0 || charAttrLength < 0 ||
        selectorCount > CMZVUnixConnection::kMaxSelectors ||
        intAttrCount > CMZVUnixConnection::kMaxSelectors ||
        charAttrLength > CMZVUnixConnection::kMaxCharAttrLength ||
        (charAttrLength > 0 && charAttrs == nullptr)) {
        exception =
            new ZVException(ZVCC_FAILED, ZVRC_DATA_LENGTH_ERROR, this, ZVException::kInquire);
        return;
    }
    std::vector<std::int32_t> sel = narrow(selectors, selectorCount);
    // The caller's present values go in as the starting content, so entries the call does not set
    // come back as they were, within 32 bits.
    std::vector<std::int32_t> ints = narrow(intAttrs, intAttrCount);
    std::int32_t handle = static_cast<std::int32_t>(objectHandle);
    std::int32_t cc = 0;
    std::int32_t rc = 0;
    m_connection.ZV_ZVINQ(m_hconn, handle, static_cast<std::int32_t>(selectorCount), sel.data(),
                          static_cast<std::int32_t>(intAttrCount), ints.data(),
                          static_cast<std::int32_t>(charAttrLength), charAttrs, &cc, &rc);
    // The copy back to the caller's wider elements comes before the completion code is looked at,
    // so intAttrs is written on a warning or failure too.
    for (long i = 0; i < intAttrCount; ++i) intAttrs[i] = ints[static_cast<std::size_t>(i)];
    ZYN_TRACE_IF(VOK1_DETAIL, "ZVINQ issued for manager %s object handle %X", m_name,
                 static_cast<unsigned>(handle));
    ZYN_TRACE_IF(VOK1_DETAIL, "Completion Code = %i  Reason = %i", cc, rc);
    // The entry is built here and not through record(), because its arguments depend on the counts
    // and the completion code. Selectors are shown even for a failed call, attributes only after
    // ZVCC_OK, when they hold results.
    if (TPXVentrixTraceSink::active()) {
        char selectorTitle[40];
        char intTitle[40];
        char charTitle[48];
        std::snprintf(selectorTitle, sizeof selectorTitle, "Selector Count %i",
                      static_cast<int>(selectorCount));
        std::snprintf(intTitle, sizeof intTitle, "%i Integer Attributes",
                      static_cast<int>(intAttrCount));
        std::snprintf(charTitle, sizeof charTitle, "Character buffer length %i",
                      static_cast<int>(charAttrLength));
        auto* entry = new TPXVentrixTraceEntry("ZVINQ", cc, rc);
        if (entry != nullptr) {
            entry->newArgument("ObjectHandle", &handle, 4);
            entry->newArgument("Queue Manager Name", m_name, static_cast<int>(nameLength()));
            if (selectorCount != 0)
                entry->newArgument(selectorTitle, sel.data(), static_cast<int>(4 * selectorCount));
            if (cc == ZVCC_OK && intAttrCount != 0)
                entry->newArgument(intTitle, ints.data(), static_cast<int>(4 * intAttrCount));
            if (cc == ZVCC_OK && charAttrLength != 0)
                entry->newArgument(charTitle, charAttrs, static_cast<int>(charAttrLength));
            TPXVentrixTraceSink::record(entry);
        }
    }
    if (cc != ZVCC_OK) {
        exception = new ZVException(cc, rc, this, ZVException::kInquire);
        return;
    }
    if (ZYN_TRACE_ON(kDumpReceived)) {
        ZYN_TRACE_PRINTF("ZVINQ Selector count is %i", static_cast<int>(selectorCount));
        SnapHex(sel.data(), static_cast<int>(4 * selectorCount),
                "ZVINQ Contents of input selectors follow");
        ZYN_TRACE_PRINTF("ZVINQ Integer count is %i", static_cast<int>(intAttrCount));
        if (intAttrCount != 0)
            SnapHex(ints.data(), static_cast<int>(4 * intAttrCount),
                    "ZVINQ Contents of integer attributes follow");
        ZYN_TRACE_PRINTF("ZVINQ Character buffer length is %i", static_cast<int>(charAttrLength));
        if (charAttrLength != 0)
            SnapHex(charAttrs, static_cast<int>(charAttrLength),
                    "ZVINQ Contents of character attributes follow");
    }
}

void ZVInterface::ManagerInquire(long selectorCount, long* selectors, long intAttrCount,
                                 long* intAttrs, long charAttrLength, char* charAttrs,
                                 ZVException*& exception) {
    exception = nullptr;
    if (!IsConnected()) {
        exception = new ZVException(ZVCC_FAILED, ZVI_NOT_CONNECTED, this, ZVException::kInquire);
        return;
    }
    // The queue manager object is opened on the first inquiry and kept for later ones; the
    // destructor closes it.
    if (m_qmgrObject == 0) {
        ZVObjectDescriptor od(ZVOT_Q_MGR, "");
        std::int32_t cc = 0;
        std::int32_t rc = 0;
        m_connection.ZV_ZVOPEN(m_hconn, od.getObjectDescriptor(), ZVOO_INQUIRE, &m_qmgrObject, &cc,
                               &rc);
        record("ZVOPEN", cc, rc,
               {{"Queue Manager Name", m_name, nameLength()},
                {"Object Descriptor", od.getObjectDescriptor(), sizeof(tagZVOD)}});
        if (cc != ZVCC_OK) {
            // Back at 0, the next inquiry tries the open again. The exception carries kOpen, so a
            // caller can tell this from an inquiry that failed.
            m_qmgrObject = 0;
            exception = new ZVException(cc, rc, this, ZVException::kOpen);
            return;
        }
    }
    Inquire(m_qmgrObject, selectorCount, selectors, intAttrCount, intAttrs, charAttrLength,
            charAttrs, exception);
}

// The queue's handle comes from ZVQueueOpen and is 0 again after ZVCloseQueue, so call this
// between the two. The connection check, the limits and the reset of exception are left to
// Inquire.
void ZVInterface::QueueInquire(ZVOpenQueue& queue, long selectorCount, long* selectors,
                               long intAttrCount, long* intAttrs, long charAttrLength,
                               char* charAttrs, ZVException*& exception) {
    Inquire(queue.m_handle, selectorCount, selectors, intAttrCount, intAttrs, charAttrLength,
            charAttrs, exception);
}
