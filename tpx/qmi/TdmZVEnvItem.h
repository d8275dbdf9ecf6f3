// TdmZVEnvItem: one setting of a queue-manager environment file, a symbol and its value, and
// the text helpers the list and environment readers share. An item owns its texts; copies
// are deep. putEnv changes the process environment under one process-wide mutex and never
// appends a path value that the variable already holds, so reading and putting again does
// not grow PATH. Items are used by one thread at a time; putEnv may be called from any thread.
#pragma once

#include <cstddef>
#include <string>

class TdmZVEnvItem {
  public:
    TdmZVEnvItem() = default;
    TdmZVEnvItem(const TdmZVEnvItem&) = default;
    TdmZVEnvItem& operator=(const TdmZVEnvItem&) = default;
    ~TdmZVEnvItem() = default;

    // One line of an environment file: "[export |add_define ]SYMBOL=VALUE" with blanks,
    // tabs and line ends around the parts. 1 when the line holds a setting (the item then
    // holds it), 0 when not (the item is left as it was).
    int parseEnv(const char* line);
    // Removes "$SYMBOL:" or ":$SYMBOL" (the variable's own earlier value) from the value,
    // as a whole path element only; 1 and the append flag set when one was removed.
    int stripSymbol();
    // Puts the setting into the process environment; with append, after the variable's
    // current value and a colon (unless the current value already holds it). 0 for an empty
    // item, else 1.
    int putEnv(int append);
    void clear();

    const char* Symbol() const { return symbol_.c_str(); }
    const char* Value() const { return value_.c_str(); }
    const char* Pair() const { return pair_.c_str(); }
    bool appendFlag() const { return append_; }
    // True when the symbol or the value is missing.
    bool isEmpty() const { return symbol_.empty() || value_.empty(); }
    void dumpInfo() const;

    // Whether c is one of the characters of set (the NUL never is).
    static bool isSeparator(const char* set, char c);
    // The first character of text that is not in set.
    static const char* skipSept(const char* text, const char* set);
    // The last character from end back to begin that is not in set; null when none.
    static const char* skipSept_r(const char* begin, const char* end, const char* set);
    // The next token of text (a run of characters not in set): its start and length, and
    // the position after it as the result; null when the text holds no further token.
    static const char* mytoken(const char* text, const char** start, std::size_t* length,
                               const char* set);

  private:
    void setValue(std::string value);

    std::string symbol_;
    std::string value_;
    std::string pair_;
    bool append_ = false;
};
