// The simulated command server's own reader and writer of PCF messages.
//
// decode() checks every length against the data before it reads a field and reports a
// malformed message instead of reading past it; encode() writes little-endian (encoding
// 546) messages. Stateless functions; any thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvsimd {

enum PcfType { kCfin = 3, kCfst = 4, kCfil = 5, kCfsl = 6 };

struct PcfParam {
    int32_t type = kCfin;
    int32_t id = 0;
    int32_t ccsid = 0;
    int32_t i = 0;
    std::string s;  // trailing blanks removed
    std::vector<int32_t> il;
    std::vector<std::string> sl;
};

struct PcfMessage {
    int32_t type = 1, command = 0, seq = 1, control = 1, compCode = 0, reason = 0;
    int32_t paramCount = -1;  // ParameterCount written; -1: the number of params
    std::vector<PcfParam> params;

    const PcfParam* find(int32_t id) const {
        for (const auto& p : params)
            if (p.id == id) return &p;
        return nullptr;
    }
    void addInt(int32_t id, int32_t v) {
        PcfParam p;
        p.id = id;
        p.i = v;
        params.push_back(p);
    }
    void addString(int32_t id, const std::string& v) {
        PcfParam p;
        p.type = kCfst;
        p.id = id;
        p.s = v;
        params.push_back(p);
    }
};

// swap: the integers are big-endian (an encoding other than 546's).
bool decodePcf(const std::string& data, bool swap, PcfMessage& out, std::string& error);
std::string encodePcf(const PcfMessage& msg);

}  // namespace zvsimd
