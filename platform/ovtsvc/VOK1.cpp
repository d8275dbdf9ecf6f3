/*
 * Turns trace calls into lines on standard error, in an appended file or in an in-memory capture,
 * and works out which trace flags apply to a unit. Events, printf-style text and dumps are
 * formatted first and then pass through deliver, which takes the facility mutex, loads the
 * settings if needed and picks the destination. Flags travel separately: refetchFlags looks them
 * up and caches them in the block with a change stamp, and setTraceSettings advances the counter
 * so that older stamps no longer match. deliver itself tests no flags.
 */
#include "VOK1.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

namespace ovtsvc {

namespace detail {
std::atomic<std::uint32_t> traceChange{1};
}

namespace {

constexpr std::uint32_t kDefaultFlags = VOK1_ERROR;

// Orders unit names without regard to case, so "unit" and "UNIT" share one map entry.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// The mutex guards every member except the atomic fetches, and also the records and links of the
// captures.
struct Facility {
    std::mutex mutex;
    bool loaded = false;
    std::uint32_t defaultFlags = kDefaultFlags;
    std::map<std::string, std::uint32_t, CaseLess> unitFlags;
    std::vector<std::string> badEntries;  // reported once with the next line written
    std::string filePath;
    int fd = -1;  // trace file, -1 for standard error
    bool fileFailed = false;
    TraceCapture* capture = nullptr;
    std::atomic<std::uint64_t> fetches{0};
};

Facility& facility() {
    static Facility* f = new Facility;  // never destroyed: traced code may run at exit
    return *f;
}

std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// Parses "*=0x80,UNIT=0xff"; the caller holds the mutex.
void parseSettings(Facility& f, const char* text) {
    // Each parse starts from the defaults, so settings replace the earlier ones rather than add to
    // them. "*=0x80,UNIT=0xff" gives UNIT 0xff and other units 0x80; for a repeated name the last
    // entry wins.
    f.defaultFlags = kDefaultFlags;
    f.unitFlags.clear();
    f.badEntries.clear();
    if (text == nullptr) return;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string entry = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (entry.empty()) continue;
        std::size_t eq = entry.find('=');
        std::string name = eq == std::string::npos ? std::string() : trim(entry.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : trim(entry.substr(eq + 1));
        char* end = nullptr;
        errno = 0;
        // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal. end stays null for an empty
        // value, so the test below must check value.empty() before it reads *end.
        unsigned long flags = value.empty() ? 0 : std::strtoul(value.c_str(), &end, 0);
        // strtoul accepts "-1" and wraps it to a huge number, hence the separate check for a minus
        // sign.
        if (name.empty() || value.empty() || *end != '\0' || errno != 0 || value.front() == '-' ||
            flags > 0xFFFFFFFFul) {
            // Queued, not written here: the caller holds the mutex, and deliver would try to lock
            // it again.
            f.badEntries.push_back(entry);
            continue;
        }
        if (name == "*")
            f.defaultFlags = static_cast<std::uint32_t>(flags);
        else
            f.unitFlags[name] = static_cast<std::uint32_t>(flags);
    }
}

void loadFromEnvironment(Facility& f) {
    parseSettings(f, std::getenv("OVT_TRACE"));
    const char* path = std::getenv("OVT_TRACE_FILE");
    std::string newPath = path != nullptr ? path : "";
    // An unchanged path keeps the open descriptor and also a remembered open failure; a new path
    // closes the old file and allows a fresh attempt. An unset variable counts as an empty path,
    // which means standard error.
    if (newPath != f.filePath) {
        if (f.fd >= 0) ::close(f.fd);
        f.fd = -1;
        f.fileFailed = false;
        f.filePath = newPath;
    }
    f.loaded = true;
}

void ensureLoaded(Facility& f) {
    if (!f.loaded) loadFromEnvironment(f);
}

void writeAll(int fd, const std::string& s) {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped. An
        // interrupted call is retried; on other errors the rest of the line is dropped.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Writes one finished line to the file or standard error; the caller holds the mutex.
void emit(Facility& f, const std::string& line) {
    // The file is opened only when the first line is due. A failure is remembered, so the message
    // appears once and later lines go straight to standard error.
    if (!f.filePath.empty() && f.fd < 0 && !f.fileFailed) {
        f.fd = ::open(f.filePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (f.fd < 0) {
            f.fileFailed = true;
            writeAll(STDERR_FILENO, "OVT trace: cannot open trace file " + f.filePath + ": " +
                                        std::strerror(errno) + "; tracing to standard error\n");
        }
    }
    writeAll(f.fd >= 0 ? f.fd : STDERR_FILENO, line);
}

const char* unitName(const VOK1_EntryBlock* block) {
    if (block != nullptr && block->unit != nullptr && block->unit->unitName != nullptr)
        return block->unit->unitName;
    return "?";
}

std::string vformat(const char* format, va_list args) {
    if (format == nullptr) return "(null format)";
    // A va_list can be walked only once, so the first pass uses a copy and leaves args for a
    // possible second pass.
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return "(bad format)";
    // n excludes the terminating zero: 511 characters still fit in the buffer, while 512 need the
    // second pass with a 513-byte string that is then cut back to 512.
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, n);
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

// Must be called without the mutex held. Queued complaints about settings go out before the line
// itself, and only the newest capture receives records; nothing is written out while one is
// active.
void deliver(const VOK1_EntryBlock* block, int line, std::string&& text) {
    Facility& f = facility();
    std::lock_guard<std::mutex> lock(f.mutex);
    ensureLoaded(f);
    const char* unit = unitName(block);
    if (!f.badEntries.empty()) {
        for (const std::string& bad : f.badEntries) {
            std::string note = "OVT_TRACE: entry ignored (not NAME=number): " + bad;
            if (f.capture != nullptr)
                f.capture->records_.push_back({"OVT", 0, note});
            else
                emit(f, "OVT(0) " + note + "\n");
        }
        f.badEntries.clear();
    }
    if (f.capture != nullptr) {
        f.capture->records_.push_back({unit, line, std::move(text)});
        return;
    }
    std::string out = std::string(unit) + "(" + std::to_string(line) + ") " + text;
    if (out.empty() || out.back() != '\n') out += '\n';
    emit(f, out);
}

namespace detail {

std::uint32_t refetchFlags(VOK1_EntryBlock* block) {
    Facility& f = facility();
    std::uint32_t flags;
    std::uint32_t stamp;
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        ensureLoaded(f);
        // The counter changes only under this mutex, so the stamp belongs to the very settings the
        // flags are read from.
        stamp = traceChange.load(std::memory_order_relaxed);
        flags = f.defaultFlags;
        const char* unit = unitName(block);
        auto it = f.unitFlags.find(unit);
        if (it != f.unitFlags.end()) flags = it->second;
        f.fetches.fetch_add(1, std::memory_order_relaxed);
    }
    // Stamp and flags share one 64-bit word, so a reader cannot see a mix of two fetches. Stamp 2
    // with flags 0xff is stored as 0x00000002000000FF.
    block->cache.store((static_cast<std::uint64_t>(stamp) << 32) | flags,
                       std::memory_order_relaxed);
    return flags;
}

}  // namespace detail

void setTraceSettings(const char* settings) {
    Facility& f = facility();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (settings == nullptr) {
        loadFromEnvironment(f);
    } else {
        // The environment still supplies the file path. Loading it first also sets loaded, without
        // which the next ensureLoaded would overwrite the settings given here.
        if (!f.loaded) loadFromEnvironment(f);
        parseSettings(f, settings);
    }
    // Skip 0 so that a cache word of 0 always means "never fetched".
    if (detail::traceChange.fetch_add(1, std::memory_order_relaxed) + 1 == 0)
        detail::traceChange.fetch_add(1, std::memory_order_relaxed);
}

void reloadTraceSettings() {
    setTraceSettings(nullptr);
}

std::uint32_t traceChangeCounter() {
    return detail::traceChange.load(std::memory_order_relaxed);
}

std::uint64_t traceFetchCount() {
    return facility().fetches.load(std::memory_order_relaxed);
}

// Captures form a chain with the newest at the head. The facility keeps a plain pointer to this
// object, so its address must stay the same until the destructor unlinks it.
TraceCapture::TraceCapture() {
    Facility& f = facility();
    std::lock_guard<std::mutex> lock(f.mutex);
    previous_ = f.capture;
    f.capture = this;
}

TraceCapture::~TraceCapture() {
    Facility& f = facility();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (f.capture == this) {
        f.capture = previous_;
        return;
    }
    // Destroyed out of order: unlink from the chain.
    for (TraceCapture* c = f.capture; c != nullptr; c = c->previous_) {
        // If A is created before B and destroyed first, B's link to A is replaced by A's own
        // predecessor.
        if (c->previous_ == this) {
            c->previous_ = previous_;
            break;
        }
    }
}

// Returns a copy made under the lock, since other threads may still be appending.
std::vector<TraceRecord> TraceCapture::records() const {
    std::lock_guard<std::mutex> lock(facility().mutex);
    return records_;
}

std::vector<std::string> TraceCapture::texts() const {
    std::lock_guard<std::mutex> lock(facility().mutex);
    std::vector<std::string> out;
    out.reserve(records_.size());
    for (const TraceRecord& r : records_) out.push_back(r.text);
    return out;
}

void TraceCapture::clear() {
    std::lock_guard<std::mutex> lock(facility().mutex);
    records_.clear();
}

}  // namespace ovtsvc

void VOK1_Event(VOK1_EntryBlock* block, int line, int kind, long value) {
    const char* label = block != nullptr && block->label != nullptr ? block->label : "";
    std::string text;
    switch (kind) {
        case VOK1_ENTRY:
            text = std::string("Entry ") + label;
            break;
        case VOK1_EXIT_VALUE:
            text = std::string("Exit ") + label + " value " + std::to_string(value);
            break;
        // Any other kind is traced as a plain exit, and value is ignored.
        default:
            text = std::string("Exit ") + label;
            break;
    }
    ovtsvc::deliver(block, line, std::move(text));
}

void VOK1_Printf(VOK1_EntryBlock* block, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = ovtsvc::vformat(format, args);
    va_end(args);
    ovtsvc::deliver(block, line, std::move(text));
}

// Writes a heading with address and length, then one line per 16 bytes. A null address or a length
// of zero or less yields the heading alone. Each row takes the lock separately, so lines from
// other threads may fall between rows.
void VOK1_Dump(VOK1_EntryBlock* block, int line, const void* address, int length,
               const char* title) {
    char buf[128];
    std::snprintf(buf, sizeof buf, " @%p(%d)", address, length);
    ovtsvc::deliver(block, line, std::string(title != nullptr ? title : "") + buf);
    if (address == nullptr || length <= 0) return;
    const auto* bytes = static_cast<const unsigned char*>(address);
    for (int offset = 0; offset < length; offset += 16) {
        int n = length - offset < 16 ? length - offset : 16;
        std::string out;
        std::snprintf(buf, sizeof buf, "%08X ", static_cast<unsigned>(offset));
        out += buf;
        for (int i = 0; i < n; ++i) {
            // A space precedes each group of four bytes, so a full row takes 32 digits and 4
            // spaces.
            if (i % 4 == 0) out += ' ';
            std::snprintf(buf, sizeof buf, "%02x", bytes[offset + i]);
            out += buf;
        }
        // Pad short last lines so the text column lines up.
        int width = n * 2 + (n + 3) / 4;
        // For 5 bytes the width is 10 + 2 = 12, so 24 spaces are added; a full row gets none.
        out.append(static_cast<std::size_t>(16 * 2 + 4 - width), ' ');
        out += "  *";
        for (int i = 0; i < n; ++i) {
            unsigned char ch = bytes[offset + i];
            out += (ch >= 0x20 && ch < 0x7f) ? static_cast<char>(ch) : '.';
        }
        out += '*';
        ovtsvc::deliver(block, line, std::move(out));
    }
}
