// CMZVUnixConnection: both ends of the pipe link between the agent and its API proxy
// tpxczvu1. In the agent (the default role) it starts the proxy on the first connect,
// turns each API call into one request and reads its reply; in the proxy it is built on the
// two descriptors of the command line and its command loop serves the requests.
//
// Wire format: every field is raw bytes as in memory (32-bit host-order integers, whole
// structure images, buffers), no framing or padding; a request is its 4-byte operation
// code and the fields of the table in the source, and every request but END_PROCESS gets
// one reply. Each request is written with one system call; replies are read through a
// buffer.
//
// The agent owns its proxy through this object: destruction sends END_PROCESS and reaps
// that child by pid. A read or write failure, an end of file or a reply that does not come
// within the reply bound (TPX_PROXY_REPLY_TIMEOUT seconds, default 60) breaks the link:
// the proxy is ended and every call from then on answers completion code 2, reason 2009.
// In the agent any thread may call, and the lock makes each exchange indivisible; the proxy
// is single-threaded.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "CMLock.h"
#include "CMMemoryManager.h"
#include "ZVChildProcess.h"
#include "ZVStructures.h"

class CMZVUnixConnection : public CMMemoryManager {
  public:
    enum Role { AGENT_ROLE, PROXY_ROLE };

    // Operation codes of the requests.
    enum OpCode : std::int32_t {
        CONNECT = 1,
        DISCONNECT = 2,
        CLOSE = 3,
        OPEN = 4,
        GET = 5,
        PUT = 6,
        INQ = 8,
        ZVCMIT = 9,
        ZVBACK = 10,
        END_PROCESS = 11,
    };

    // Largest lengths a request may carry; anything else breaks the link.
    static constexpr std::int32_t kMaxBufferLength = 100 * 1024 * 1024;
    static constexpr std::int32_t kMaxSelectors = 256;
    static constexpr std::int32_t kMaxCharAttrLength = 1024 * 1024;

    // Completion and reason codes the link itself gives.
    static constexpr std::int32_t kFailed = 2;
    static constexpr std::int32_t kConnectionBroken = 2009;
    static constexpr std::int32_t kUnexpectedError = 2195;

    // Name of the proxy program, searched on PATH.
    static constexpr const char* kProxyProgram = "tpxczvu1";

    explicit CMZVUnixConnection(Role role = AGENT_ROLE);
    ~CMZVUnixConnection() override;
    CMZVUnixConnection(const CMZVUnixConnection&) = delete;
    CMZVUnixConnection& operator=(const CMZVUnixConnection&) = delete;

    // Clears the state: no error, no descriptors, not connected, own pid.
    void Init();
    // Proxy role: request pipe read end and reply pipe write end. Agent role: reply pipe
    // read end and request pipe write end.
    void setInputOutput(int readFd, int writeFd);
    // Move one whole field; 1 when it was moved, 0 when not (the link is then broken).
    int ReadFromPipe(int length, void* buffer);
    int WriteToPipe(int length, const void* buffer);
    // The next operation code; 0 when it could not be read.
    std::int32_t ReadOpCode();
    void setError(int error) { m_error = error; }
    int getError() const { return m_error; }

    // Client calls of the agent. The connection-handle arguments are not sent. Each answers
    // 2 / 2009 without a request once the link is broken.
    int ZV_ZVCONN(const char* qmgrName, std::int32_t* hconn, std::int32_t* compCode,
                  std::int32_t* reason);
    int ZV_ZVDISC(std::int32_t* hconn, std::int32_t* compCode, std::int32_t* reason);
    int ZV_ZVCLOSE(std::int32_t hconn, std::int32_t* hobj, std::int32_t options,
                   std::int32_t* compCode, std::int32_t* reason);
    int ZV_ZVOPEN(std::int32_t hconn, tagZVOD* od, std::int32_t options, std::int32_t* hobj,
                  std::int32_t* compCode, std::int32_t* reason);
    // 0 when the reply could not be read whole (then 2 / 2009).
    int ZV_ZVGET(std::int32_t hconn, std::int32_t hobj, tagZVMD* md, tagZVGMO* gmo,
                 std::int32_t bufferLength, unsigned char* buffer, std::int32_t* dataLength,
                 std::int32_t* compCode, std::int32_t* reason);
    int ZV_ZVPUT(std::int32_t hconn, std::int32_t hobj, tagZVMD* md, tagZVPMO* pmo,
                 std::int32_t bufferLength, const unsigned char* buffer, std::int32_t* compCode,
                 std::int32_t* reason);
    int ZV_ZVINQ(std::int32_t hconn, std::int32_t hobj, std::int32_t selectorCount,
                 const std::int32_t* selectors, std::int32_t intAttrCount, std::int32_t* intAttrs,
                 std::int32_t charAttrLength, char* charAttrs, std::int32_t* compCode,
                 std::int32_t* reason);
    int ZV_ZVCMIT(std::int32_t hconn, std::int32_t* compCode, std::int32_t* reason);
    int ZV_ZVBACK(std::int32_t hconn, std::int32_t* compCode, std::int32_t* reason);

    // The proxy's command loop; never returns. Defined in the proxy program, the only one
    // that links the API library.
    [[noreturn]] void ProcessCommands();
    // Serves one request; false once the link is closed or END_PROCESS has been served.
    bool ServeRequest();

    Role role() const { return m_role; }
    bool isBroken() const { return m_broken; }
    // The proxy's pid while one runs (agent role), else -1.
    pid_t proxyPid() const { return m_proxy.started() ? m_proxy.pid() : -1; }
    int isConnected() const { return m_connected; }

  private:
    struct Field {
        const void* data;
        std::int32_t length;
    };
    struct Into {
        void* data;
        std::int32_t length;
    };
    // One request or reply written with one call.
    bool writeFields(std::initializer_list<Field> fields);
    // Agent: one request and its reply fields; false (and 2 / 2009) when the link broke.
    bool exchange(std::initializer_list<Field> request, std::initializer_list<Into> reply,
                  std::int32_t* compCode, std::int32_t* reason);
    int syncpoint(std::int32_t op, std::int32_t* compCode, std::int32_t* reason);
    std::size_t readInto(std::uint8_t* into, std::size_t max);
    bool startProxy(const char* argument, std::int32_t* compCode, std::int32_t* reason);
    void breakLink();
    void endProxy();
    bool usable(std::int32_t* compCode, std::int32_t* reason);
    void closeFd(int& fd);
    [[noreturn]] void endProcess();

    CMLock m_lock;
    int m_error = 0;
    int m_requestRead = -1;
    int m_requestWrite = -1;
    int m_replyRead = -1;
    int m_replyWrite = -1;
    ZVChildProcess m_proxy;
    pid_t m_ownPid = 0;
    int m_connected = 0;
    Role m_role;
    bool m_broken = false;
    int m_replyTimeoutMs = 60000;
    long long m_deadline = 0;  // steady-clock milliseconds of the current exchange's bound

    // Bytes read and not yet handed out.
    std::vector<std::uint8_t> m_in;
    std::size_t m_inStart = 0;
    std::size_t m_inEnd = 0;

    // Work area of the proxy's command loop.
    char m_qmgrName[49] = {};
    std::int32_t m_hconn = 0;
    std::int32_t m_hobj = 0;
    tagZVOD m_od = {};
    tagZVMD m_md = {};
    tagZVGMO m_gmo = {};
    tagZVPMO m_pmo = {};
    std::int32_t m_options = 0;
};

// True while the process that started this one exists.
bool isParentAlive();
// The proxy's handler of SIGTERM, SIGINT and SIGPIPE: the proxy ends with status 0.
void SignalHandler(int signal);
