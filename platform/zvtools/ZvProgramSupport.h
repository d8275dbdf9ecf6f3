// Helpers shared by the control programs' sources: message lines, queue-manager argument
// checks and short sleeps. Stateless; any thread may call them.
#pragma once

#include <ostream>
#include <string>

#include "ZvPrograms.h"

namespace zvtools {

// Writes "ID text" and a newline.
void zvMessage(std::ostream& out, const char* id, const std::string& text);

// Checks a queue-manager name given on the command line (or, when empty, the default queue
// manager): prints the message and returns the exit status when it is not valid or not
// defined, else 0 and the name in qm.
int checkQmgr(const std::string& given, std::string& qm, std::ostream& out);

// Sleeps for ms milliseconds.
void sleepMs(int ms);

}  // namespace zvtools
