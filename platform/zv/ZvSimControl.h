// Client side of the control channel of a simulated queue manager.
//
// control() connects to the queue manager's socket, sends one request (a list of words) and
// waits for the reply. Stateless; any thread may call it.
#pragma once

#include <string>
#include <vector>

namespace zvsim {

// Requests (words):
//   status                                   "running" or "quiescing"
//   end controlled|wait|immediate|preemptive controlled returns at once, wait when ended
//   cmdserver start|stop|status              "running" or "stopped"
//   mqsc TEXT...                             the reply series of one command, one per line
//   set cmdlevel N | platform N | ccsid N | npmclass on|off
//   inject open|put|get REASON               the next such call fails (REASON 0 clears)
//   replies delay MS | replies drop on|off   command-server replies held back or dropped
//   puts [clear]                             one line per message put by applications
//   link stop|start [QMNAME]                 hold (or release) messages for other queue managers
//
// Sends a control request to the running queue manager qmgr. Returns 0 when the request was
// done, non-zero otherwise with a one-line reason in reply ("not running" when no daemon
// answers).
int control(const std::string& qmgr, const std::vector<std::string>& request, std::string& reply);

}  // namespace zvsim
