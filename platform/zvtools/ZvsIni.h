// The installation file zvs.ini of the simulated product.
//
// Holds the file as a list of stanzas (a heading line such as "QueueManager:" and the lines
// below it), keeps every line it does not change (comments, unknown stanzas, blank lines) and
// edits only the queue-manager and default-queue-manager stanzas. An object is a plain value
// owned by its user and used by one thread at a time; load() and save() do no locking, callers
// serialise with ZvsIniLock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvtools {

class ZvsIni {
  public:
    struct QueueManager {
        std::string name;
        std::string prefix;
        std::string directory;
    };

    // A new installation file: a comment and the AllQueueManagers stanza with the prefix.
    static ZvsIni fresh(const std::string& prefix);
    static ZvsIni parse(std::string_view text);
    std::string text() const;

    // Reads path into out; a missing file gives an empty object and true. Other errors give
    // false with errno kept and a one-line reason in err.
    static bool load(const std::string& path, ZvsIni& out, std::string& err);
    // Writes the file atomically (temporary file and rename); false with a reason on error.
    bool save(const std::string& path, std::string& err) const;

    // The queue-manager stanzas in file order; a stanza without Name= is left out.
    std::vector<QueueManager> queueManagers() const;
    std::optional<QueueManager> find(const std::string& name) const;
    // Appends a stanza; false when one of that name exists.
    bool add(const QueueManager& qm);
    // Removes every stanza of that name (and the default stanza when it names it); false
    // when there was none.
    bool remove(const std::string& name);

    // The Key=Value lines of the first stanza with that heading, in file order.
    std::vector<std::pair<std::string, std::string>> values(std::string_view heading) const;

    // Name= of the DefaultQueueManager stanza, empty when there is none.
    std::string defaultQueueManager() const;
    // Sets the default; an empty name removes the stanza.
    void setDefaultQueueManager(const std::string& name);

  private:
    struct Stanza {
        std::string heading;             // "" for the lines before the first heading
        std::vector<std::string> lines;  // raw lines below the heading, without line ends
    };
    static std::optional<std::string> value(const Stanza& s, std::string_view key);
    static void setValue(Stanza& s, std::string_view key, const std::string& v);

    std::vector<Stanza> stanzas_;
};

}  // namespace zvtools
