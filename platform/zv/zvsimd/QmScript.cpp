// Scripted command-server replies: the "script" control request and the replies it puts in
// place of the server's own for the next commands of one form.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QueueManager.h"
#include "ZvFiles.h"

namespace zvsimd {

namespace {

// Accepts -2147483648 to 4294967295, so a value may be written signed or unsigned: 4294967295 is
// stored as -1. An empty word or trailing characters, as in "12x", are refused, and out is then
// left alone.
bool number(const std::string& t, int32_t& out, int base = 10) {
    char* end = nullptr;
    long long n = std::strtoll(t.c_str(), &end, base);
    if (t.empty() || *end != '\0' || n < -2147483648LL || n > 4294967295LL) return false;
    out = static_cast<int32_t>(static_cast<uint32_t>(n));
    return true;
}

// "ID:VALUE" of a parameter word.
bool idValue(const std::string& v, int32_t& id, std::string& value) {
    // Splits at the first colon only, so "3501:A:B" gives id 3501 and the value "A:B".
    auto colon = v.find(':');
    if (colon == std::string::npos || !number(v.substr(0, colon), id)) return false;
    value = v.substr(colon + 1);
    return true;
}

// One word of a scripted PCF reply; false when it is not one.
bool pcfWord(const std::string& w, ScriptedPcf& r) {
    auto eq = w.find('=');
    if (eq == std::string::npos) return false;
    std::string key = w.substr(0, eq), v = w.substr(eq + 1);
    PcfMessage& m = r.msg;
    int32_t n = 0;
    if (key == "cc") return number(v, m.compCode);
    if (key == "reason") return number(v, m.reason);
    // The Given flags tell scriptedReplies not to replace the value with its own.
    if (key == "control") return r.controlGiven = true, number(v, m.control);
    if (key == "seq") return r.seqGiven = true, number(v, m.seq);
    if (key == "command") return r.commandGiven = true, number(v, m.command);
    if (key == "type") return number(v, m.type);
    // Negative counts are refused because -1 already means the real number of parameters.
    if (key == "count") return number(v, m.paramCount) && m.paramCount >= 0;
    if (key == "cut") return number(v, n) && n >= 0 && (r.cut = n, true);
    PcfParam p;
    std::string value;
    if (!idValue(v, p.id, value)) return false;
    if (key == "int") {
        p.type = kCfin;
        if (!number(value, p.i)) return false;
    } else if (key == "str") {
        p.type = kCfst;
        p.s = value;
    } else if (key == "list") {
        p.type = kCfil;
        size_t at = 0;
        // For "1,2" the position goes 0, 2, 4 and the loop ends with two entries. After a trailing
        // comma it runs once more on an empty piece, which number() refuses. An empty value gives
        // an empty list.
        while (at <= value.size() && !value.empty()) {
            size_t comma = value.find(',', at);
            if (comma == std::string::npos) comma = value.size();
            if (!number(value.substr(at, comma - at), n)) return false;
            p.il.push_back(n);
            at = comma + 1;
        }
    } else {
        return false;
    }
    m.params.push_back(std::move(p));
    return true;
}

}  // namespace

// words[1] selects the form. A script is parsed completely before it is queued, so a bad word
// returns 1 with an explanation in reply and leaves the queued scripts as they were.
int QueueManager::scriptControl(const std::vector<std::string>& words, std::string& reply) {
    const char* usage =
        "script takes pcf [N] reply WORD... [reply WORD...]..., text [N] ITEM..., "
        "zevoamd [LINE...] or clear";
    // Past the end it gives an empty word, which fails the tests below without a separate length
    // check.
    auto word = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
    const std::string form = word(1);
    if (form == "clear" && words.size() == 2) {
        pcfScripts_.clear();
        textScripts_.clear();
        reply = "ok";
        return 0;
    }
    if (form == "zevoamd") {
        std::string path = dir_ + "/zevoamd.out";
        // With no lines given the file is removed; otherwise each word becomes one line of it.
        if (words.size() == 2) {
            ::unlink(path.c_str());
            reply = "ok";
            return 0;
        }
        std::string text;
        for (size_t i = 2; i < words.size(); ++i) text += words[i] + "\n";
        if (!zvsim::writeFileAtomic(path, text, reply)) return 1;
        reply = "ok";
        return 0;
    }
    if (form != "pcf" && form != "text") {
        reply = usage;
        return 1;
    }
    Script script;
    size_t i = 2;
    // The repeat count is optional: a word that is not a number is left to be read as the first
    // item. A text script whose first line is itself a number therefore needs a count in front.
    if (number(word(i), script.remaining)) {
        if (script.remaining < 1) {
            reply = usage;
            return 1;
        }
        ++i;
    }
    if (form == "text") {
        for (; i < words.size(); ++i) {
            const std::string& w = words[i];
            if (w.rfind("header=", 0) == 0) {
                std::string v = w.substr(7);
                // c2 is also npos when the first comma is missing, so the single test below covers
                // both. The count is decimal and the other two are hexadecimal: "header=2,8,1F"
                // gives 2, 8 and 31.
                auto c1 = v.find(','), c2 = c1 == std::string::npos ? c1 : v.find(',', c1 + 1);
                int32_t count = 0, ret = 0, why = 0;
                if (c2 == std::string::npos || !number(v.substr(0, c1), count) ||
                    !number(v.substr(c1 + 1, c2 - c1 - 1), ret, 16) ||
                    !number(v.substr(c2 + 1), why, 16)) {
                    reply = "header takes COUNT,RETURN,REASON";
                    return 1;
                }
                script.text.push_back(seriesHeader(count, ret, why));
            } else if (w.rfind("id=", 0) == 0) {
                std::string line = standardRecord(w.substr(3));
                if (line.empty()) {
                    reply = "no text known for " + w.substr(3);
                    return 1;
                }
                script.text.push_back(line);
            } else {
                script.text.push_back(w);
            }
        }
        if (script.text.empty()) {
            reply = usage;
            return 1;
        }
        textScripts_.push_back(std::move(script));
        reply = "ok";
        return 0;
    }
    for (; i < words.size(); ++i) {
        // Each "reply" opens a new message, and the words after it apply to that one. A word
        // before the first "reply" is refused.
        if (words[i] == "reply") {
            script.pcf.emplace_back();
            script.pcf.back().msg.type = 2;
        } else if (script.pcf.empty() || !pcfWord(words[i], script.pcf.back())) {
            reply = "not a reply word: " + words[i] + " (" + usage + ")";
            return 1;
        }
    }
    if (script.pcf.empty()) {
        reply = usage;
        return 1;
    }
    pcfScripts_.push_back(std::move(script));
    reply = "ok";
    return 0;
}

// Answers from the oldest script of the request's form and returns false when there is none, which
// sends serveCommand on to the real command. The two forms queue separately, so a text command
// does not use up a PCF script.
bool QueueManager::scriptedReplies(const Message& request, bool text, std::vector<Message>& out) {
    std::deque<Script>& scripts = text ? textScripts_ : pcfScripts_;
    if (scripts.empty()) return false;
    Script& s = scripts.front();
    if (text) {
        for (const std::string& line : s.text) out.push_back(replyFor(request, line, true));
    } else {
        // Read from its fixed offset without decoding, so a malformed request can be answered by a
        // script too.
        int32_t command = 0;
        if (request.data.size() >= 16) std::memcpy(&command, request.data.data() + 12, 4);
        if ((request.md.Encoding & 15) == 1)
            command = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(command)));
        for (size_t i = 0; i < s.pcf.size(); ++i) {
            PcfMessage m = s.pcf[i].msg;
            // Whatever the script left open is filled in as serveCommand would do it: the
            // request's command, numbers from 1, and control 1 on the last reply only.
            if (!s.pcf[i].commandGiven) m.command = command;
            if (!s.pcf[i].seqGiven) m.seq = static_cast<int32_t>(i + 1);
            if (!s.pcf[i].controlGiven) m.control = i + 1 == s.pcf.size() ? 1 : 0;
            std::string data = encodePcf(m);
            // Shortens the encoded bytes while the lengths inside them stay as written: a cut of
            // 40 keeps the header and 4 bytes of the first structure. A negative cut, or one past
            // the end, changes nothing.
            if (s.pcf[i].cut >= 0 && static_cast<size_t>(s.pcf[i].cut) < data.size())
                data.resize(static_cast<size_t>(s.pcf[i].cut));
            out.push_back(replyFor(request, data, false));
        }
    }
    // Comes after the replies are built because s refers to the front element, which pop_front
    // destroys. A script with remaining 2 answers two commands and is then gone.
    if (--s.remaining <= 0) scripts.pop_front();
    return true;
}

}  // namespace zvsimd
