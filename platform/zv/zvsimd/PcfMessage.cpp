/*
 * Turns a byte string into a PcfMessage and back. decodePcf walks the data once: a 36-byte header
 * of nine integers, then the structures one after another, each moving the position on by its own
 * stated length. Reads go through In, whose get() checks nothing itself, so has() or an equivalent
 * length test must come first. encodePcf writes the same layout without swapping. When a decode
 * returns false, out may already be partly filled.
 */
#include "PcfMessage.h"

#include <algorithm>
#include <cstring>

namespace zvsimd {

namespace {

class In {
  public:
    In(const std::string& d, bool swap) : d_(d), swap_(swap) {}
    // The subtraction runs only once at <= size() is known, so it cannot wrap, and at + n is never
    // formed, so a huge n cannot overflow. With 40 bytes, has(36, 12) is false because only 4
    // remain.
    bool has(size_t at, size_t n) const { return at <= d_.size() && d_.size() - at >= n; }
    int32_t get(size_t at) const {
        uint32_t v;
        // Copied with memcpy because a position in the string need not be aligned for an integer.
        std::memcpy(&v, d_.data() + at, 4);
        if (swap_) v = __builtin_bswap32(v);
        return static_cast<int32_t>(v);
    }
    // Cuts at the first NUL and then drops trailing blanks, so "AB  " and "AB" followed by a NUL
    // both give "AB".
    std::string text(size_t at, size_t n) const {
        std::string s = d_.substr(at, n);
        auto nul = s.find('\0');
        if (nul != std::string::npos) s.resize(nul);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

  private:
    // Only a reference: the string must outlive the reader.
    const std::string& d_;
    bool swap_;
};

// Appends the integer as the host holds it, so little-endian output rests on a little-endian host.
void put(std::string& out, int32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}

size_t padded(size_t n) {
    // Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
    return (n + 3) & ~size_t{3};
}

}  // namespace

bool decodePcf(const std::string& data, bool swap, PcfMessage& out, std::string& error) {
    In in(data, swap);
    if (!in.has(0, 36)) return error = "message shorter than its header", false;
    out.type = in.get(0);
    if (in.get(4) != 36) return error = "header length not 36", false;
    out.command = in.get(12);
    out.seq = in.get(16);
    out.control = in.get(20);
    out.compCode = in.get(24);
    out.reason = in.get(28);
    int32_t count = in.get(32);
    if (out.type != 1) return error = "header type not a command", false;
    // 16 is the smallest structure length accepted below. With 68 bytes, 32 follow the header, so
    // a count above 2 is refused before the loop starts.
    if (count < 0 || static_cast<size_t>(count) > (data.size() - 36) / 16)
        return error = "parameter count not valid", false;
    size_t at = 36;
    for (int32_t n = 0; n < count; ++n) {
        if (!in.has(at, 12)) return error = "structure beyond the data", false;
        PcfParam p;
        p.type = in.get(at);
        int32_t len = in.get(at + 4);
        p.id = in.get(at + 8);
        // The position advances by len, so a zero or negative length would stall the walk or send
        // it backwards. Testing len < 12 first also keeps a negative value out of the cast.
        if (len < 12 || len % 4 != 0 || !in.has(at, static_cast<size_t>(len)))
            return error = "structure length not valid", false;
        size_t l = static_cast<size_t>(len);
        switch (p.type) {
            case kCfin:
                if (l != 16) return error = "integer structure length not 16", false;
                p.i = in.get(at + 12);
                break;
            case kCfst: {
                if (l < 20) return error = "string structure too short", false;
                p.ccsid = in.get(at + 12);
                int32_t sl = in.get(at + 16);
                // l - 20 cannot wrap after the check above. Bytes between sl and the end of the
                // structure are padding and are not looked at.
                if (sl < 0 || static_cast<size_t>(sl) > l - 20)
                    return error = "string length not valid", false;
                p.s = in.text(at + 20, static_cast<size_t>(sl));
                break;
            }
            case kCfil: {
                if (l < 16) return error = "integer list too short", false;
                int32_t c = in.get(at + 12);
                if (c < 0 || static_cast<size_t>(c) > (l - 16) / 4)
                    return error = "integer list count not valid", false;
                for (int32_t k = 0; k < c; ++k) p.il.push_back(in.get(at + 16 + 4 * k));
                break;
            }
            case kCfsl: {
                if (l < 24) return error = "string list too short", false;
                p.ccsid = in.get(at + 12);
                int32_t c = in.get(at + 16), sl = in.get(at + 20);
                // c > 0 is tested before the division, so an empty list never divides by zero.
                // With l = 40 and c = 2, sl may be at most 8.
                if (c < 0 || sl < 0 || (c > 0 && sl == 0) ||
                    (c > 0 && static_cast<size_t>(sl) > (l - 24) / static_cast<size_t>(c)))
                    return error = "string list lengths not valid", false;
                for (int32_t k = 0; k < c; ++k)
                    p.sl.push_back(
                        in.text(at + 24 + static_cast<size_t>(k) * sl, static_cast<size_t>(sl)));
                break;
            }
            default:
                return error = "unknown structure type", false;
        }
        out.params.push_back(std::move(p));
        at += l;
    }
    // A count lower than the number of structures present ends here instead of silently dropping
    // the rest.
    if (at != data.size()) return error = "data after the last structure", false;
    return true;
}

std::string encodePcf(const PcfMessage& msg) {
    std::string out;
    put(out, msg.type);
    put(out, 36);
    put(out, 1);
    put(out, msg.command);
    put(out, msg.seq);
    put(out, msg.control);
    put(out, msg.compCode);
    put(out, msg.reason);
    // A paramCount of zero or more is written even when it disagrees with params, which lets a
    // scripted reply carry a wrong count.
    put(out, msg.paramCount >= 0 ? msg.paramCount : static_cast<int32_t>(msg.params.size()));
    for (const auto& p : msg.params) {
        switch (p.type) {
            case kCfin:
                put(out, kCfin), put(out, 16), put(out, p.id), put(out, p.i);
                break;
            case kCfst: {
                // An empty string goes out as four blanks, which decodePcf trims away again. The
                // stated string length includes the padding: "ABCDE" gives n = 8 and a structure
                // of 28 bytes.
                size_t n = padded(p.s.empty() ? 1 : p.s.size());
                put(out, kCfst), put(out, static_cast<int32_t>(20 + n)), put(out, p.id);
                put(out, p.ccsid), put(out, static_cast<int32_t>(n));
                std::string s = p.s;
                s.resize(n, ' ');
                out += s;
                break;
            }
            case kCfil:
                put(out, kCfil), put(out, static_cast<int32_t>(16 + 4 * p.il.size()));
                put(out, p.id), put(out, static_cast<int32_t>(p.il.size()));
                for (int32_t v : p.il) put(out, v);
                break;
            case kCfsl: {
                // Entries share one width, that of the longest rounded up: "A" and "ABCDE" give w
                // = 8 and a structure length of 40. Starting at 1 keeps the width above zero when
                // every entry is empty, since decodePcf refuses entries of width zero.
                size_t w = 1;
                for (const auto& s : p.sl) w = std::max(w, s.size());
                w = padded(w);
                put(out, kCfsl), put(out, static_cast<int32_t>(24 + w * p.sl.size()));
                put(out, p.id), put(out, p.ccsid), put(out, static_cast<int32_t>(p.sl.size()));
                put(out, static_cast<int32_t>(w));
                for (auto s : p.sl) {
                    s.resize(w, ' ');
                    out += s;
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace zvsimd
