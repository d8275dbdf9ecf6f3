// The four structures of the queue-manager API as the agent holds and ships them: the
// message descriptor (364 bytes), the object descriptor (400), the get-message options (112)
// and the put-message options (176). They travel whole through the proxy's pipes, so their
// sizes and offsets are fixed: 32-bit signed integers in host order, fixed-width character
// fields without terminator. Plain data; the wrapper classes own their images.
#pragma once

#include <cstddef>
#include <cstdint>

struct tagZVMD {
    char StrucId[4];
    std::int32_t Version;
    std::int32_t Report;
    std::int32_t MsgType;
    std::int32_t Expiry;
    std::int32_t Feedback;
    std::int32_t Encoding;
    std::int32_t CodedCharSetId;
    char Format[8];
    std::int32_t Priority;
    std::int32_t Persistence;
    unsigned char MsgId[24];
    unsigned char CorrelId[24];
    std::int32_t BackoutCount;
    char ReplyToQ[48];
    char ReplyToQMgr[48];
    char UserIdentifier[12];
    unsigned char AccountingToken[32];
    char ApplIdentityData[32];
    std::int32_t PutApplType;
    char PutApplName[28];
    char PutDate[8];
    char PutTime[8];
    char ApplOriginData[4];
    unsigned char GroupId[24];
    std::int32_t MsgSeqNumber;
    std::int32_t Offset;
    std::int32_t MsgFlags;
    std::int32_t OriginalLength;
};

// Bytes 168 to 399 hold distribution-list counts and offsets, the alternate security id,
// the resolved names and three string descriptors, which the agent does not interpret.
struct tagZVOD {
    char StrucId[4];
    std::int32_t Version;
    std::int32_t ObjectType;
    char ObjectName[48];
    char ObjectQMgrName[48];
    char DynamicQName[48];
    char AlternateUserId[12];
    unsigned char Extension[232];
};

struct tagZVGMO {
    char StrucId[4];
    std::int32_t Version;
    std::int32_t Options;
    std::int32_t WaitInterval;
    unsigned char Reserved16[56];
    std::int32_t MatchOptions;
    char GroupStatus;
    char SegmentStatus;
    char Segmentation;
    char Reserved79;
    unsigned char Reserved80[16];
    std::int32_t ReturnedLength;
    unsigned char Reserved100[12];
};

struct tagZVPMO {
    char StrucId[4];
    std::int32_t Version;
    std::int32_t Options;
    std::int32_t Timeout;
    std::int32_t Context;
    unsigned char Reserved20[152];
    std::int32_t PubLevel;
};

static_assert(sizeof(tagZVMD) == 364);
static_assert(sizeof(tagZVOD) == 400);
static_assert(sizeof(tagZVGMO) == 112);
static_assert(sizeof(tagZVPMO) == 176);

static_assert(offsetof(tagZVMD, MsgType) == 12 && offsetof(tagZVMD, Encoding) == 24);
static_assert(offsetof(tagZVMD, Format) == 32 && offsetof(tagZVMD, Persistence) == 44);
static_assert(offsetof(tagZVMD, MsgId) == 48 && offsetof(tagZVMD, CorrelId) == 72);
static_assert(offsetof(tagZVMD, ReplyToQ) == 100 && offsetof(tagZVMD, ReplyToQMgr) == 148);
static_assert(offsetof(tagZVMD, UserIdentifier) == 196);
static_assert(offsetof(tagZVMD, AccountingToken) == 208);
static_assert(offsetof(tagZVMD, ApplIdentityData) == 240);
static_assert(offsetof(tagZVMD, PutApplName) == 276 && offsetof(tagZVMD, PutDate) == 304);
static_assert(offsetof(tagZVMD, PutTime) == 312 && offsetof(tagZVMD, ApplOriginData) == 320);
static_assert(offsetof(tagZVMD, GroupId) == 324 && offsetof(tagZVMD, MsgSeqNumber) == 348);
static_assert(offsetof(tagZVMD, OriginalLength) == 360);
static_assert(offsetof(tagZVOD, ObjectName) == 12 && offsetof(tagZVOD, ObjectQMgrName) == 60);
static_assert(offsetof(tagZVOD, DynamicQName) == 108);
static_assert(offsetof(tagZVOD, AlternateUserId) == 156 && offsetof(tagZVOD, Extension) == 168);
static_assert(offsetof(tagZVGMO, MatchOptions) == 72 && offsetof(tagZVGMO, GroupStatus) == 76);
static_assert(offsetof(tagZVGMO, ReturnedLength) == 96);
static_assert(offsetof(tagZVPMO, Timeout) == 12 && offsetof(tagZVPMO, Context) == 16);
static_assert(offsetof(tagZVPMO, PubLevel) == 172);
