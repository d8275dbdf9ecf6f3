// The framework's error handlers. ZYNRWErrorHandler is installed as the kit's error handler
// by the configuration environment: it raises exception 6159 (recoverable) on the calling
// thread's current recovery frame, and returns when there is none. ZYNTerminateHandler
// writes diagnostics for an abnormal end; nothing installs it. Any thread may call them.
#pragma once

class RWxmsg;

void ZYNRWErrorHandler(RWxmsg const& message);
void ZYNTerminateHandler();
