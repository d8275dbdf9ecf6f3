// Whole-file reads and atomic replacements of the simulated product's files (zvs.ini, qm.ini,
// the authority files, the daemon's journal and pid file). Stateless; any thread may call
// them.
#pragma once

#include <string>

namespace zvsim {

// The whole file into data; false with errno kept when it cannot be read. A file that is
// not a regular file (a FIFO, a device, a folder) is refused at once with EINVAL rather than
// waited on.
bool readWholeFile(const std::string& path, std::string& data);
// Replaces path by a file holding data, written beside it and renamed over it, so readers
// see the old or the new file, never a part. The temporary file is created exclusively and
// never through a link. err says what failed.
bool writeFileAtomic(const std::string& path, const std::string& data, std::string& err);
// Writes all of data to fd; false with errno kept.
bool writeAll(int fd, const std::string& data);

}  // namespace zvsim
