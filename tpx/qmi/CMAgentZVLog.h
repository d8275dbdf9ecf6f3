// CMAgentZVLog: the agent's numbered message log. A message is chosen by its number (1 to 27
// and 32), formatted with the caller's arguments and written as one line into the trace,
// whatever the trace flags: the local time "%m/%d/%y %H:%M:%S", two blanks, then the text
// (at most 255 characters; longer texts are cut).
//
// One log per agent process, reached through the global pointer Logger; the agent's main
// program creates and deletes it, everyone else only reads the pointer. The log changes no
// state after construction, so any thread may write through it at any time. Every "%s"
// argument must be a NUL-terminated text (copy message bytes into a bounded buffer first).
#pragma once

#include <cstdarg>
#include <cstddef>

#include "CMMemoryManager.h"

class CMAgentZVLog : public CMMemoryManager {
  public:
    static constexpr int kHighestNumber = 32;
    static constexpr int kMaxTextLength = 255;
    // Room that getZVError needs for the longest description.
    static constexpr std::size_t kZVErrorTextSize = 128;

    CMAgentZVLog();
    CMAgentZVLog(const CMAgentZVLog&) = delete;
    CMAgentZVLog& operator=(const CMAgentZVLog&) = delete;
    ~CMAgentZVLog() override;

    // Writes message `number`; LogError writes the same line, it only tells the intent. A
    // number the table does not hold writes a fixed line naming the number.
    void LogMessage(int number, ...) const;
    void LogError(int number, ...) const;
    // The common worker; kind 0 (message) or 1 (error) does not change the output.
    void SendMessage(int number, int kind, va_list& args) const;

    // The format of message `number`, or null when the table has no such message.
    const char* messageFormat(int number) const;

    // "ZV Code=<name>(<cc>), Reason=<name>(<rc>)" into buffer (at most size bytes with the
    // NUL); returns buffer.
    static char* getZVError(int completionCode, int reasonCode, char* buffer,
                            std::size_t size = kZVErrorTextSize);

    static void* operator new(std::size_t size) noexcept {
        return CMMemoryManager::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept {
        CMMemoryManager::operator delete(block, size);
    }

  private:
    const char* m_messages[kHighestNumber + 1];
};

// The process's message log; null before main creates it and after it is deleted.
extern CMAgentZVLog* Logger;
