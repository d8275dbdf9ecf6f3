// The PCF wire format: the 36-byte header and the four parameter structures (integer,
// string, integer list, string list), their type codes and default images, and the 32-bit
// field access that every PCF unit shares. Fields are signed 32-bit integers in the byte
// order of the message's Encoding; structures follow one another, each a multiple of 4 long.
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr std::int32_t ZVCFT_COMMAND = 1;
inline constexpr std::int32_t ZVCFT_INTEGER = 3;
inline constexpr std::int32_t ZVCFT_STRING = 4;
inline constexpr std::int32_t ZVCFT_INTEGER_LIST = 5;
inline constexpr std::int32_t ZVCFT_STRING_LIST = 6;

// A string whose CodedCharSetId is this value is never converted.
inline constexpr std::int32_t ZVCCSI_AS_PUBLISHED = -1000;

struct ZVCFH {
    std::int32_t Type;
    std::int32_t StrucLength;
    std::int32_t Version;
    std::int32_t Command;
    std::int32_t MsgSeqNumber;
    std::int32_t Control;
    std::int32_t CompCode;
    std::int32_t Reason;
    std::int32_t ParameterCount;
};
struct ZVCFIN {
    std::int32_t Type;
    std::int32_t StrucLength;
    std::int32_t Parameter;
    std::int32_t Value;
};
// The fixed parts; the string bytes, values or string slots follow.
struct ZVCFST {
    std::int32_t Type;
    std::int32_t StrucLength;
    std::int32_t Parameter;
    std::int32_t CodedCharSetId;
    std::int32_t StringLength;
};
struct ZVCFIL {
    std::int32_t Type;
    std::int32_t StrucLength;
    std::int32_t Parameter;
    std::int32_t Count;
};
struct ZVCFSL {
    std::int32_t Type;
    std::int32_t StrucLength;
    std::int32_t Parameter;
    std::int32_t CodedCharSetId;
    std::int32_t Count;
    std::int32_t StringLength;
};
static_assert(sizeof(ZVCFH) == 36 && sizeof(ZVCFIN) == 16 && sizeof(ZVCFST) == 20);
static_assert(sizeof(ZVCFIL) == 16 && sizeof(ZVCFSL) == 24);

inline constexpr ZVCFH ZVCFHDefault = {ZVCFT_COMMAND, 36, 1, 0, 1, 1, 0, 0, 0};
inline constexpr ZVCFIN ZVCFINDefault = {ZVCFT_INTEGER, 16, 0, 0};
inline constexpr ZVCFST ZVCFSTDefault = {ZVCFT_STRING, 20, 0, 0, 0};
inline constexpr ZVCFIL ZVCFILDefault = {ZVCFT_INTEGER_LIST, 16, 0, 0};
inline constexpr ZVCFSL ZVCFSLDefault = {ZVCFT_STRING_LIST, 24, 0, 0, 0, 0};

// Field offsets inside the header.
inline constexpr int kPCFHeaderLength = 36;
inline constexpr int kPCFParameterCountOffset = 32;

inline std::int32_t PCFLoad32(const unsigned char* at) {
    std::int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
inline void PCFStore32(unsigned char* at, std::int32_t v) {
    std::memcpy(at, &v, 4);
}

// A string length rounded up to a multiple of 4.
inline constexpr std::int64_t PCFPaddedLength(std::int64_t n) {
    return n % 4 == 0 ? n : n - n % 4 + 4;
}
