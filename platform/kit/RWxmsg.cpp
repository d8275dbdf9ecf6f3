#include "RWxmsg.h"

#include <atomic>

namespace {
std::atomic<rwErrHandler> gHandler{nullptr};
}  // namespace

rwErrHandler rwSetErrHandler(rwErrHandler handler) {
    return gHandler.exchange(handler, std::memory_order_acq_rel);
}

namespace rwkit {

void reportError(const char* message) {
    RWxmsg error(message);
    rwErrHandler handler = gHandler.load(std::memory_order_acquire);
    if (handler == nullptr) throw error;
    handler(error);
}

void fatalError(const char* message) {
    reportError(message);
    throw RWxmsg(message);
}

}  // namespace rwkit
