// Client side of the control channel of a simulated queue manager.
//
// control() connects to the queue manager's socket, sends one request (a list of words) and
// waits for the reply. Stateless; any thread may call it.
#pragma once

#include <string>
#include <vector>

namespace zvsim {

// Queue managers that crtzvm creates take CommandLevel=N, Platform=N and CommandServer=auto|manual
// from a "QueueManagerDefaults:" stanza of zvs.ini when it has one.
//
// The requests a simulated queue manager takes and what each answers; zvsimctl prints it
// on "help" and on a usage error.
inline constexpr char kControlRequests[] = R"(Requests (the words after QMNAME):
  status                                   "running" or "quiescing"
  end controlled|wait|immediate|preemptive controlled returns at once, wait when ended
  end wait MS                              as end wait, but answers after at most MS ms:
                                           "applications still connected: N" (the queue
                                           manager stays quiescing)
  cmdserver start|stop|status              "running" or "stopped"
  runsc TEXT...                            the reply series of one command, one per line
  set cmdlevel N | platform N | ccsid N | npmclass on|off
  set qsg [NAME]                           the queue-sharing group (1 to 4 of A-Z 0-9) that
                                           DISPLAY GROUP shows; no NAME: none. Platform 1 only
  replies delay MS | replies drop on|off   command-server replies held back or dropped
  puts [clear]                             one line per message put by applications:
                                           QUEUE= QMGR= USER= FORMAT= LENGTH= ALTUSER= MSGTYPE=
                                           EXPIRY= PERSISTENCE= REPLYTOQ= OPTIONS= (put options)
  link stop|start [QMNAME]                 hold (or release) messages for other queue managers

  inject CALL [CC/]REASON [N]              the N-th call of that kind from now on (default
                                           the next) answers CC and REASON (CC 2 when only a
                                           REASON is given; REASON 0 clears the injection)
  inject clear                             clears every injection
    CALL is connect, open, close, inquire, put, get, commit or backout; one injection waits
    per kind, a new one replaces it. CC 2: the call fails and changes nothing. CC 1: the
    call does its work and then reports the warning. A get counts only gets that find a
    message: with CC 2 the message stays on the queue; 1/2080 answers as a truncation does
    (the message stays, the data length is the whole message's); other warnings hand the
    message out. Commit and back out answer the injected codes as they stand.
    Examples: "inject get 1/2110", "inject open 2085 2" (the 2nd open fails with 2/2085).

  script pcf [N] reply WORD... [reply WORD...]...
                                           the next N PCF commands (default 1) are answered
                                           by these replies in place of the server's own
    WORDs of a reply: header fields cc=C reason=R control=K seq=S command=X type=T count=P
    (defaults 0, 0, 1 on the last reply and 0 before it, 1 up, the request's command, 2,
    the number of parameters); parameters in order int=ID:V, str=ID:TEXT, list=ID:V,V...;
    cut=N sends only the first N bytes (cut=20: a reply shorter than its header). A reply
    without parameter words carries none.
    Example: "script pcf reply int=31:701 str=2015:RQM" (a version reply without 32).
  script text [N] ITEM...                  the next N text commands are answered by these
                                           messages, one per ITEM:
    header=COUNT,RETURN,REASON  a WYDN205I series header (COUNT decimal; RETURN and REASON
                                hexadecimal, written as 8 digits)
    id=ID                       the server's record for ID: WYDM092I to WYDM098I, WYDM100I,
                                WYDM101I, WYDM103I, WYDM122I, WYDM125I, WYDM297I, WYDX514E,
                                WYDX533I, WYD5113I or WYD9022I
    any other word              one message, as it stands
    Example: "script text header=3,0,4 id=WYDM096I id=WYD9022I header=2,0,0 id=WYD9022I".
  script zevoamd [LINE...]                 zevoamd for this queue manager prints these lines
                                           in place of its records (no LINE: its own again)
  script clear                             drops the PCF and text scripts not yet used
    Scripts of one form wait in the order given; each is used by the next command of its
    form, N times.
)";

// Sends a control request to the running queue manager qmgr. Returns 0 when the request was
// done, non-zero otherwise with a one-line reason in reply ("not running" when no daemon
// answers).
int control(const std::string& qmgr, const std::vector<std::string>& request, std::string& reply);

}  // namespace zvsim
