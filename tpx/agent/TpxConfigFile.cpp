/*
 * Reads a text file of settings into a process-wide cluster name and list of queue manager names.
 * parseFile tidies lines with removeSpace, joins continued ones in pending, and passes a finished
 * setting through interpret, which finds the separator, to parseString, which stores the value.
 * getNextQueueManager then walks the list with a shared cursor. The globals are used without a
 * lock, so callers must keep loading, walking and releasing apart.
 */
#include "TpxConfigFile.h"

#include <cstdio>
#include <cstring>

#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXRCA");

CMCollectableString* g_clusterName = nullptr;
RWOrdered g_queueManagers;
// Index of the entry that the next getNextQueueManager(0) call returns.
unsigned int g_currentQM = 0;

namespace {

// Interprets the pending (possibly continued) setting and clears it.
int interpret(TpxString& pending) {
    unsigned equal = pending.find("=");
    unsigned colon = pending.find(":");
    const char* separator = nullptr;
    // The earlier separator wins: in "TPX_CLUSTERNAME = A:B" it is the equals sign, and the colon
    // stays in the value. Removing the spaces then moves it from index 16 to 15, hence the second
    // search.
    if (equal != TpxString::npos || colon != TpxString::npos) {
        separator =
            (equal != TpxString::npos && (colon == TpxString::npos || equal < colon)) ? "=" : ":";
    }
    pending.removeAllSpace();
    int position = -1;
    if (separator != nullptr) {
        unsigned found = pending.find(separator);
        if (found != TpxString::npos) position = static_cast<int>(found);
    }
    int result = parseString(pending, position);
    pending.clear();
    pending = "";
    return result;
}

// True when the line continues onto the next one (see the header).
bool continues(const TpxString& line, unsigned p) {
    unsigned n = line.length();
    if (p + 1 == n) return p == 0 || line[p - 1] != '\\';
    return p > 0 && line[p - 1] == ' ' && line[p + 1] == ' ';
}

unsigned lastBackslash(const TpxString& line) {
    unsigned last = TpxString::npos;
    for (unsigned i = line.find("\\"); i != TpxString::npos; i = line.find("\\", i + 1)) {
        last = i;
    }
    return last;
}

}  // namespace

int parseFile(const char* path) {
    ZYN_TRACE_FN("parseFile");
    if (path == nullptr || path[0] == '\0') return ZYN_TRACE_RESULT(0);
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        ZYN_TRACE_PRINTF("Open file [%s] failed", path);
        return ZYN_TRACE_RESULT(0);
    }
    int result = 1;
    TpxString current;
    TpxString pending;
    char buffer[kTpxLineLength + 1];
    bool pendingSetting = false;
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::size_t n = std::strlen(buffer);
        if (n > 0 && buffer[n - 1] == '\n') {
            buffer[--n] = '\0';
        } else if (n == kTpxLineLength) {
            // The buffer is full: the line is read only when it ends right here.
            int next = std::fgetc(file);
            if (next != '\n' && next != EOF) {
                ZYN_TRACE_IF(VOK1_ERROR,
                             "Configuration line longer than %u characters ends the reading",
                             kTpxLineLength);
                break;
            }
        }
        if (n > 0 && buffer[n - 1] == '\r') buffer[--n] = '\0';

        current = buffer;
        if (current.empty()) continue;  // no memory for the line
        removeSpace(current);
        // Comment lines are skipped before pending is touched, so one between continued lines does
        // not end the setting.
        if (current[0] == '#' || current[0] == '!') continue;
        unsigned p = lastBackslash(current);
        if (p != TpxString::npos && continues(current, p)) {
            current.replace(p, 1, " ");
            current.removeAllSpace();
            pending += current;
            pendingSetting = true;
            continue;
        }
        // Joins the last part: "TPX_QUEUEMGRS=[A,\" followed by "B]" is read as
        // "TPX_QUEUEMGRS=[A,B]".
        pending += current;
        result = interpret(pending);
        pendingSetting = false;
    }
    std::fclose(file);
    // A setting still continued at the end is read as it stands.
    if (pendingSetting) result = interpret(pending);
    dumpParms();
    return ZYN_TRACE_RESULT(result);
}

void removeSpace(TpxString& line) {
    if (line.empty()) return;
    TpxString copy(line);
    char* out = nullptr;
    if (TpxString::initBuf(out, copy.length() + 1) == 0) return;
    unsigned n = 0;
    for (unsigned i = 0; i < copy.length(); ++i) {
        char c = copy[i] == '\t' ? ' ' : copy[i];
        // Drops leading blanks and all but one of a run, so "  A  = B" becomes "A = B"; one
        // trailing space can remain.
        if (c == ' ' && (n == 0 || out[n - 1] == ' ')) continue;
        out[n++] = c;
    }
    line = out;
    delete[] out;
}

int parseString(TpxString text, int separator) {
    ZYN_TRACE_FN("parseString");
    if (separator < 0) {
        ZYN_TRACE_IF(VOK1_DUMP, "Unknown cfg file properties [%s]",
                     text.empty() ? "" : text.c_str());
        return ZYN_TRACE_RESULT(1);
    }
    unsigned sep = static_cast<unsigned>(separator);
    // Checked before the copy because key holds kTpxKeyLength characters and a terminator.
    if (sep > kTpxKeyLength) {
        ZYN_TRACE_IF(VOK1_ERROR, "Configuration key of %u characters ignored", sep);
        return ZYN_TRACE_RESULT(1);
    }
    char key[kTpxKeyLength + 1] = {};
    std::memcpy(key, text.c_str(), sep);

    if (TpxString::strincmp(key, "TPX_CLUSTERNAME", separator) == 0) {
        TpxString value = text.substr(sep + 1, text.length() - sep - 1);
        // A value that is too long or empty leaves an earlier cluster name in place; an accepted
        // one replaces it.
        if (value.length() > kTpxClusterNameLength) {
            ZYN_TRACE_IF(VOK1_ERROR, "TPX_CLUSTERNAME longer than %u characters ignored",
                         kTpxClusterNameLength);
        } else if (value.length() > 0) {
            delete g_clusterName;
            g_clusterName = new CMCollectableString(value.c_str());
            if (g_clusterName == nullptr) {
                ZYN_TRACE_IF(VOK1_DUMP, "Memory not available for CMCollectableString");
                return ZYN_TRACE_RESULT(0);
            }
        }
        return ZYN_TRACE_RESULT(1);
    }

    if (TpxString::strincmp(key, "TPX_QUEUEMGRS", separator) == 0) {
        if (text[sep + 1] != '[') {
            ZYN_TRACE_IF(VOK1_ERROR,
                         "TPX_QUEUEMGRS value without its opening bracket; its first character "
                         "is dropped: %s",
                         text.c_str());
        }
        // Skips the separator and the bracket: in "TPX_QUEUEMGRS=[A,B]" the separator is at 13, so
        // pos starts at 15. The first name ends at the comma at 16, the second runs from 17 to the
        // bracket at 18, and pos 19 then equals the length and stops the loop.
        unsigned pos = sep + 2;
        if (pos >= text.length() || text[pos] == ']') return ZYN_TRACE_RESULT(1);
        while (pos < text.length()) {
            unsigned end = pos;
            while (end < text.length() && text[end] != ',' && text[end] != ']') ++end;
            TpxString name = text.substr(pos, end - pos);
            if (name.length() > kTpxQueueManagerLength) {
                ZYN_TRACE_IF(VOK1_ERROR,
                             "Queue manager name of more than %u characters ignored: %s",
                             kTpxQueueManagerLength, name.c_str());
            } else {
                auto* mask = new CMCollectableString(name.c_str());
                if (mask == nullptr) {
                    ZYN_TRACE_IF(VOK1_DUMP, "Memory not available for CMCollectableString");
                    return ZYN_TRACE_RESULT(0);
                }
                // The list owns the name until releaseConfiguration; a repeated setting adds to
                // the list.
                g_queueManagers.append(mask);
            }
            pos = end + 1;
        }
        return ZYN_TRACE_RESULT(1);
    }

    ZYN_TRACE_IF(VOK1_DUMP, "Unknown cfg file properties [%s]", key);
    return ZYN_TRACE_RESULT(1);
}

// Frees the strings behind the pointers getNextQueueManager has returned, so none of them may be
// used afterwards.
void releaseConfiguration() {
    delete g_clusterName;
    g_clusterName = nullptr;
    g_queueManagers.clearAndDestroy();
    g_currentQM = 0;
}

// Passing 1 restarts the walk. With two names, calls with 1, 0 and 0 return the first, the second
// and null, while the cursor goes to 1, 2 and stays at 2.
const char* getNextQueueManager(int first) {
    if (first == 1) {
        g_currentQM = 1;
        if (g_queueManagers.entries() == 0) return nullptr;
        return static_cast<CMCollectableString*>(g_queueManagers.at(0))->data();
    }
    if (g_currentQM < g_queueManagers.entries()) {
        return static_cast<CMCollectableString*>(g_queueManagers.at(g_currentQM++))->data();
    }
    return nullptr;
}

// Moves the shared cursor, so a walk in progress must be restarted with 1 afterwards. Without a
// cluster name the queue managers are not traced either.
void dumpParms() {
    ZYN_TRACE_FN("dumpParms");
    if (g_clusterName == nullptr || !ZYN_TRACE_ON(VOK1_DUMP)) return;
    ZYN_TRACE_PRINTF("Domain [%s]", g_clusterName->data());
    for (const char* name = getNextQueueManager(1); name != nullptr;
         name = getNextQueueManager(0)) {
        ZYN_TRACE_PRINTF("Queue Manager [%s]", name);
    }
}
