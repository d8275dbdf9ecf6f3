/*
 * Installs signal handlers through one shared sigaction wrapper and maps signal numbers to names
 * by a table search. Both public installers end in install, so they use the same mask and flags;
 * only TEB1_Action asks for the handler that was replaced.
 */
#include "OvtSignal.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

int install(int signal, OvtSignalHandler handler, OvtSignalHandler* previous) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    // The empty mask blocks no other signals while the handler runs, and SA_RESTART lets
    // restartable system calls resume instead of failing with EINTR.
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction old;
    if (::sigaction(signal, &action, &old) != 0) return -1;
    if (previous != nullptr) *previous = old.sa_handler;
    return 0;
}

struct SignalName {
    int number;
    const char* name;
};

constexpr SignalName kNames[] = {
    {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},   {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"},     {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},     {SIGFPE, "SIGFPE"},
    {SIGKILL, "SIGKILL"},     {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"},   {SIGUSR2, "SIGUSR2"},
    {SIGPIPE, "SIGPIPE"},     {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"},   {SIGCHLD, "SIGCHLD"},
    {SIGCONT, "SIGCONT"},     {SIGSTOP, "SIGSTOP"}, {SIGTSTP, "SIGTSTP"},   {SIGTTIN, "SIGTTIN"},
    {SIGTTOU, "SIGTTOU"},     {SIGURG, "SIGURG"},   {SIGXCPU, "SIGXCPU"},   {SIGXFSZ, "SIGXFSZ"},
    {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGWINCH, "SIGWINCH"}, {SIGIO, "SIGIO"},
    {SIGSYS, "SIGSYS"},
};

}  // namespace

int DEZ1_Signal(int signal, OvtSignalHandler handler) {
    return install(signal, handler, nullptr);
}

int TEB1_Action(int signal, const TEB1_ActionRecord* record, TEB1_ActionRecord* previous) {
    // Unlike sigaction, a null record cannot be used to query the current handler.
    if (record == nullptr) {
        errno = EINVAL;
        return -1;
    }
    OvtSignalHandler old = nullptr;
    if (install(signal, record->handler, &old) != 0) return -1;
    if (previous != nullptr) {
        // Only the handler is known, so flags and reserved words come back as 0.
        std::memset(previous, 0, sizeof *previous);
        previous->handler = old;
    }
    return 0;
}

const char* TEB1_SignalName(int signal) {
    for (const SignalName& s : kNames)
        if (s.number == signal) return s.name;
    return nullptr;
}
