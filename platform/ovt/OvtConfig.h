// Start-up and node-information calls of the remote-agent framework (our own stand-in),
// its main loop drumain and the agent's command hook.
//
// The agent configures the framework on its main thread before drumain (affinities, host
// name, separator, node type, loader, currency, product); the stand-in records every value
// (recordedConfig, for tests). drumain calls the registered loader once, serves table
// requests (on the socket of the OVT_SOCKET setting, see OvtSettings.h) until OVT_Shutdown
// or the command "SHUTDOWN", then ends every open request, shuts the table managers down,
// joins every framework thread and returns.
//
// Texts returned by the calls below stay valid for the life of the process. Every call is
// thread-safe.
#pragma once

#include <functional>
#include <string>
#include <vector>

extern "C" {
// The agent's command hook, exported by the agent program; the framework finds it with
// dlsym unless one is registered with ovt::setCommandHook.
int ovt_sendCommand(int argc, char** argv);
}

using OVT_AgentLoader = int (*)();

int OVT_SetAffinity(const char* affinity);
const char* OVT_GetHostname();
int OVT_SetHostname(const char* hostName);
int OVT_SetSeparator(const char* separator);
int OVT_SetNodeType(const char* nodeType);
int OVT_RegisterAgentLoader(OVT_AgentLoader loader);
int OVT_SetCurrency(int a, int b);
// Sets the version from the product's catalogue entry. The stand-in has no catalogue: it
// writes nothing into the buffer and returns 1 (not set), so callers fall back to
// OVT_SetProduct.
int OVT_SetVersionUsingProduct(const char* productCode, char* buffer, int length);
int OVT_SetProduct(const char* productCode, const char* version);

// Runs the framework's main loop; returns 0 when it stopped, non-zero when it could not
// start (another drumain runs, or the socket cannot be set up).
int drumain(int argc, char** argv);
// Asks the framework to stop; callable from any thread, also inside a sample. Returns 0.
int OVT_Shutdown(int reason);

// 1 when the management server is internationalized (OVT_INTERNATIONALIZED).
int OVT_IsInternationalizedVDR();
// Name of the management server (OVT_SERVER_NAME), or null when there is none.
const char* OVT_GetCurrentVDR();
// Writes a 16-character time stamp "CYYMMDDHHMMSSmmm" (C the century digit: 0 for 19xx,
// 1 for 20xx; local time, milliseconds last) and a NUL: buffer must hold 17 bytes. The
// second argument is not used. Returns 0.
int OVT_GenerateTimeStamp(char* buffer, int flags);
// Node information and location texts (OVT_NODE_INFO, OVT_NODE_LOCATION), whatever the key.
const char* OVT_GetNodeInfo(const char* key);
const char* OVT_GetNodeLocation(const char* key);
// The framework's host name (OVT_HOSTNAME) into buffer: at most length - 1 characters and a
// NUL. Returns 0, non-zero for a bad buffer.
int DetermineLocalHost(char* buffer, int length);
// The product affinity text: the first affinity given to OVT_SetAffinity, else "".
const char* RemoteManagerProductAffinity();

namespace ovt {

using CommandHook = int (*)(int argc, char** argv);
// Registers the command hook directly (null: look ovt_sendCommand up with dlsym again).
void setCommandHook(CommandHook hook);
CommandHook commandHook();

// Replaces the clock of OVT_GenerateTimeStamp (seconds and milliseconds since the epoch);
// an empty function restores the real clock.
void setTimeStampClock(std::function<long long()> millisecondsSinceEpoch);

// What the agent passed to the configuration calls.
struct ConfigRecord {
    std::vector<std::string> affinities;
    std::string hostName;
    bool hostNameSet = false;
    std::string separator;
    std::string nodeType;
    OVT_AgentLoader loader = nullptr;
    int currencyA = 0;
    int currencyB = 0;
    bool currencySet = false;
    std::vector<std::string> versionProductCodes;  // one entry per OVT_SetVersionUsingProduct
    std::string productCode;
    std::string productVersion;
    bool productSet = false;
};
ConfigRecord recordedConfig();
// Forgets the recorded values, the loader included (tests).
void resetConfig();

}  // namespace ovt
