// Test support for the simulated queue managers: a temporary installation, daemons started
// and ended by the test, default API structures and a small PCF writer and reader of the
// tests' own. Used by one test thread at a time.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ZvDefaultImages.h"
#include "ZvSimControl.h"
#include "ZvSimPaths.h"
#include "zvapi.h"

namespace zvtest {

// The field is blanked first, so a short value is padded to the full width and no terminating NUL
// is written. A longer value is cut: with width 48, a 50-character string loses its last two
// characters.
inline void setText(char* field, size_t width, const std::string& s) {
    std::memset(field, ' ', width);
    std::memcpy(field, s.data(), std::min(width, s.size()));
}

// Takes the whole fixed-width field and cuts trailing blanks and NULs in any mix, so "AB" followed
// by 46 blanks gives "AB". Those inside the value stay. A field of nothing but blanks and NULs
// gives an empty string.
inline std::string text(const char* field, size_t width) {
    std::string s(field, width);
    // The explicit length 2 puts the NUL into the set; without it the literal would end at the
    // blank.
    auto end = s.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// ---- PCF of the tests ----

struct Param {
    // The type selects the member in use: 3 is i, 4 is s, 5 is il and 6 is sl. Type 3 is the
    // default, which is why integer() sets no type. The builders make types 3 to 5; type 6 is
    // filled by decode().
    int32_t type = 3, id = 0, i = 0;
    std::string s;
    std::vector<int32_t> il;
    std::vector<std::string> sl;
};

struct Pcf {
    int32_t type = 1, command = 0, seq = 1, control = 1, compCode = 0, reason = 0;
    std::vector<Param> params;

    Pcf& integer(int32_t id, int32_t v) {
        Param p;
        p.id = id;
        p.i = v;
        params.push_back(p);
        return *this;
    }
    Pcf& string(int32_t id, const std::string& v) {
        Param p;
        p.type = 4;
        p.id = id;
        p.s = v;
        params.push_back(p);
        return *this;
    }
    Pcf& list(int32_t id, std::vector<int32_t> v) {
        Param p;
        p.type = 5;
        p.id = id;
        p.il = std::move(v);
        params.push_back(p);
        return *this;
    }
    // Returns the first match, so a repeated id hides the later ones; walk params to see them. The
    // pointer goes stale once another parameter is added.
    const Param* find(int32_t id) const {
        for (const auto& p : params)
            if (p.id == id) return &p;
        return nullptr;
    }
    std::string str(int32_t id) const {
        const Param* p = find(id);
        return p ? p->s : "<none>";
    }
    // -99999 marks a missing id, while a parameter that is not an integer gives 0.
    int32_t num(int32_t id) const {
        const Param* p = find(id);
        return p ? p->i : -99999;
    }

    std::string encode() const {
        std::string out;
        // Integers go out in the byte order of the machine, and decode() reads them back the same
        // way.
        auto put = [&](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        // Nine integers make the 36-byte header; the parameter count comes last, at offset 32,
        // where decode() looks for it.
        for (int32_t v : {type, 36, 1, command, seq, control, compCode, reason,
                          static_cast<int32_t>(params.size())})
            put(v);
        for (const auto& p : params) {
            if (p.type == 3) {
                put(3), put(16), put(p.id), put(p.i);
            } else if (p.type == 4) {
                // Rounds the text up to a multiple of 4 so the next parameter stays aligned. Five
                // characters take 8 bytes and give a parameter length of 28; an empty string still
                // takes 4 blanks.
                size_t n = (std::max<size_t>(p.s.size(), 1) + 3) / 4 * 4;
                put(4), put(static_cast<int32_t>(20 + n)), put(p.id), put(0);
                put(static_cast<int32_t>(n));
                std::string v = p.s;
                v.resize(n, ' ');
                out += v;
            } else if (p.type == 5) {
                // Three values give a length of 16 + 12 = 28.
                put(5), put(static_cast<int32_t>(16 + 4 * p.il.size())), put(p.id);
                put(static_cast<int32_t>(p.il.size()));
                for (int32_t v : p.il) put(v);
            }
        }
        return out;
    }

    // Parameters are appended to m, so pass a fresh Pcf. On false, m may already hold the header
    // and the parameters read so far.
    static bool decode(const std::string& d, Pcf& m) {
        auto get = [&](size_t at) {
            int32_t v;
            // Copying avoids an unaligned read, since the offset comes from the data.
            std::memcpy(&v, d.data() + at, 4);
            return v;
        };
        if (d.size() < 36) return false;
        m.type = get(0), m.command = get(12), m.seq = get(16), m.control = get(20);
        m.compCode = get(24), m.reason = get(28);
        int32_t count = get(32);
        size_t at = 36;
        for (int32_t n = 0; n < count; ++n) {
            if (at + 12 > d.size()) return false;
            Param p;
            p.type = get(at);
            int32_t len = get(at + 4);
            p.id = get(at + 8);
            // The length is what moves the loop on, so one below 16 or past the end of the data
            // stops the decoding.
            if (len < 16 || at + len > d.size()) return false;
            if (p.type == 3) p.i = get(at + 12);
            if (p.type == 4) {
                p.s = d.substr(at + 20, get(at + 16));
                while (!p.s.empty() && p.s.back() == ' ') p.s.pop_back();
            }
            if (p.type == 5)
                for (int32_t k = 0; k < get(at + 12); ++k) p.il.push_back(get(at + 16 + 4 * k));
            if (p.type == 6) {
                // A string list holds its count at offset 16 and the width shared by its strings
                // at 20, with the text from 24. With width 48 the second string starts at 72.
                int32_t c = get(at + 16), w = get(at + 20);
                for (int32_t k = 0; k < c; ++k) {
                    std::string s = d.substr(at + 24 + k * w, w);
                    while (!s.empty() && s.back() == ' ') s.pop_back();
                    p.sl.push_back(s);
                }
            }
            m.params.push_back(p);
            at += len;
        }
        // Bytes left over after the last counted parameter make the message invalid.
        return at == d.size();
    }
};

// ---- installation and daemons ----

class Installation {
  public:
    // The environment variable belongs to the whole process and is inherited by the daemons, so
    // keep one Installation alive at a time: a second would redirect the first, and destroying
    // either unsets it.
    Installation() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/zvsimtest.XXXXXX";
        root_ = ::mkdtemp(tmpl);
        ::setenv("ZEV_ZVS_INI_LOCATION", (root_ + "/zvs.ini").c_str(), 1);
        std::ofstream(root_ + "/zvs.ini") << "";
    }
    ~Installation() {
        // Daemons are ended before their directories are removed. stopPid() leaves pids_ alone,
        // which keeps this loop valid.
        for (auto& [name, pid] : pids_) stopPid(name, pid);
        std::filesystem::remove_all(root_);
        ::unsetenv("ZEV_ZVS_INI_LOCATION");
    }
    const std::string& root() const { return root_; }

    // Creates the data directory (with these qm.ini lines) without starting the daemon.
    void create(const std::string& qm, const std::string& ini = "") {
        std::filesystem::create_directories(zvsim::qmgrDir(qm));
        std::ofstream(zvsim::qmgrDir(qm) + "/qm.ini") << "QueueManagerName=" << qm << "\n" << ini;
    }

    // The ini lines count only when the data directory does not exist yet; a restart keeps the
    // existing qm.ini and data. It returns void because the ASSERT macros need that, so a failed
    // start shows as a test failure and not as a result.
    void start(const std::string& qm, const std::string& ini = "") {
        if (!std::filesystem::exists(zvsim::qmgrDir(qm))) create(qm, ini);
        std::string log = logPath(qm);
        pid_t pid = ::fork();
        if (pid == 0) {
            // Append mode keeps the output of earlier runs across a restart. The descriptor itself
            // closes on exec, but its copy made by dup2 stays open as standard error.
            int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0) ::dup2(fd, 2);
            ::execl(ZVSIMD_PATH, "zvsimd", qm.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Recorded before the wait, so a daemon that misses the deadline is still ended by the
        // destructor.
        pids_[qm] = pid;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(zvsim::pidPath(qm))) {
            int status = 0;
            // With WNOHANG, 0 means the child is still running; a child that has exited, or failed
            // to exec (status 127), ends the wait at once.
            ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "zvsimd exited early";
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "zvsimd did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Waits for the daemon to exit by itself; returns its exit status.
    int waitExit(const std::string& qm) {
        // Blocks with no time limit, so the daemon must already be on its way out. Gives -1 for a
        // name that was not started or a daemon ended by a signal. The entry is erased because the
        // process has been reaped.
        auto it = pids_.find(qm);
        if (it == pids_.end()) return -1;
        int status = 0;
        ::waitpid(it->second, &status, 0);
        pids_.erase(it);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void stop(const std::string& qm) {
        auto it = pids_.find(qm);
        if (it == pids_.end()) return;
        stopPid(qm, it->second);
        pids_.erase(it);
    }

    // The daemon's standard error, kept beside the data directories.
    std::string logPath(const std::string& qm) const { return root_ + "/" + qm + ".log"; }
    std::string log(const std::string& qm) const {
        std::ifstream in(logPath(qm));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string ctl(const std::string& qm, std::vector<std::string> words, int* rc = nullptr) {
        std::string reply;
        // The result of the control call reaches the caller only through rc; the returned text is
        // the reply.
        int r = zvsim::control(qm, words, reply);
        if (rc != nullptr) *rc = r;
        return reply;
    }

  private:
    void stopPid(const std::string& qm, pid_t pid) {
        std::string reply;
        // The result is ignored, since the loop below settles the matter: a daemon still running
        // after 10 seconds is killed and then reaped. The loop also ends when waitpid reports an
        // error, as for a child already reaped.
        zvsim::control(qm, {"end", "immediate"}, reply);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string root_;
    std::map<std::string, pid_t> pids_;
};

// ---- API helpers ----

struct Got {
    // The -1 values show that a call has not set its codes.
    int32_t cc = -1, rc = -1, len = 0;
    ZVMD md;
    std::string data;
};

inline ZVHCONN connect(const std::string& qm, int32_t* rcOut = nullptr) {
    char name[48];
    setText(name, 48, qm);
    ZVHCONN h = 0;
    int32_t cc = -1, rc = -1;
    ZVCONN(name, &h, &cc, &rc);
    if (rcOut != nullptr) *rcOut = rc;
    // A warning still yields the handle; only a failed call gives 0. open() is stricter and gives
    // 0 for anything but ZVCC_OK.
    return cc == ZVCC_FAILED ? 0 : h;
}

inline ZVHOBJ open(ZVHCONN h, const std::string& name, int32_t options, int32_t* rcOut = nullptr,
                   const std::string& qm = "", const std::string& dyn = "",
                   std::string* resolved = nullptr) {
    ZVOD od = defaultOd();
    setText(od.ObjectName, 48, name);
    if (!qm.empty()) setText(od.ObjectQMgrName, 48, qm);
    if (!dyn.empty()) setText(od.DynamicQName, 48, dyn);
    ZVHOBJ o = 0;
    int32_t cc = -1, rc = -1;
    ZVOPEN(h, &od, options, &o, &cc, &rc);
    if (rcOut != nullptr) *rcOut = rc;
    // Read back from the descriptor after the call, so it shows the name as ZVOPEN left it,
    // whatever the outcome.
    if (resolved != nullptr) *resolved = text(od.ObjectName, 48);
    return cc == ZVCC_OK ? o : 0;
}

// Returns the reason code, not the completion code. The descriptor is the caller's own, so what
// ZVPUT changes in it can be checked afterwards.
inline int32_t put(ZVHCONN h, ZVHOBJ o, ZVMD& md, const std::string& data, int32_t options = 4) {
    ZVPMO pmo = defaultPmo(options);
    int32_t cc = -1, rc = -1;
    // A copy provides a writable buffer, as the data comes in const.
    std::string buf = data;
    ZVPUT(h, o, &md, &pmo, static_cast<ZVLONG>(buf.size()), buf.data(), &cc, &rc);
    return rc;
}

inline Got get(ZVHCONN h, ZVHOBJ o, int32_t bufLen = 65536, int32_t options = 0x6004,
               int32_t wait = -1, const ZVBYTE* correlId = nullptr) {
    Got g;
    g.md = defaultMd();
    // The caller's pointer must cover 24 bytes.
    if (correlId != nullptr) std::memcpy(g.md.CorrelId, correlId, 24);
    ZVGMO gmo = defaultGmo(options, wait);
    std::string buf(static_cast<size_t>(bufLen), '\0');
    ZVGET(h, o, &g.md, &gmo, bufLen, buf.data(), &g.len, &g.cc, &g.rc);
    // The reported length can exceed the buffer: with bufLen 10 and len 25, data holds 10 bytes
    // while len stays 25. After a failed call data is empty.
    if (g.cc != ZVCC_FAILED) g.data = buf.substr(0, std::min(bufLen, g.len));
    return g;
}

// Waits for a reply: a get with a wait interval returns as soon as a message arrives.
inline Got waitReply(ZVHCONN h, ZVHOBJ o, int32_t waitMs = 10000) {
    // The buffer is 1 MiB. If nothing arrives within waitMs the result carries the failure in cc
    // and rc, so check those before data.
    return get(h, o, 1 << 20, 0x6004 | ZVGMO_WAIT, waitMs);
}

}  // namespace zvtest
