// ZVChildProcess: the one way the agent starts programs. A child gets an argument vector
// (argv[0] a path, or a name searched on PATH), no shell, standard input from /dev/null
// unless a descriptor is handed to it as 0, optionally its standard output and error through
// pipes, and the descriptors handed to it at the numbers asked for; every other descriptor of
// the agent is closed in it. A program that cannot be executed is reported to the caller as
// an error number. A child is waited for by its own pid only, never as "any child".
//
// An object owns one child at a time and its capture pipes; a child still running when the
// object goes is killed and reaped. One thread uses an object at a time; different objects
// may be used by different threads at once.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The parent's descriptor `from` appears in the child as `to`.
struct ZVChildDescriptor {
    int from;
    int to;
};

class ZVChildProcess {
  public:
    // What a foreground run leaves: error is 0, or the error number of a start that failed,
    // or ETIMEDOUT when the child was killed at the time bound. status is the raw wait
    // status (exit status times 256 for a normal end).
    struct Result {
        int error = 0;
        int status = 0;
        std::string output;
        std::string errorOutput;
        bool exited() const;
        int exitCode() const;  // -1 unless the child ended normally
    };

    ZVChildProcess() = default;
    ~ZVChildProcess();
    ZVChildProcess(const ZVChildProcess&) = delete;
    ZVChildProcess& operator=(const ZVChildProcess&) = delete;

    // Starts the program; 0 once it runs, else the error number (nothing is left running).
    // With captureOutput, standard output and error not handed explicitly go to pipes whose
    // read ends outputFd() and errorFd() give; otherwise they are the agent's.
    int spawn(const std::vector<std::string>& argv,
              const std::vector<ZVChildDescriptor>& descriptors = {}, bool captureOutput = false);

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    int outputFd() const { return outFd_; }
    int errorFd() const { return errFd_; }

    // Reads both captured outputs together until both end or the child has ended (what it
    // wrote before that is all read), then reaps it. timeoutMs < 0 waits without bound; at
    // the bound the child is killed and reaped and the result is ETIMEDOUT. 0 otherwise.
    int collect(std::string& output, std::string& errorOutput, int timeoutMs);

    // Waits for this child to end: 0 when it was reaped (its raw status in *status),
    // ETIMEDOUT when it still runs after timeoutMs (< 0: no bound), else the error number.
    int wait(int timeoutMs, int* status = nullptr);

    // Sends a signal to a child not yet reaped; 0 or the error number (ESRCH when none).
    int kill(int signal);

    // Raw wait status of the reaped child.
    int status() const { return status_; }

    // Foreground run: start with both outputs captured, read them, reap the child.
    static Result run(const std::vector<std::string>& argv, int timeoutMs,
                      const std::vector<ZVChildDescriptor>& descriptors = {});

    // Background start: returns once the program runs (0, its pid in *pid) or could not be
    // executed (the error number). Its outputs are the agent's. It is reaped by pid when it
    // ends, so it never stays a zombie; the agent does not wait for it.
    static int startBackground(const std::vector<std::string>& argv, pid_t* pid = nullptr,
                               const std::vector<ZVChildDescriptor>& descriptors = {});

  private:
    void closePipes();
    int reap(int options);

    pid_t pid_ = -1;
    int pidFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int status_ = 0;
};
