/*
 * Reads the definitions file once, in the constructor, and turns it into list entries. A line from
 * readLine either opens a new entry, when it holds the section heading, or is split into key and
 * value and stored in the entry opened last. Input that fits neither is traced and skipped, so
 * reading goes on to the end of the file.
 */
#include "AutoCreateDefinitions.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "AutoCreateQMgr.h"
#include "WUN1.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCATCR");

namespace {

constexpr char kSection[] = "[LOCALQUEUEMANAGER]";

// One line without its line end; false at the end of the file.
bool readLine(std::FILE* file, std::string& line) {
    // The flag tells an empty line from the end of the file: a lone line feed leaves line empty
    // but still returns true, so a blank line does not stop the caller's loop.
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// The first two pieces of the line split at runs of "=".
void splitAtEquals(const std::string& line, std::string& key, std::string& value) {
    std::string pieces[2];
    std::size_t at = 0;
    for (std::string& piece : pieces) {
        // Skipping the whole run of "=" means "Port==1414" still gives "Port" and "1414". Text
        // after a further "=" is dropped, so "Name=A=B" gives the value "A".
        at = line.find_first_not_of('=', at);
        if (at == std::string::npos) break;
        std::size_t end = line.find('=', at);
        if (end == std::string::npos) end = line.size();
        piece = line.substr(at, end - at);
        at = end;
    }
    key = trim(pieces[0]);
    value = trim(pieces[1]);
}

}  // namespace

AutoCreateDefinitions::AutoCreateDefinitions() {
    ZYN_TRACE_FN("AutoCreateDefinitions::AutoCreateDefinitions");
    const char* name = WUN1_GetEnv(kFileVariable, kDefaultFileName);
    std::FILE* file = std::fopen(name != nullptr ? name : kDefaultFileName, "r");
    if (file == nullptr) return;
    AutoCreateQMgr* current = nullptr;
    std::string line;
    while (readLine(file, line)) {
        if (upper(line).find(kSection) != std::string::npos) {
            // The new entry joins the list before its keys are read, so a section without keys
            // still leaves an entry with empty texts.
            current = new AutoCreateQMgr;
            if (current != nullptr) append(current);
            continue;
        }
        if (current == nullptr) {
            ZYN_TRACE_PRINTF(
                "TPXRCA007W Auto create definition error: [LocalQueueManager] must precede all "
                "other definitions");
            ZYN_TRACE_PRINTF("TPXRCA008W Line ignored: %s", line.c_str());
            continue;
        }
        std::string key;
        std::string value;
        splitAtEquals(line, key, value);
        std::string word = upper(key);
        RWCString text(value.c_str());
        if (word == "NAME") {
            current->setQueueManagerName(text);
        } else if (word == "BASEDON") {
            current->setBasedOnPrototype(text);
        } else if (word == "GROUP") {
            current->setConfiguredSystemGroup(text);
        } else if (word == "PORT") {
            current->setPortNumber(text);
        } else {
            // An empty line within a section has an empty key and so is traced here too.
            ZYN_TRACE_PRINTF("TPXRCA009W Auto create definition error: unrecognised input");
            ZYN_TRACE_PRINTF("TPXRCA008W Line ignored: %s", line.c_str());
        }
    }
    std::fclose(file);
}

AutoCreateDefinitions::~AutoCreateDefinitions() {
    clearAndDestroy();
}
