/*
 * Turns an exception type into its text and writes that text as an agent message at most once for
 * an object, using a flag that the object carries.
 */
#include "PELKOException.h"

#include "CMAgentZVLog.h"

namespace {
// Indexed by exception type, so the order must follow the type numbers: entry 7 is the text of
// kPCFOverflow.
constexpr const char* kTypeTexts[PELKOException::kTypeCount] = {
    "Undefined",
    "Bad ZV API Return Code",
    "External Signal Received",
    "Memory Allocation Failure",
    "Bad Server",
    "Bad EventOpenOption from PCF",
    "Bad Command from PCF header",
    "PCFMessage Overflow",
    "Bad ZVOpenQueue",
    "ZVOpenQueue creation failed",
    "ZVInterface creation failed",
    "SystemCommandServer creation failed",
    "ServerRequestProcessor creation failed",
    "QueueMask creation failed",
    "PCFMessageIterator creation failed",
    "EventQueueSet creation failed",
    "MessageManQueue creation failed",
    "ChannelMask creation failed",
    "Bad PCFMessage No Queuename defined",
    "Bad PCFMessage No MsgTag defined",
    "Bad PCFMessage No MsgId defined",
    "Bad PCFMessage No CorrelId defined",
};
}  // namespace

const char* PELKOException::typeText(int type) {
    return type >= 0 && type < kTypeCount ? kTypeTexts[type] : kTypeTexts[0];
}

// Tests and sets the flag in one step, without a lock. Copying an exception copies the flag too,
// so a copy of a logged one stays silent.
bool PELKOException::firstLog() {
    if (m_logged != 0) return false;
    m_logged = 1;
    return true;
}

void PELKOException::LogError() {
    if (firstLog() && Logger != nullptr) Logger->LogError(25, typeText(m_type));
}
