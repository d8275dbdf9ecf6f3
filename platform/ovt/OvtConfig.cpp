/*
 * Records the agent's start-up values in one ConfigRecord and answers its questions about node,
 * server and time. The setters write under configMutex; the runtime later takes a copy through
 * recordedConfig to find the loader, so the loader has to be registered before drumain. The host,
 * node and server getters read the current Settings instead of the record. drumain and
 * OVT_Shutdown pass straight on to the Runtime singleton.
 */
#include "OvtConfig.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include "OvtRuntime.h"
#include "OvtSettings.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("OVTCONFG");

namespace {

// Guards config and clockFunction; registeredHook is atomic and does without it.
std::mutex configMutex;
ovt::ConfigRecord config;
std::function<long long()> clockFunction;
std::atomic<ovt::CommandHook> registeredHook{nullptr};

// Texts handed out stay valid for the process: each distinct text is kept once.
const char* keep(const std::string& text) {
    static std::mutex m;
    // The set is deliberately left allocated, and a std::set does not move its elements on insert,
    // so pointers handed out earlier stay good while new texts are added.
    static std::set<std::string>* texts = new std::set<std::string>();
    std::lock_guard<std::mutex> g(m);
    return texts->insert(text).first->c_str();
}

std::string safe(const char* text) {
    // Building a std::string from a null pointer is undefined, so null is recorded as an empty
    // text.
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

int OVT_SetAffinity(const char* affinity) {
    std::lock_guard<std::mutex> g(configMutex);
    config.affinities.push_back(safe(affinity));
    return 0;
}

const char* OVT_GetHostname() {
    return keep(ovt::Settings::current().hostName);
}

int OVT_SetHostname(const char* hostName) {
    std::lock_guard<std::mutex> g(configMutex);
    config.hostName = safe(hostName);
    config.hostNameSet = true;
    return 0;
}

int OVT_SetSeparator(const char* separator) {
    std::lock_guard<std::mutex> g(configMutex);
    config.separator = safe(separator);
    return 0;
}

int OVT_SetNodeType(const char* nodeType) {
    std::lock_guard<std::mutex> g(configMutex);
    config.nodeType = safe(nodeType);
    return 0;
}

int OVT_RegisterAgentLoader(OVT_AgentLoader loader) {
    std::lock_guard<std::mutex> g(configMutex);
    config.loader = loader;
    return 0;
}

int OVT_SetCurrency(int a, int b) {
    std::lock_guard<std::mutex> g(configMutex);
    config.currencyA = a;
    config.currencyB = b;
    config.currencySet = true;
    return 0;
}

int OVT_SetVersionUsingProduct(const char* productCode, char*, int) {
    std::lock_guard<std::mutex> g(configMutex);
    config.versionProductCodes.push_back(safe(productCode));
    return 1;
}

int OVT_SetProduct(const char* productCode, const char* version) {
    std::lock_guard<std::mutex> g(configMutex);
    config.productCode = safe(productCode);
    config.productVersion = safe(version);
    config.productSet = true;
    return 0;
}

int drumain(int argc, char** argv) {
    return ovt::Runtime::get().run(argc, argv);
}

int OVT_Shutdown(int reason) {
    ZYN_TRACE_IF(VOK1_DETAIL, "OVT_Shutdown(%d)", reason);
    // The reason is only traced. The result is 0 even when nothing runs, in which case requestStop
    // has no effect.
    ovt::Runtime::get().requestStop();
    return 0;
}

int OVT_IsInternationalizedVDR() {
    return ovt::Settings::current().internationalized ? 1 : 0;
}

const char* OVT_GetCurrentVDR() {
    std::string name = ovt::Settings::current().serverName;
    return name.empty() ? nullptr : keep(name);
}

int OVT_GenerateTimeStamp(char* buffer, int) {
    if (buffer == nullptr) return 1;
    long long ms;
    {
        std::lock_guard<std::mutex> g(configMutex);
        if (clockFunction) {
            // The replacement clock runs while configMutex is held, so it must not call a function
            // here that takes that mutex.
            ms = clockFunction();
        } else {
            ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
        }
    }
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    struct tm local;
    ::localtime_r(&seconds, &local);
    int year = local.tm_year + 1900;
    // For 2024, tm_year is 124, the century digit is 20 - 19 = 1 and the year part 24, so the
    // stamp starts with "124"; 1999 gives "099".
    int century = year / 100 - 19;
    if (century < 0 || century > 9) century = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d%02d%03d", century, year % 100,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms % 1000));
    // One century digit, six two-digit fields and three digits of milliseconds make 16 characters;
    // the NUL is set separately.
    std::memcpy(buffer, text, 16);
    buffer[16] = '\0';
    return 0;
}

const char* OVT_GetNodeInfo(const char*) {
    return keep(ovt::Settings::current().nodeInfo);
}

const char* OVT_GetNodeLocation(const char*) {
    return keep(ovt::Settings::current().nodeLocation);
}

int DetermineLocalHost(char* buffer, int length) {
    if (buffer == nullptr || length <= 0) return 1;
    std::string host = ovt::Settings::current().hostName;
    std::size_t n = host.size();
    // Cuts the name to leave room for the NUL: with length 5, an 8-character name gives 4
    // characters and the NUL at index 4.
    if (n > static_cast<std::size_t>(length) - 1) n = static_cast<std::size_t>(length) - 1;
    std::memcpy(buffer, host.data(), n);
    buffer[n] = '\0';
    return 0;
}

const char* RemoteManagerProductAffinity() {
    std::lock_guard<std::mutex> g(configMutex);
    return keep(config.affinities.empty() ? std::string() : config.affinities.front());
}

namespace ovt {

void setCommandHook(CommandHook hook) {
    registeredHook = hook;
}

CommandHook commandHook() {
    // A registered hook wins. Otherwise the symbol is looked up on each call, and the result is
    // null when the program does not export it.
    if (CommandHook hook = registeredHook.load()) return hook;
    void* symbol = ::dlsym(RTLD_DEFAULT, "ovt_sendCommand");
    return reinterpret_cast<CommandHook>(symbol);
}

void setTimeStampClock(std::function<long long()> millisecondsSinceEpoch) {
    std::lock_guard<std::mutex> g(configMutex);
    clockFunction = std::move(millisecondsSinceEpoch);
}

ConfigRecord recordedConfig() {
    std::lock_guard<std::mutex> g(configMutex);
    return config;
}

void resetConfig() {
    std::lock_guard<std::mutex> g(configMutex);
    // Replaces the record alone; the clock and the registered hook live outside it and stay as
    // they are.
    config = ConfigRecord{};
}

}  // namespace ovt
