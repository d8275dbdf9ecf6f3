// Framing of the requests between the API library, the control client and the daemon.
//
// A frame is a 32-bit length followed by that many payload bytes; payloads are built with
// WireWriter and read with WireReader (host-order 32-bit integers, raw byte blocks and
// length-prefixed strings). The functions are stateless and thread-safe; a reader or writer
// belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace zvsim {

enum WireOp : int32_t {
    kOpConnect = 1,
    kOpDisconnect = 2,
    kOpOpen = 3,
    kOpClose = 4,
    kOpGet = 5,
    kOpPut = 6,
    kOpInquire = 7,
    kOpCommit = 8,
    kOpBackout = 9,
    kOpControl = 10,
    kOpDeliver = 11,
};

// Largest frame accepted from a peer; larger lengths are treated as a broken stream.
constexpr uint32_t kMaxFrame = 8u * 1024u * 1024u;
// Largest message the queue managers take.
constexpr int32_t kMaxMessageLength = 4 * 1024 * 1024;

bool sendFrame(int fd, const std::string& payload);
bool recvFrame(int fd, std::string& payload);
// Connects to a Unix-domain socket; -1 when nothing listens there.
int connectUnix(const std::string& path);

class WireWriter {
  public:
    WireWriter& putInt(int32_t v) {
        buf_.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    WireWriter& putBytes(const void* p, size_t n) {
        if (n > 0) buf_.append(static_cast<const char*>(p), n);
        return *this;
    }
    WireWriter& putString(const std::string& s) {
        putInt(static_cast<int32_t>(s.size()));
        return putBytes(s.data(), s.size());
    }
    const std::string& data() const { return buf_; }

  private:
    std::string buf_;
};

class WireReader {
  public:
    explicit WireReader(const std::string& s) : s_(s) {}
    int32_t getInt() {
        int32_t v = 0;
        getBytes(&v, sizeof v);
        return v;
    }
    bool getBytes(void* p, size_t n) {
        if (!ok_ || s_.size() - pos_ < n) {
            ok_ = false;
            if (n > 0) std::memset(p, 0, n);
            return false;
        }
        if (n > 0) std::memcpy(p, s_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    std::string getString() {
        int32_t n = getInt();
        if (!ok_ || n < 0 || static_cast<size_t>(n) > s_.size() - pos_) {
            ok_ = false;
            return {};
        }
        std::string out = s_.substr(pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return out;
    }
    size_t remaining() const { return ok_ ? s_.size() - pos_ : 0; }
    bool ok() const { return ok_; }

  private:
    const std::string& s_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace zvsim
