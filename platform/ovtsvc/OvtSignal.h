// Signal services of the remote-agent framework (our own stand-in): DEZ1_Signal and
// TEB1_Action install handlers with sigaction; TEB1_SignalName gives a printable name.
// Thread-safe; the handlers run as ordinary POSIX signal handlers.
#pragma once

#include <cstdint>

using OvtSignalHandler = void (*)(int signal);

// Installs the handler for the signal; 0 on success, non-zero (errno set) on failure.
int DEZ1_Signal(int signal, OvtSignalHandler handler);

// Action record of TEB1_Action. The flags word belongs to the framework: it is kept as
// given and does not change how the handler is installed.
struct TEB1_ActionRecord {
    OvtSignalHandler handler;
    std::uint32_t flags;
    std::uint32_t reserved[6];
};

// Installs record->handler for the signal; when previous is given it receives the old
// handler. 0 on success, non-zero (errno set) on failure.
int TEB1_Action(int signal, const TEB1_ActionRecord* record, TEB1_ActionRecord* previous);

// "SIGPIPE" and the like, or null for a number without a name.
const char* TEB1_SignalName(int signal);
