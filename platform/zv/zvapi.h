/* Queue-manager API of the simulated ZV product.
 *
 * C-style calls and structure layouts for programs that talk to a simulated queue manager.
 * Each call reaches the queue manager's daemon over a Unix-domain socket in its data
 * directory. A connection handle may be used by one thread at a time; different handles may
 * be used by different threads at once. All integers are 32-bit, in host byte order.
 */
#ifndef ZVSIM_ZVAPI_H
#define ZVSIM_ZVAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ZVLONG;
typedef ZVLONG ZVHCONN;
typedef ZVLONG ZVHOBJ;
typedef unsigned char ZVBYTE;

/* Completion codes. */
#define ZVCC_OK 0
#define ZVCC_WARNING 1
#define ZVCC_FAILED 2
#define ZVCC_UNKNOWN (-1)

/* Reason codes. */
#define ZVRC_NONE 0
#define ZVRC_ALREADY_CONNECTED 2002
#define ZVRC_BUFFER_ERROR 2004
#define ZVRC_CONNECTION_BROKEN 2009
#define ZVRC_DATA_LENGTH_ERROR 2010
#define ZVRC_HCONN_ERROR 2018
#define ZVRC_HOBJ_ERROR 2019
#define ZVRC_INT_COUNT_ERROR 2021
#define ZVRC_MD_ERROR 2026
#define ZVRC_MSG_TOO_BIG 2030
#define ZVRC_NO_MSG_AVAILABLE 2033
#define ZVRC_NOT_OPEN_FOR_INPUT 2037
#define ZVRC_NOT_OPEN_FOR_INQUIRE 2038
#define ZVRC_NOT_OPEN_FOR_OUTPUT 2039
#define ZVRC_OBJECT_IN_USE 2042
#define ZVRC_OD_ERROR 2044
#define ZVRC_OPTIONS_ERROR 2046
#define ZVRC_Q_MGR_NAME_ERROR 2058
#define ZVRC_Q_MGR_NOT_AVAILABLE 2059
#define ZVRC_SELECTOR_ERROR 2067
#define ZVRC_TRUNCATED_MSG_ACCEPTED 2079
#define ZVRC_TRUNCATED_MSG_FAILED 2080
#define ZVRC_UNKNOWN_OBJECT_NAME 2085
#define ZVRC_UNKNOWN_REMOTE_Q_MGR 2087
#define ZVRC_OBJECT_ALREADY_EXISTS 2100
#define ZVRC_FORMAT_ERROR 2110
#define ZVRC_Q_MGR_QUIESCING 2161
#define ZVRC_Q_MGR_STOPPING 2162
#define ZVRC_UNEXPECTED_ERROR 2195

/* Object types. */
#define ZVOT_Q 1
#define ZVOT_Q_MGR 5

/* Open options. */
#define ZVOO_INPUT_AS_Q_DEF 0x0001
#define ZVOO_INPUT_SHARED 0x0002
#define ZVOO_INPUT_EXCLUSIVE 0x0004
#define ZVOO_BROWSE 0x0008
#define ZVOO_OUTPUT 0x0010
#define ZVOO_INQUIRE 0x0020
#define ZVOO_SET 0x0040
#define ZVOO_SET_IDENTITY_CONTEXT 0x0400
#define ZVOO_ALTERNATE_USER_AUTHORITY 0x1000
#define ZVOO_FAIL_IF_QUIESCING 0x2000

/* Get options. */
#define ZVGMO_WAIT 0x0001
#define ZVGMO_NO_SYNCPOINT 0x0004
#define ZVGMO_ACCEPT_TRUNCATED_MSG 0x0040
#define ZVGMO_FAIL_IF_QUIESCING 0x2000
#define ZVGMO_CONVERT 0x4000
#define ZVWI_UNLIMITED (-1)

/* Match options. */
#define ZVMO_MATCH_MSG_ID 1
#define ZVMO_MATCH_CORREL_ID 2

/* Put options. */
#define ZVPMO_NO_SYNCPOINT 0x0004
#define ZVPMO_SET_IDENTITY_CONTEXT 0x0400
#define ZVPMO_FAIL_IF_QUIESCING 0x2000

/* Inquiry selectors. */
#define ZVIA_CODED_CHAR_SET_ID 2
#define ZVIA_CURRENT_Q_DEPTH 3
#define ZVIA_MAX_Q_DEPTH 15
#define ZVIA_OPEN_INPUT_COUNT 17
#define ZVIA_OPEN_OUTPUT_COUNT 18
#define ZVIA_Q_TYPE 20
#define ZVIA_COMMAND_LEVEL 31
#define ZVIA_PLATFORM 32
#define ZVIA_NPM_CLASS 78
#define ZVCA_Q_MGR_NAME 2015
#define ZVCA_Q_NAME 2016

/* Message descriptor, 364 bytes. */
typedef struct ZVMD {
    char StrucId[4];
    ZVLONG Version;
    ZVLONG Report;
    ZVLONG MsgType;
    ZVLONG Expiry;
    ZVLONG Feedback;
    ZVLONG Encoding;
    ZVLONG CodedCharSetId;
    char Format[8];
    ZVLONG Priority;
    ZVLONG Persistence;
    ZVBYTE MsgId[24];
    ZVBYTE CorrelId[24];
    ZVLONG BackoutCount;
    char ReplyToQ[48];
    char ReplyToQMgr[48];
    char UserIdentifier[12];
    ZVBYTE AccountingToken[32];
    char ApplIdentityData[32];
    ZVLONG PutApplType;
    char PutApplName[28];
    char PutDate[8];
    char PutTime[8];
    char ApplOriginData[4];
    ZVBYTE GroupId[24];
    ZVLONG MsgSeqNumber;
    ZVLONG Offset;
    ZVLONG MsgFlags;
    ZVLONG OriginalLength;
} ZVMD;

/* Object descriptor, 400 bytes. Bytes 168 to 399 hold distribution-list, security and
 * string-descriptor fields this product does not interpret; the three character-set fields
 * of the string descriptors sit at offsets 352, 372 and 392. */
typedef struct ZVOD {
    char StrucId[4];
    ZVLONG Version;
    ZVLONG ObjectType;
    char ObjectName[48];
    char ObjectQMgrName[48];
    char DynamicQName[48];
    char AlternateUserId[12];
    ZVBYTE Extension[232];
} ZVOD;

/* Get-message options, 112 bytes. */
typedef struct ZVGMO {
    char StrucId[4];
    ZVLONG Version;
    ZVLONG Options;
    ZVLONG WaitInterval;
    ZVBYTE Reserved16[56];
    ZVLONG MatchOptions;
    char GroupStatus;
    char SegmentStatus;
    char Segmentation;
    char Reserved79;
    ZVBYTE Reserved80[16];
    ZVLONG ReturnedLength;
    ZVBYTE Reserved100[12];
} ZVGMO;

/* Put-message options, 176 bytes. */
typedef struct ZVPMO {
    char StrucId[4];
    ZVLONG Version;
    ZVLONG Options;
    ZVLONG Timeout;
    ZVLONG Context;
    ZVBYTE Reserved20[152];
    ZVLONG PubLevel;
} ZVPMO;

/* The calls. Names are 48-byte fields: blank padded or NUL terminated; all blanks (or an
 * empty name) means the default queue manager. */
void ZVCONN(const char* QMgrName, ZVHCONN* Hconn, ZVLONG* CompCode, ZVLONG* Reason);
void ZVDISC(ZVHCONN* Hconn, ZVLONG* CompCode, ZVLONG* Reason);
void ZVOPEN(ZVHCONN Hconn, void* ObjDesc, ZVLONG Options, ZVHOBJ* Hobj, ZVLONG* CompCode,
            ZVLONG* Reason);
void ZVCLOSE(ZVHCONN Hconn, ZVHOBJ* Hobj, ZVLONG Options, ZVLONG* CompCode, ZVLONG* Reason);
void ZVGET(ZVHCONN Hconn, ZVHOBJ Hobj, void* MsgDesc, void* GetMsgOpts, ZVLONG BufferLength,
           void* Buffer, ZVLONG* DataLength, ZVLONG* CompCode, ZVLONG* Reason);
void ZVPUT(ZVHCONN Hconn, ZVHOBJ Hobj, void* MsgDesc, void* PutMsgOpts, ZVLONG BufferLength,
           void* Buffer, ZVLONG* CompCode, ZVLONG* Reason);
void ZVINQ(ZVHCONN Hconn, ZVHOBJ Hobj, ZVLONG SelectorCount, ZVLONG* Selectors, ZVLONG IntAttrCount,
           ZVLONG* IntAttrs, ZVLONG CharAttrLength, char* CharAttrs, ZVLONG* CompCode,
           ZVLONG* Reason);
void ZVCMIT(ZVHCONN Hconn, ZVLONG* CompCode, ZVLONG* Reason);
void ZVBACK(ZVHCONN Hconn, ZVLONG* CompCode, ZVLONG* Reason);

#ifdef __cplusplus
}

#include <cstddef>
static_assert(sizeof(ZVMD) == 364);
static_assert(offsetof(ZVMD, MsgId) == 48);
static_assert(offsetof(ZVMD, ReplyToQ) == 100);
static_assert(offsetof(ZVMD, UserIdentifier) == 196);
static_assert(offsetof(ZVMD, PutApplName) == 276);
static_assert(offsetof(ZVMD, GroupId) == 324);
static_assert(offsetof(ZVMD, OriginalLength) == 360);
static_assert(sizeof(ZVOD) == 400);
static_assert(offsetof(ZVOD, DynamicQName) == 108);
static_assert(offsetof(ZVOD, AlternateUserId) == 156);
static_assert(sizeof(ZVGMO) == 112);
static_assert(offsetof(ZVGMO, MatchOptions) == 72);
static_assert(offsetof(ZVGMO, ReturnedLength) == 96);
static_assert(sizeof(ZVPMO) == 176);
static_assert(offsetof(ZVPMO, PubLevel) == 172);
#endif

#endif /* ZVSIM_ZVAPI_H */
