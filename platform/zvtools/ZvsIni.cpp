/*
 * Turns the text of an installation file into a list of stanzas and back, so that an edit touches
 * only the lines it has to. Lines before the first heading go into a stanza with an empty heading.
 * Look-ups scan the raw lines each time, so there is no index to keep in step with the edits.
 * Edits change only the object in memory until save is called; to change a file, a caller holds
 * the lock across load, the edits and save.
 */
#include "ZvsIni.h"

#include "ZvInstall.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zvtools {

namespace {

constexpr const char* kQueueManager = "QueueManager";
constexpr const char* kDefault = "DefaultQueueManager";

// Both trims return views into their argument, so the result must not outlive the string it came
// from.
std::string_view trimLeft(std::string_view s) {
    size_t i = s.find_first_not_of(" \t");
    return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

std::string_view trimRight(std::string_view s) {
    size_t i = s.find_last_not_of(" \t\r");
    return i == std::string_view::npos ? std::string_view() : s.substr(0, i + 1);
}

// "Word:" alone on a line (blanks around allowed) starts a stanza.
bool headingOf(std::string_view line, std::string& heading) {
    std::string_view t = trimRight(trimLeft(line));
    if (t.size() < 2 || t.back() != ':') return false;
    std::string_view word = t.substr(0, t.size() - 1);
    // Only ASCII letters and digits may form a heading: "  QueueManager: " gives "QueueManager",
    // while "Path=x:" and "two words:" stay ordinary lines of the current stanza.
    for (char c : word) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    heading = std::string(word);
    return true;
}

}  // namespace

ZvsIni ZvsIni::fresh(const std::string& prefix) {
    ZvsIni ini;
    ini.stanzas_.push_back({"", {"# ZV installation configuration", ""}});
    ini.stanzas_.push_back({"AllQueueManagers", {"   DefaultPrefix=" + prefix, ""}});
    return ini;
}

ZvsIni ZvsIni::parse(std::string_view text) {
    ZvsIni ini;
    // This first stanza guarantees that back() below is valid even when the text does not begin
    // with a heading.
    ini.stanzas_.push_back({"", {}});
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // A final newline adds no empty line: "a\n" gives the one line "a". A last line without a
        // newline is still taken.
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string heading;
        std::string_view body = trimLeft(line);
        if (!body.empty() && body.front() != '#' && headingOf(line, heading)) {
            ini.stanzas_.push_back({heading, {}});
        } else {
            ini.stanzas_.back().lines.emplace_back(line);
        }
    }
    return ini;
}

// Not always byte for byte what was parsed: headings lose the blanks around them, "\r\n" becomes
// "\n", and a last line without a newline gains one.
std::string ZvsIni::text() const {
    std::string out;
    for (const Stanza& s : stanzas_) {
        if (!s.heading.empty()) out += s.heading + ":\n";
        for (const std::string& l : s.lines) out += l + "\n";
    }
    return out;
}

bool ZvsIni::load(const std::string& path, ZvsIni& out, std::string& err) {
    std::string data;
    if (!readWholeFile(path, data)) {
        // errno must still be the one left by readWholeFile, so no call that could change it may
        // come in between.
        if (errno == ENOENT) {
            out = ZvsIni();
            return true;
        }
        err = "cannot read " + path + ": " +
              (errno == EINVAL ? "not a regular file" : std::strerror(errno));
        return false;
    }
    out = parse(data);
    return true;
}

bool ZvsIni::save(const std::string& path, std::string& err) const {
    return writeFileAtomic(path, text(), err);
}

std::optional<std::string> ZvsIni::value(const Stanza& s, std::string_view key) {
    for (const std::string& l : s.lines) {
        std::string_view t = trimLeft(l);
        // The '=' must follow the key directly: for "Name", "  Name=QM1 " gives "QM1", but
        // "NameX=QM1" and "Name =QM1" do not match. The size test comes first because it keeps
        // t[key.size()] in range. The first matching line wins.
        if (t.size() > key.size() && t.substr(0, key.size()) == key && t[key.size()] == '=')
            return std::string(trimRight(t.substr(key.size() + 1)));
    }
    return std::nullopt;
}

void ZvsIni::setValue(Stanza& s, std::string_view key, const std::string& v) {
    for (std::string& l : s.lines) {
        std::string_view t = trimLeft(l);
        if (t.size() > key.size() && t.substr(0, key.size()) == key && t[key.size()] == '=') {
            // t is a view into l and is invalid after this assignment.
            l = "   " + std::string(key) + "=" + v;
            return;
        }
    }
    // A new key goes to the front, which keeps a blank line at the stanza's end as the separator
    // from the next heading.
    s.lines.insert(s.lines.begin(), "   " + std::string(key) + "=" + v);
}

std::vector<ZvsIni::QueueManager> ZvsIni::queueManagers() const {
    std::vector<QueueManager> out;
    for (const Stanza& s : stanzas_) {
        if (s.heading != kQueueManager) continue;
        auto name = value(s, "Name");
        // An empty Name= is left out just like a missing one, whereas a missing Prefix or
        // Directory only gives an empty string.
        if (!name || name->empty()) continue;
        out.push_back({*name, value(s, "Prefix").value_or(""), value(s, "Directory").value_or("")});
    }
    return out;
}

std::optional<ZvsIni::QueueManager> ZvsIni::find(const std::string& name) const {
    for (const QueueManager& qm : queueManagers())
        if (qm.name == name) return qm;
    return std::nullopt;
}

bool ZvsIni::add(const QueueManager& qm) {
    if (find(qm.name)) return false;
    // An object from load of a missing file has no stanzas at all, and back() needs one.
    if (stanzas_.empty()) stanzas_.push_back({"", {}});
    Stanza& last = stanzas_.back();
    // Adds a blank line before the new heading unless one is there. This has to happen before the
    // push_back below, which may move the stanzas and leave last dangling.
    if (!last.lines.empty() && !trimLeft(last.lines.back()).empty()) last.lines.emplace_back();
    stanzas_.push_back(
        {kQueueManager,
         {"   Name=" + qm.name, "   Prefix=" + qm.prefix, "   Directory=" + qm.directory, ""}});
    return true;
}

bool ZvsIni::remove(const std::string& name) {
    // The default goes first and regardless of the result, so a default naming a queue manager
    // without a stanza is cleared even though false is returned.
    if (defaultQueueManager() == name) setDefaultQueueManager("");
    // Every stanza of the name goes: a file edited by hand may hold two.
    auto stays = std::remove_if(stanzas_.begin(), stanzas_.end(), [&](const Stanza& s) {
        // value gives nullopt for a stanza without Name=, which equals no name, so such a stanza
        // stays.
        return s.heading == kQueueManager && value(s, "Name") == name;
    });
    // Must be worked out before the erase, which invalidates stays.
    bool found = stays != stanzas_.end();
    stanzas_.erase(stays, stanzas_.end());
    return found;
}

std::vector<std::pair<std::string, std::string>> ZvsIni::values(std::string_view heading) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Stanza& s : stanzas_) {
        if (s.heading != heading) continue;
        for (const std::string& l : s.lines) {
            std::string_view t = trimLeft(l);
            size_t eq = t.find('=');
            // Skips blank lines, comments, and lines without '=' or with nothing before it. Unlike
            // value, this accepts blanks before the '=': "A = b" gives the key "A" and the value "
            // b", since only the right side is trimmed.
            if (t.empty() || t.front() == '#' || eq == std::string_view::npos || eq == 0) continue;
            out.emplace_back(std::string(trimRight(t.substr(0, eq))),
                             std::string(trimRight(t.substr(eq + 1))));
        }
        // Later stanzas with the same heading are not read, even when the first one yields
        // nothing.
        break;
    }
    return out;
}

std::string ZvsIni::defaultQueueManager() const {
    // The first default stanza decides: if it has no Name=, the result is empty and later ones are
    // not looked at.
    for (const Stanza& s : stanzas_)
        if (s.heading == kDefault) return value(s, "Name").value_or("");
    return "";
}

void ZvsIni::setDefaultQueueManager(const std::string& name) {
    for (auto it = stanzas_.begin(); it != stanzas_.end(); ++it) {
        if (it->heading != kDefault) continue;
        if (name.empty())
            stanzas_.erase(it);
        else
            setValue(*it, "Name", name);
        // Returning here also keeps the loop from advancing it, which the erase has invalidated.
        return;
    }
    if (name.empty()) return;
    // Before the first queue-manager stanza, so that a reader of the stanzas sees it early.
    auto at = stanzas_.begin();
    while (at != stanzas_.end() && at->heading != kQueueManager) ++at;
    Stanza def{kDefault, {"   Name=" + name, ""}};
    // Without a queue-manager stanza, at is the end and the default goes last; in an empty object
    // there is no previous stanza to separate from. Adding a line to prev does not move the
    // stanzas, so at stays valid for the insert.
    if (at != stanzas_.begin()) {
        Stanza& prev = *(at - 1);
        if (!prev.lines.empty() && !trimLeft(prev.lines.back()).empty()) prev.lines.emplace_back();
    }
    stanzas_.insert(at, def);
}

}  // namespace zvtools
