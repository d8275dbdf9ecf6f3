// Small helpers shared by the control programs: name checks, the state of a queue manager
// (defined, running) and the queue manager's settings file qm.ini. Stateless functions over
// the files of the installation (see ZvSimPaths.h); any thread may call them.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "ZvFiles.h"

namespace zvtools {

// A queue-manager name: 1 to 48 of A-Z a-z 0-9 . _ % /.
bool validQmgrName(std::string_view name);
// An object name (queue, channel, ...): 1 to 48 of A-Z a-z 0-9 . _ % /.
bool validObjectName(std::string_view name);

// Whether the queue manager is defined: a zvs.ini stanza or a data directory.
bool qmgrDefined(const std::string& name);

enum class QmgrRunState { kStopped, kRunning, kQuiescing };
// Asks the queue manager's daemon for its status; kStopped when nothing answers.
QmgrRunState qmgrRunState(const std::string& name);

// Reads or writes Key=Value lines; unknown lines are skipped when reading.
std::map<std::string, std::string> readKeyValueFile(const std::string& path);
bool writeKeyValueFile(const std::string& path, const std::map<std::string, std::string>& kv,
                       std::string& err);

// Creates dir and its missing parents (mode 0755); false with errno kept on failure.
bool makeDirs(const std::string& dir);

using zvsim::readWholeFile;
using zvsim::writeFileAtomic;

}  // namespace zvtools
