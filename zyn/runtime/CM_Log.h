// The framework's catalogue of 102 numbered messages and the writer that puts one of them,
// time-stamped, as one line into the trace: the local time "%m/%d/%y %H:%M:%S", two blanks,
// the message text (id first, at most 253 characters), one blank, CR LF.
//
// The log is read-only after construction; any thread may write through it at any time.
// Also holds the name tables that turn environment error numbers and the platform services'
// status and reason codes into words.
#pragma once

#include <cstdarg>
#include <ctime>

// Status codes of the platform services.
enum PAV1_ : int {
    PAV1_Success,
    PAV1_BadArgument,
    PAV1_BadObject,
    PAV1_BusyObject,
    PAV1_Duplicate,
    PAV1_NotThere,
    PAV1_ProtocolError,
    PAV1_Shortage,
    PAV1_SystemError,
    PAV1_UnknownError,
    PAV1_Warning,
    PAV1_Authority,
};

// Reason codes of the platform services.
enum LIM1_ : int {
    LIM1_NoError,
    LIM1_Arguments,
    LIM1_Ascend,
    LIM1_Authority,
    LIM1_BufferCount,
    LIM1_Comparator,
    LIM1_Communication,
    LIM1_Conflict,
    LIM1_Count,
    LIM1_Deadlock,
    LIM1_Default,
    LIM1_Descend,
    LIM1_Direction,
    LIM1_Empty,
    LIM1_EndOfFile,
    LIM1_Existence,
    LIM1_First,
    LIM1_Format,
    LIM1_Full,
    LIM1_InUse,
    LIM1_IOError,
    LIM1_Last,
    LIM1_Length,
    LIM1_Minimum,
    LIM1_Maximum,
    LIM1_Mode,
    LIM1_NoReason,
    LIM1_NotAllowed,
    LIM1_NotFound,
    LIM1_NotHeld,
    LIM1_Path,
    LIM1_Precision,
    LIM1_Previous,
    LIM1_Priority,
    LIM1_Prior,
    LIM1_Range,
    LIM1_Relation,
    LIM1_Scale,
    LIM1_Sequence,
    LIM1_Size,
    LIM1_Space,
    LIM1_Storage,
    LIM1_SystemReject,
    LIM1_Threshold,
    LIM1_Type,
    LIM1_Undefined,
    LIM1_Unique,
    LIM1_VolumeFull,
    LIM1_NotReady,
    LIM1_More,
    LIM1_Chain,
    LIM1_Exit,
    LIM1_Anchor,
    LIM1_Interrupted,
    LIM1_TimeOut,
    LIM1_Values,
    LIM1_Command,
    LIM1_Define,
    LIM1_Reset,
    LIM1_Truncate,
    LIM1_Incomplete,
    LIM1_InquiryError,
    LIM1_Open,
    LIM1_Access,
    LIM1_User,
};

class CM_Log {
  public:
    static constexpr int kMessageCount = 102;
    static constexpr int kMaxTextLength = 253;

    CM_Log();

    // Writes message n (1 to kMessageCount) formatted with the arguments that follow.
    // A number outside the table writes a fixed line that names the number.
    void LogMessage(int n, ...) const;
    // The same line as LogMessage.
    void LogError(int n, ...) const;
    // Message n with a started argument list; `kind` does not change the output.
    void SendMessage(int n, va_list& args, int kind) const;
    // One line for any format with a started argument list; `kind` has no effect.
    // The format must be fixed text of the caller, never data.
    void SendMessage(const char* format, va_list& args, int kind) const
        __attribute__((format(printf, 2, 0)));

    // The format of message n, or null outside 1 to kMessageCount.
    const char* messageFormat(int n) const;

    static const char* getEnvErrorText(int n);
    static const char* getPAV1Text(PAV1_ code);
    static const char* getLIM1Text(LIM1_ code);

    // Replaces the clock the time stamps are taken from (null restores time()); for tests.
    using Clock = std::time_t (*)();
    static Clock setClock(Clock clock);

  private:
    const char* messages_[kMessageCount];
};
