// Completion codes, reason codes, object types and options of the queue-manager API that the
// agent uses, and the agent's own results beside them. The values are fixed by the API.
#pragma once

#include <cstdint>

// The proxy also sees the API library's definitions of the same names and values.
#ifndef ZVSIM_ZVAPI_H
inline constexpr std::int32_t ZVCC_OK = 0;
inline constexpr std::int32_t ZVCC_WARNING = 1;
inline constexpr std::int32_t ZVCC_FAILED = 2;
inline constexpr std::int32_t ZVCC_UNKNOWN = -1;

inline constexpr std::int32_t ZVRC_NONE = 0;
inline constexpr std::int32_t ZVRC_ALREADY_CONNECTED = 2002;
inline constexpr std::int32_t ZVRC_CONNECTION_BROKEN = 2009;
inline constexpr std::int32_t ZVRC_DATA_LENGTH_ERROR = 2010;
inline constexpr std::int32_t ZVRC_HCONN_ERROR = 2018;
inline constexpr std::int32_t ZVRC_NO_MSG_AVAILABLE = 2033;
inline constexpr std::int32_t ZVRC_OD_ERROR = 2044;
inline constexpr std::int32_t ZVRC_Q_MGR_NAME_ERROR = 2058;
inline constexpr std::int32_t ZVRC_Q_MGR_NOT_AVAILABLE = 2059;
inline constexpr std::int32_t ZVRC_TRUNCATED_MSG_FAILED = 2080;
inline constexpr std::int32_t ZVRC_FORMAT_ERROR = 2110;
inline constexpr std::int32_t ZVRC_Q_MGR_QUIESCING = 2161;
inline constexpr std::int32_t ZVRC_Q_MGR_STOPPING = 2162;
inline constexpr std::int32_t ZVRC_UNEXPECTED_ERROR = 2195;

inline constexpr std::int32_t ZVOT_Q = 1;
inline constexpr std::int32_t ZVOT_Q_MGR = 5;

inline constexpr std::int32_t ZVOO_INPUT_EXCLUSIVE = 0x0004;
inline constexpr std::int32_t ZVOO_OUTPUT = 0x0010;
inline constexpr std::int32_t ZVOO_INQUIRE = 0x0020;
inline constexpr std::int32_t ZVOO_SET_IDENTITY_CONTEXT = 0x0400;
inline constexpr std::int32_t ZVOO_ALTERNATE_USER_AUTHORITY = 0x1000;
#endif

// Results of the API wrapper besides the reason codes.
inline constexpr std::int32_t ZVI_NOT_CONNECTED = 102;
inline constexpr std::int32_t ZVI_QUEUE_NOT_OPEN = 103;

// Message encoding of the agent's host (integers little-endian) and the encodings' integer
// part (low four bits): 0 undefined, 1 normal (big-endian), 2 reversed (little-endian).
inline constexpr std::int32_t ZVENC_NATIVE = 546;
inline constexpr std::int32_t ZVENC_INTEGER_MASK = 0x0F;
inline constexpr std::int32_t ZVENC_INTEGER_REVERSED = 2;
