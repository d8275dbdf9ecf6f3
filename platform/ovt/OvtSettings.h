// Settings of the remote-agent framework stand-in, read from the environment once, at the
// first use (tests may install their own). Every setting has a default:
//
//   OVT_SOCKET             path of the Unix-domain socket the agent listens on. Default
//                          "$XDG_RUNTIME_DIR/tpxrca/ovt.sock" when XDG_RUNTIME_DIR is an
//                          absolute path, else "/tmp/tpxrca-<uid>/ovt.sock"; the default
//                          folder is created with mode 0700 and must belong to the user.
//   OVT_SAMPLE_THREADS     number of framework threads that run samples and commands,
//                          1 to 64 (default 4).
//   OVT_INTERNATIONALIZED  "YES" or "1": the management server is internationalized
//                          (OVT_IsInternationalizedVDR answers 1); default "NO".
//   OVT_SERVER_NAME        name of the management server (OVT_GetCurrentVDR); default
//                          none.
//   OVT_HOSTNAME           the framework's host name (OVT_GetHostname, DetermineLocalHost);
//                          default the system's node name.
//   OVT_NODE_INFO          node information text (OVT_GetNodeInfo); default the system's
//                          name ("Linux").
//   OVT_NODE_LOCATION      node location text (OVT_GetNodeLocation); default empty.
//   OVT_MAX_ROWS           most rows one table request may hold before they are sent,
//                          1 to 1000000 (default 10000).
//   OVT_IDLE_TIMEOUT       seconds after which the socket closes a connection that sends
//                          nothing and has nothing running, or whose answer the client
//                          does not read, 1 to 86400 (default 60).
//
// A value that is not a number, or out of range, gives the default. Thread-safe.
#pragma once

#include <string>

namespace ovt {

struct Settings {
    std::string socketPath;  // empty: no socket (in-process use only)
    bool socketIsDefault = false;
    int sampleThreads = 4;
    bool internationalized = false;
    std::string serverName;  // empty: none
    std::string hostName;
    std::string nodeInfo;
    std::string nodeLocation;
    int maxRows = 10000;
    int idleTimeout = 60;  // seconds

    // The settings the environment gives.
    static Settings fromEnvironment();
    // The settings in force (read from the environment at the first call).
    static Settings current();
    // Replaces the settings in force (tests, the in-process driver).
    static void install(const Settings& settings);
};

// The default socket path for this user (see above); does not create anything.
std::string defaultSocketPath();
// Creates the default socket folder with mode 0700, or checks that it is a folder of this
// user's that nobody else may enter. Empty text, or why it cannot be used.
std::string prepareDefaultSocketFolder(const std::string& socketPath);

}  // namespace ovt
