// The command hook of the tables' test agent, as the agent program exports it: the
// framework calls it with the arguments of a command; "SHUTDOWN" as the last argument
// waits 4 seconds (WUN1_Sleep), sends the node-status row marked offline and traces the
// shutdown. Always 0. Called on a framework thread.
#pragma once

extern "C" int ovt_sendCommand(int argc, char** argv);
