// Client side of the control channel of a simulated queue manager.
//
// control() connects to the queue manager's socket, sends one request (a list of words) and
// waits for the reply. Stateless; any thread may call it.
#pragma once

#include <string>
#include <vector>

namespace zvsim {

// Requests (words; zvsimctl QMNAME WORD... sends its arguments as the words):
//   status                                   "running" or "quiescing"
//   end controlled|wait|immediate|preemptive controlled returns at once, wait when ended
//   cmdserver start|stop|status              "running" or "stopped"
//   runsc TEXT...                            the reply series of one command, one per line
//   set cmdlevel N | platform N | ccsid N | npmclass on|off
//   replies delay MS | replies drop on|off   command-server replies held back or dropped
//   puts [clear]                             one line per message put by applications
//   link stop|start [QMNAME]                 hold (or release) messages for other queue managers
//
//   inject CALL [CC/]REASON [N]              the N-th call of that kind from now on (default
//                                            the next) answers CC and REASON (CC 2 when only a
//                                            REASON is given; REASON 0 clears the injection)
//   inject clear                             clears every injection
//     CALL is connect, open, close, inquire, put, get, commit or backout; one injection waits
//     per kind, a new one replaces it. CC 2: the call fails and changes nothing. CC 1: the
//     call does its work and then reports the warning. A get counts only gets that find a
//     message: with CC 2 the message stays on the queue; 1/2080 answers as a truncation does
//     (the message stays, the data length is the whole message's); other warnings hand the
//     message out. Commit and back out answer the injected codes as they stand.
//     Examples: "inject get 1/2110", "inject open 2085 2" (the 2nd open fails with 2/2085).
//
// Sends a control request to the running queue manager qmgr. Returns 0 when the request was
// done, non-zero otherwise with a one-line reason in reply ("not running" when no daemon
// answers).
int control(const std::string& qmgr, const std::vector<std::string>& request, std::string& reply);

}  // namespace zvsim
