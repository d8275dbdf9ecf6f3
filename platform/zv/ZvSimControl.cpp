/*
 * Carries one control request over a fresh connection, which is closed before the reply is parsed;
 * local failures return 1 with a fixed text in reply.
 */
#include "ZvSimControl.h"

#include <unistd.h>

#include "ZvSimPaths.h"
#include "ZvWire.h"

namespace zvsim {

int control(const std::string& qmgr, const std::vector<std::string>& request, std::string& reply) {
    int fd = connectUnix(socketPath(qmgr));
    if (fd < 0) {
        reply = "not running";
        return 1;
    }
    WireWriter w;
    // The word count goes first, so an empty request is sent as a count of 0.
    w.putInt(kOpControl).putInt(static_cast<int32_t>(request.size()));
    for (const auto& word : request) w.putString(word);
    std::string in;
    bool ok = sendFrame(fd, w.data()) && recvFrame(fd, in);
    ::close(fd);
    if (!ok) {
        // The daemon ended while answering (end immediate does that); a reply was not read.
        reply = "not running";
        return 1;
    }
    WireReader r(in);
    int32_t rc = r.getInt();
    reply = r.getString();
    // Replaces whatever a malformed reply left in reply.
    if (!r.ok()) {
        reply = "bad reply";
        return 1;
    }
    return rc;
}

}  // namespace zvsim
