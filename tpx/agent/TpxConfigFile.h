// The agent's configuration file: the optional file named by the program's first argument,
// read once on the main thread before any other thread exists. It sets the cluster name the
// agent announces instead of its node name (TPX_CLUSTERNAME) and the queue-manager name masks
// that discovery reports (TPX_QUEUEMGRS=[QM1,QM2,QM*]).
//
// Format: lines end at a newline (a CR before it is dropped); "#" or "!" after leading blanks
// starts a comment line; a setting is key, "=" or ":", value, with every blank removed; a
// backslash at the end of a line, or standing between two blanks, continues the setting on
// the next line, and an empty line ends a continued setting; keys are compared without regard
// to case. A line of 1024 or more characters ends the reading. Unknown keys and settings
// without separator are ignored (traced at flag 0x01), as are keys of 64 characters or more,
// cluster names of more than 255 and masks of more than 47 characters (traced as errors).
//
// The globals are written only while the file is read and only read afterwards.
#pragma once

#include "CMCollectableString.h"
#include "RWOrdered.h"
#include "TpxString.h"

// Value of TPX_CLUSTERNAME; null when the file sets none.
extern CMCollectableString* g_clusterName;
// The masks of TPX_QUEUEMGRS in file order (CMCollectableString), empty when none.
extern RWOrdered g_queueManagers;
// Cursor of getNextQueueManager.
extern unsigned int g_currentQM;

// Longest contents of the reader's buffers.
inline constexpr unsigned kTpxPathLength = 255;
inline constexpr unsigned kTpxLineLength = 1023;
inline constexpr unsigned kTpxKeyLength = 63;
inline constexpr unsigned kTpxClusterNameLength = 255;
inline constexpr unsigned kTpxQueueManagerLength = 47;

// Reads the file: 0 when the path is null or empty or the file cannot be opened, else the
// result of the last parseString (1 when there was none).
int parseFile(const char* path);
// Interprets one blank-free setting; separator is the position of its "=" or ":", -1 when
// it has none. 1, or 0 when a value could not be stored.
int parseString(TpxString text, int separator);
// TABs become blanks, leading blanks go, every run of blanks becomes one blank.
void removeSpace(TpxString& line);
// Writes the configuration to the trace (flag 0x01, when a cluster name is set).
void dumpParms();
// Frees what the file set: no cluster name and no masks afterwards (main, at the end).
void releaseConfiguration();
// With first 1 the first configured mask, otherwise the next one; null after the last.
const char* getNextQueueManager(int first);
