// The proxy's command server: reads each request, makes its API call and writes the reply.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CMZVUnixConnection.h"
#include "ZynTrace.h"
#include "zvapi.h"

ZYN_TRACE_UNIT("TPXCZVUX");

// The structures cross the pipe as raw bytes counted by sizeof. If the two definitions of one
// structure differed in size, the fields behind it would be read from the wrong place, so the
// build stops instead.
static_assert(sizeof(tagZVMD) == sizeof(ZVMD) && sizeof(tagZVOD) == sizeof(ZVOD));
static_assert(sizeof(tagZVGMO) == sizeof(ZVGMO) && sizeof(tagZVPMO) == sizeof(ZVPMO));

namespace {

constexpr std::uint32_t kTraceDetail = 0x10;

// A length of a request: within 0..max and, for arrays of integers, a multiple of 4.
bool validLength(std::int32_t length, std::int32_t max, bool integers) {
    // The lower bound matters because accepted lengths are converted to size_t for the buffers,
    // where a negative one would become huge. 0 passes; 10 passes for bytes but not for integers,
    // as 10 % 4 is 2.
    return length >= 0 && length <= max && (!integers || length % 4 == 0);
}

// Cuts trailing blanks for the trace line; name must be NUL-terminated, and a name of blanks gives
// "".
std::string trimmed(const char* name) {
    std::string s(name);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// Leaves through std::exit, so control does not return to ProcessCommands and the connection
// object in main is not destroyed. The queue manager is therefore released explicitly here; the
// codes of that call are dropped, and the exit status is 0 whatever they say.
[[noreturn]] void CMZVUnixConnection::endProcess() {
    if (m_connected != 0) {
        ZVLONG cc = 0, rc = 0;
        ZVDISC(&m_hconn, &cc, &rc);
        m_connected = 0;
    }
    ZYN_TRACE_PRINTF("Process id = %i is exiting", static_cast<int>(m_ownPid));
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(0);
}

// Requests are served strictly one after the other. The first false from ServeRequest, whether
// from an end request, a failed read or a refused length, leads to endProcess.
void CMZVUnixConnection::ProcessCommands() {
    while (ServeRequest()) {
    }
    endProcess();
}

// Serves one request: the operation code selects the fields to read, and their order is the
// protocol, so a change here needs the same change at the peer. Failures of the API call are no
// reason to stop; they travel back as cc and rc. The connection handle stays in m_hconn between
// requests, while object handle, descriptor and options are overwritten by the requests that carry
// them.
bool CMZVUnixConnection::ServeRequest() {
    const int pid = static_cast<int>(m_ownPid);
    std::int32_t op = ReadOpCode();
    // Tested before the switch, because after a failed read the operation code means nothing.
    if (m_broken) return false;
    ZVLONG cc = 0, rc = 0;
    // A length that the protocol cannot carry means the stream is lost: close the link.
    auto refuse = [&](std::int32_t length) {
        ZYN_TRACE_PRINTF("Request length %d not valid, process %i closes the link",
                         static_cast<int>(length), pid);
        // No reply is written for a refused request; false ends the loop, and endProcess still
        // disconnects when m_connected is set.
        m_broken = true;
        return false;
    };
    switch (op) {
        case 0:
            // Code 0 carries no fields and gets no reply; the loop goes on as long as
            // isParentAlive says so.
            return isParentAlive();
        case CONNECT:
            ZYN_TRACE_IF(kTraceDetail, "CONNECT process %i", pid);
            std::memset(m_qmgrName, 0, sizeof m_qmgrName);
            if (!ReadFromPipe(48, m_qmgrName)) return false;
            ZVCONN(m_qmgrName, &m_hconn, &cc, &rc);
            // endProcess goes by this flag; a reason other than 0 leaves it at its earlier value.
            if (rc == 0) m_connected = 1;
            // The reply is written for a failed connect too, with the same 12 bytes, so the peer
            // can read it without knowing the outcome first.
            writeFields({{&m_hconn, 4}, {&cc, 4}, {&rc, 4}});
            ZYN_TRACE_IF(kTraceDetail, "CONNECT to qmgr %s process %i %d %d\n",
                         trimmed(m_qmgrName).c_str(), pid, cc, rc);
            break;
        case DISCONNECT:
            ZYN_TRACE_IF(kTraceDetail, "DISCONNECT process %i", pid);
            ZVDISC(&m_hconn, &cc, &rc);
            writeFields({{&m_hconn, 4}, {&cc, 4}, {&rc, 4}});
            ZYN_TRACE_IF(kTraceDetail, "DISCONNECT process %i  %d %d\n", pid, cc, rc);
            break;
        case CLOSE:
            ZYN_TRACE_IF(kTraceDetail, "CLOSE process %i", pid);
            if (!ReadFromPipe(4, &m_hobj) || !ReadFromPipe(4, &m_options)) return false;
            ZVCLOSE(m_hconn, &m_hobj, m_options, &cc, &rc);
            writeFields({{&m_hobj, 4}, {&cc, 4}, {&rc, 4}});
            ZYN_TRACE_IF(kTraceDetail, "CLOSE process %i %d %d\n", pid, cc, rc);
            break;
        case OPEN:
            ZYN_TRACE_IF(kTraceDetail, "OPEN process %i", pid);
            if (!ReadFromPipe(sizeof m_od, &m_od) || !ReadFromPipe(4, &m_options)) return false;
            ZVOPEN(m_hconn, &m_od, m_options, &m_hobj, &cc, &rc);
            // The descriptor goes back whole because the call takes it by address and may change
            // it; the peer must read sizeof m_od bytes before the handle.
            writeFields({{&m_od, sizeof m_od}, {&m_hobj, 4}, {&cc, 4}, {&rc, 4}});
            ZYN_TRACE_IF(kTraceDetail, "OPEN process %i %d %d\n", pid, cc, rc);
            break;
        case GET: {
            ZYN_TRACE_IF(kTraceDetail, "GET process %i", pid);
            std::int32_t length = 0;
            if (!ReadFromPipe(4, &m_hobj) || !ReadFromPipe(sizeof m_md, &m_md) ||
                !ReadFromPipe(sizeof m_gmo, &m_gmo) || !ReadFromPipe(4, &length))
                return false;
            // Checked before the buffer is allocated, so the peer's number cannot ask for more
            // than kMaxBufferLength.
            if (!validLength(length, kMaxBufferLength, false)) return refuse(length);
            // The vector starts zeroed, so bytes the call does not fill go back as zeros.
            std::vector<unsigned char> buffer(static_cast<std::size_t>(length));
            ZVLONG dataLength = 0;
            ZVGET(m_hconn, m_hobj, &m_md, &m_gmo, length, buffer.data(), &dataLength, &cc, &rc);
            // The buffer is sent in its requested length, not in that of the message: for a
            // request of 4096 and a message of 100 bytes, 4096 bytes follow and dataLength says
            // 100. The peer thus knows the size of the reply beforehand.
            writeFields({{&m_md, sizeof m_md},
                         {&m_gmo, sizeof m_gmo},
                         {buffer.data(), length},
                         {&dataLength, 4},
                         {&cc, 4},
                         {&rc, 4}});
            ZYN_TRACE_IF(kTraceDetail, "GET process %i %d %d", pid, cc, rc);
            break;
        }
        case PUT: {
            ZYN_TRACE_IF(kTraceDetail, "PUT process %i", pid);
            std::int32_t length = 0;
            if (!ReadFromPipe(4, &m_hobj) || !ReadFromPipe(sizeof m_md, &m_md) ||
                !ReadFromPipe(sizeof m_pmo, &m_pmo) || !ReadFromPipe(4, &length))
                return false;
            if (!validLength(length, kMaxBufferLength, false)) return refuse(length);
            std::vector<unsigned char> buffer(static_cast<std::size_t>(length));
            // The message follows its length directly and has to be taken from the pipe before the
            // call; the reply does not repeat it.
            if (!ReadFromPipe(length, buffer.data())) return false;
            ZVPUT(m_hconn, m_hobj, &m_md, &m_pmo, length, buffer.data(), &cc, &rc);
            writeFields({{&m_md, sizeof m_md}, {&m_pmo, sizeof m_pmo}, {&cc, 4}, {&rc, 4}});
            ZYN_TRACE_IF(kTraceDetail, "PUT process %i %d %d\n", pid, cc, rc);
            break;
        }
        // Three lengths alternate with their data: selectors, integers, characters. Each length is
        // checked before its array is sized and before the next field is read.
        case INQ: {
            ZYN_TRACE_IF(kTraceDetail, "INQ process %i", pid);
            std::int32_t selectorBytes = 0, intBytes = 0, charLength = 0;
            std::vector<ZVLONG> selectors, ints;
            std::vector<char> chars;
            if (!ReadFromPipe(4, &m_hobj) || !ReadFromPipe(4, &selectorBytes)) return false;
            if (!validLength(selectorBytes, 4 * kMaxSelectors, true)) return refuse(selectorBytes);
            selectors.resize(static_cast<std::size_t>(selectorBytes / 4));
            if (!ReadFromPipe(selectorBytes, selectors.data()) || !ReadFromPipe(4, &intBytes))
                return false;
            if (!validLength(intBytes, 4 * kMaxSelectors, true)) return refuse(intBytes);
            ints.resize(static_cast<std::size_t>(intBytes / 4));
            // The integer and character arrays are results, yet the request carries their contents
            // as well. They must be read, or their bytes would be taken for the next length or
            // operation code.
            if (!ReadFromPipe(intBytes, ints.data()) || !ReadFromPipe(4, &charLength)) return false;
            if (!validLength(charLength, kMaxCharAttrLength, false)) return refuse(charLength);
            chars.resize(static_cast<std::size_t>(charLength));
            if (!ReadFromPipe(charLength, chars.data())) return false;
            // Lengths on the pipe count bytes while the call wants numbers of elements: 12
            // selector bytes are 3 selectors. The character length stays in bytes.
            ZVINQ(m_hconn, m_hobj, selectorBytes / 4, selectors.data(), intBytes / 4, ints.data(),
                  charLength, chars.data(), &cc, &rc);
            writeFields({{ints.data(), intBytes}, {chars.data(), charLength}, {&cc, 4}, {&rc, 4}});
            ZYN_TRACE_IF(kTraceDetail, "INQ process %i %d %d\n", pid, cc, rc);
            break;
        }
        // Here the name is the operation code, which hides the API function of the same name; the
        // call needs the leading :: to reach the function. ZVBACK below works the same way.
        case ZVCMIT:
            ZYN_TRACE_IF(kTraceDetail, "ZVCMIT process %i", pid);
            ::ZVCMIT(m_hconn, &cc, &rc);
            writeFields({{&cc, 4}, {&rc, 4}});
            ZYN_TRACE_IF(kTraceDetail, "ZVCMIT process %i %d %d\n", pid, cc, rc);
            break;
        case ZVBACK:
            ZYN_TRACE_IF(kTraceDetail, "ZVBACK process %i", pid);
            ::ZVBACK(m_hconn, &cc, &rc);
            writeFields({{&cc, 4}, {&rc, 4}});
            ZYN_TRACE_IF(kTraceDetail, "ZVBACK process %i %d %d\n", pid, cc, rc);
            break;
        case END_PROCESS:
            ZYN_TRACE_IF(kTraceDetail, "END_PROCESS process %i", pid);
            ZVDISC(&m_hconn, &cc, &rc);
            // Cleared so that endProcess, which runs next because of the false below, does not
            // disconnect a second time. This request gets no reply.
            m_connected = 0;
            ZYN_TRACE_IF(kTraceDetail, "ZVDISC process %i %d %d\n", pid, cc, rc);
            return false;
        default:
            // Not a request: skipped, and the next bytes are read as an operation code.
            break;
    }
    // The cases do not test the outcome of their replies; a link marked broken by now ends the
    // loop here.
    return !m_broken;
}
