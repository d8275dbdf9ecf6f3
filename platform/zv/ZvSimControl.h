// Client side of the control channel of a simulated queue manager.
//
// control() connects to the queue manager's socket, sends one request (a list of words) and
// waits for the reply. Stateless; any thread may call it.
#pragma once

#include <string>
#include <vector>

namespace zvsim {

// Sends a control request to the running queue manager qmgr. Returns 0 when the request was
// done, non-zero otherwise with a one-line reason in reply ("not running" when no daemon
// answers).
int control(const std::string& qmgr, const std::vector<std::string>& request, std::string& reply);

}  // namespace zvsim
