// Raw PCF bytes for the tests: a writer of 32-bit fields in either byte order, and a message
// made from such bytes. Used by one test thread at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PCFMessage.h"

namespace pcftest {

class Bytes {
  public:
    explicit Bytes(bool bigEndian = false) : big_(bigEndian) {}
    Bytes& i32(std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            int shift = big_ ? 24 - 8 * i : 8 * i;
            data.push_back(static_cast<unsigned char>(u >> shift));
        }
        return *this;
    }
    Bytes& text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(std::initializer_list<unsigned char> b) {
        data.insert(data.end(), b.begin(), b.end());
        return *this;
    }
    // A header: command, parameter count (the other fields as in a new message).
    Bytes& header(std::int32_t command, std::int32_t count) {
        return i32(1).i32(36).i32(1).i32(command).i32(1).i32(1).i32(0).i32(0).i32(count);
    }
    std::vector<unsigned char> data;

  private:
    bool big_;
};

// A message holding exactly these bytes, with the given descriptor encoding and CCSID.
inline PCFMessage messageOf(const std::vector<unsigned char>& bytes, long encoding = 546,
                            long ccsid = 0) {
    ZVMessage raw(bytes.data(), static_cast<long>(bytes.size()));
    raw.SetEncoding(encoding);
    raw.SetCodedCharSetId(ccsid);
    return PCFMessage(raw);
}

inline std::vector<unsigned char> dataOf(const ZVMessage& m) {
    return std::vector<unsigned char>(m.Address(), m.Address() + m.DataLength());
}

inline std::int32_t fieldAt(const ZVMessage& m, long offset) {
    std::int32_t v;
    std::memcpy(&v, m.Address() + offset, 4);
    return v;
}

}  // namespace pcftest
