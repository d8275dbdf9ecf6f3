// The command language's vocabulary as the simulated queue manager knows it.
//
// Maps attribute keywords to PCF parameter identifiers and value types, and enumerated
// values to their keywords, per parameter. Built once, read-only afterwards; any thread may
// use the instance.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zvsimd {

enum TokenType {
    kTypeNone = 0,     // a bare flag keyword
    kTypeSpecial = 1,  // handled by name
    kTypeInt = 2,
    kTypeString = 3,
    kTypeEnum = 4,
    kTypeStringList = 5,
    kTypeIntList = 6,
};

struct Token {
    std::string keyword;
    int type = 0;
    int id = 0;
};

class Vocabulary {
  public:
    static const Vocabulary& instance();

    const Token* byKeyword(const std::string& keyword) const;
    // The keyword of a parameter identifier (flag keywords excluded).
    const Token* byId(int id) const;
    const std::string* valueWord(int id, int value) const;
    bool wordValue(int id, const std::string& word, int& value) const;

  private:
    Vocabulary();
    std::map<std::string, Token> byKeyword_;
    std::map<int, Token> byId_;
    std::map<int, std::map<int, std::string>> valueWords_;
    std::map<int, std::map<std::string, int>> wordValues_;
};

}  // namespace zvsimd
