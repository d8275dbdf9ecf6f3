// Command-language text of the simulated queue manager: parsing a command, running it on
// the objects and writing the reply series (header, records, end message).
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "QueueManager.h"
#include "Vocabulary.h"

namespace zvsimd {

namespace {

// One word of a command, with or without parentheses. hasValue is needed beside values because
// "WORD()" also counts as having a value: splitValues then yields one empty string, not an empty
// list.
struct Item {
    std::string keyword;
    bool hasValue = false;
    std::vector<std::string> values;  // comma-separated parts, unquoted and trimmed
};

// Text that is blank throughout gives an empty string. The early return also keeps npos out of the
// length calculation below.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The cast to unsigned char is required: toupper is undefined for the negative values that a plain
// char can hold.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Splits the text inside parentheses at commas outside quotes; quotes are removed ('' is a
// quote inside a quoted value).
bool splitValues(const std::string& raw, std::vector<std::string>& out) {
    // cur collects the current value. wasQuoted stays true from the opening quote to the next
    // comma and decides whether the value is trimmed, so ' A ' in quotes keeps its blanks and a
    // bare one loses them.
    std::string cur;
    bool quoted = false, wasQuoted = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (quoted) {
            if (c == '\'') {
                // Two quotes in a row inside a quoted value stand for one, and the second is
                // skipped: 'A''B' gives A'B. A single quote ends the quoted part.
                if (i + 1 < raw.size() && raw[i + 1] == '\'') {
                    cur += '\'';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == '\'') {
            if (!wasQuoted && trim(cur).empty()) cur.clear();  // blanks before the quote
            quoted = wasQuoted = true;
        } else if (c == ',') {
            // An empty part is kept, so "A,,B" gives three values with an empty one in the middle.
            // Callers that test for exactly one value count it too.
            out.push_back(wasQuoted ? cur : trim(cur));
            cur.clear();
            wasQuoted = false;
        } else if (!wasQuoted || c != ' ') {
            // Blanks after a closing quote are dropped here, so "'AB' , C" gives AB and C.
            cur += c;
        }
    }
    if (quoted) return false;
    // The last part has no comma after it and must be added here. This is also why empty text
    // gives one empty value.
    out.push_back(wasQuoted ? cur : trim(cur));
    return true;
}

// Cuts the command into items by scanning once from left to right. Keywords become upper case
// while values keep their case. On false, error holds the reason and items may be partly filled,
// so the caller must not use them.
bool tokenize(const std::string& text, std::vector<Item>& items, std::string& error) {
    size_t i = 0, n = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < n) {
        while (i < n && blank(text[i])) ++i;
        if (i >= n) break;
        Item item;
        size_t start = i;
        while (i < n && !blank(text[i]) && text[i] != '(' && text[i] != ')') ++i;
        item.keyword = upper(text.substr(start, i - start));
        // The comma operator sets the text and still returns false. This catches "A)" as well as a
        // lone ")", where the keyword is empty.
        if (i < n && text[i] == ')') return error = "unexpected ')'", false;
        // j looks past blanks so that "QLOCAL (A)" reads like "QLOCAL(A)". When no parenthesis
        // follows, i still stands at the end of the word and the next round goes on from there.
        size_t j = i;
        while (j < n && blank(text[j])) ++j;
        if (j < n && text[j] == '(') {
            size_t k = j + 1;
            bool quoted = false;
            // depth lets a value contain parentheses: in "CONNAME(HOST(1414))" it goes 1, 2, 1, 0,
            // and the value is HOST(1414). Parentheses inside quotes don't count.
            int depth = 1;
            for (; k < n; ++k) {
                // A doubled quote flips the flag twice and so leaves the state as it was, which
                // agrees with how splitValues reads it.
                if (text[k] == '\'') quoted = !quoted;
                if (quoted) continue;
                if (text[k] == '(') ++depth;
                if (text[k] == ')' && --depth == 0) break;
            }
            // Also reached when a quote is never closed, because the closing parenthesis is then
            // taken as quoted text.
            if (k >= n) return error = "missing ')'", false;
            item.hasValue = true;
            if (!splitValues(text.substr(j + 1, k - j - 1), item.values))
                return error = "unbalanced quotes", false;
            i = k + 1;
        }
        if (item.keyword.empty()) {
            if (!items.empty() && !items.back().hasValue && item.hasValue) {
                // "WORD (value)": the value belongs to the word before it
                items.back().hasValue = true;
                items.back().values = item.values;
                continue;
            }
            // Reached when the text starts with a parenthesis or when a value follows another one
            // directly, as in "A(1)(2)".
            return error = "value without a keyword", false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

// Maps the word after the verb to a kind of object. A subtype of 0 leaves the type open, so QUEUE
// covers the queue types that QLOCAL, QMODEL, QALIAS and QREMOTE fix to 1, 2, 3 and 6.
struct ObjectWord {
    const char* word;
    Kind kind;
    int subtype;
};

const ObjectWord kObjectWords[] = {
    {"QMGR", Kind::kQMgr, 0},         {"QUEUE", Kind::kQueue, 0},
    {"QLOCAL", Kind::kQueue, 1},      {"QMODEL", Kind::kQueue, 2},
    {"QALIAS", Kind::kQueue, 3},      {"QREMOTE", Kind::kQueue, 6},
    {"CHANNEL", Kind::kChannel, 0},   {"PROCESS", Kind::kProcess, 0},
    {"NAMELIST", Kind::kNamelist, 0}, {"AUTHINFO", Kind::kAuthInfo, 0},
    {"LISTENER", Kind::kListener, 0}, {"SERVICE", Kind::kService, 0},
    {"STGCLASS", Kind::kStgClass, 0}, {"CFSTRUCT", Kind::kCFStruct, 0},
};

// The keyword that carries the object's name in a record. The switch has no default, so a Kind
// added without a case falls through to the empty string at the end.
const char* nameKeyword(Kind k) {
    switch (k) {
        case Kind::kQMgr:
            return "QMNAME";
        case Kind::kQueue:
            return "QUEUE";
        case Kind::kChannel:
            return "CHANNEL";
        case Kind::kProcess:
            return "PROCESS";
        case Kind::kNamelist:
            return "NAMELIST";
        case Kind::kAuthInfo:
            return "AUTHINFO";
        case Kind::kListener:
            return "LISTENER";
        case Kind::kService:
            return "SERVICE";
        case Kind::kStgClass:
            return "STGCLASS";
        case Kind::kCFStruct:
            return "CFSTRUCT";
    }
    return "";
}

// Reads a decimal number that must fill the whole text apart from blanks around it. "12A" fails
// because strtol stops at the A. v is left alone on failure, which callers with a preset value can
// count on.
bool parseInt(const std::string& s, int32_t& v) {
    std::string t = trim(s);
    if (t.empty()) return false;
    char* end = nullptr;
    long n = std::strtol(t.c_str(), &end, 10);
    // The lower limit is written as a subtraction because 2147483648 doesn't fit a 32-bit long.
    // Where long is wider, these tests keep the cast below from changing the number.
    if (*end != '\0' || n < -2147483647L - 1 || n > 2147483647L) return false;
    v = static_cast<int32_t>(n);
    return true;
}

// Where a keyword of an object of kind k is kept: its parameter identifier and value type.
bool resolve(Kind k, const std::string& kw, int& id, int& type) {
    // Keywords whose identifier or type depends on the kind are settled first, and the rest come
    // from the vocabulary. On false, id and type must not be used.
    const Vocabulary& voc = Vocabulary::instance();
    type = kTypeString;
    if (kw == "DESCR") return id = kindInfo(k).descrId, true;
    if (kw == "NAMES" && k == Kind::kNamelist) return id = 2020, type = kTypeStringList, true;
    // The same word has different identifiers by kind: XMITQ is 3505 on a channel and 2024
    // elsewhere. displayValue makes the reverse choice, so a change here needs one there.
    if (kw == "XMITQ") return id = k == Kind::kChannel ? 3505 : 2024, true;
    if (kw == "CONNAME") return id = k == Kind::kAuthInfo ? 2053 : 3506, true;
    if (kw == "CFSTRUCT") return id = k == Kind::kQueue ? 3569 : 2039, true;
    if (kw == "STGCLASS" || kw == "TARGET") return id = kw == "TARGET" ? 3566 : 3583, true;
    // From here on the type is an enumeration unless a line sets another. Plain numbers still
    // pass, because enumValue ends in parseInt: EXPRYINT takes 300 as well as OFF.
    type = kTypeEnum;
    if (kw == "MAXMSGL") return id = k == Kind::kChannel ? 1510 : 13, type = kTypeInt, true;
    if (kw == "CONTROL") return id = k == Kind::kListener ? 1601 : 139, true;
    if (kw == "AUTOSTART") return id = k == Kind::kQMgr ? 3839 : 1546, true;
    if (kw == "APPLTYPE") return id = 1, true;
    if (kw == "EXPRYINT" || kw == "KAINT" || kw == "MARKINT" || kw == "MAXPROPL") {
        id = kw == "EXPRYINT" ? 39 : kw == "KAINT" ? 1566 : kw == "MARKINT" ? 68 : 192;
        return true;
    }
    if (kw == "CLWLPRTY" || kw == "CLWLRANK") {
        bool ch = k == Kind::kChannel;
        id = kw == "CLWLPRTY" ? (ch ? 1578 : 96) : (ch ? 1577 : 95);
        return type = kTypeInt, true;
    }
    if (kw == "TYPE") return id = 20, true;
    if (kw == "PARENT") return id = 2102, type = kTypeString, true;
    const Token* t = voc.byKeyword(kw);
    // A keyword of the special type is refused like an unknown one, so a command cannot set it.
    if (t == nullptr || t->type == kTypeSpecial) return false;
    id = t->id;
    type = t->type;
    return true;
}

// Turns a word into its number in three steps: the vocabulary, then the words listed here, then a
// plain number. For KAINT, AUTO gives -1 unless the vocabulary already knows the word, and 360
// gives 360. v changes only on success.
bool enumValue(int id, const std::string& word, int32_t& v) {
    int value = 0;
    std::string w = upper(trim(word));
    if (Vocabulary::instance().wordValue(id, w, value)) return v = value, true;
    if ((id == 39 && w == "OFF")) return v = 0, true;
    if ((id == 1566 && w == "AUTO") || ((id == 68 || id == 192) && w == "NOLIMIT"))
        return v = -1, true;
    if (id == 1601 || id == 139) {
        if (w == "QMGR") return v = 0, true;
        if (w == "STARTONLY") return v = 1, true;
        if (w == "MANUAL") return v = 2, true;
    }
    if (id == 1546) {
        if (w == "ENABLED") return v = 1, true;
        if (w == "DISABLED") return v = 0, true;
    }
    return parseInt(w, v);
}

// Formats one attribute as KEYWORD(value), or as a bare word for some switches. An empty result
// means that the attribute is not shown, and objectToText leaves it out.
std::string displayValue(Kind k, int subtype, int id, const Value& v, int descrId) {
    const Vocabulary& voc = Vocabulary::instance();
    auto item = [](const std::string& kw, const std::string& val) { return kw + "(" + val + ")"; };
    // Tested before the types because an empty description is still shown, as 64 blanks, while
    // other empty strings are left out below. A longer one is cut at 64 characters.
    if (id == descrId) {
        std::string d = v.s;
        d.resize(64, ' ');
        return item("DESCR", d);
    }
    if (v.type == Value::kInt) {
        int32_t n = v.i;
        // These switches are shown without parentheses. serveText reads such words back by their
        // NO prefix, so the pairs must keep that spelling.
        if (id == 8) return n ? "HARDENBO" : "NOHARDENBO";
        if (id == 23) return n ? "SHARE" : "NOSHARE";
        if (id == 24) return n ? "TRIGGER" : "NOTRIGGER";
        if (id == 13 && (k == Kind::kQMgr || k == Kind::kQueue))
            return item("MAXMSGL", std::to_string(n));
        if (id == 1510 && k == Kind::kChannel) return item("MAXMSGL", std::to_string(n));
        if ((id == 1601 && k == Kind::kListener) || (id == 139 && k == Kind::kService)) {
            const char* w = n == 0 ? "QMGR" : n == 1 ? "STARTONLY" : n == 2 ? "MANUAL" : nullptr;
            return w ? item("CONTROL", w) : "";
        }
        if (id == 3839 && k == Kind::kQMgr)
            return n == 1 ? "AUTOSTART(YES)" : n == 2 ? "AUTOSTART(NO)" : "";
        if (id == 1) {
            const std::string* w = voc.valueWord(1, n);
            // A number without a word is shown from 65536 upwards; a smaller one without a word is
            // left out.
            if (w != nullptr) return item("APPLTYPE", *w);
            return n >= 65536 ? item("APPLTYPE", std::to_string(n)) : "";
        }
        // Zero is what enumValue stores for OFF, and it is left out of the record.
        if (id == 39) return n > 0 ? item("EXPRYINT", std::to_string(n)) : "";
        if (id == 1566) return item("KAINT", n == -1 ? "AUTO" : std::to_string(n));
        if (id == 68 || id == 192)
            return item(id == 68 ? "MARKINT" : "MAXPROPL", n == -1 ? "NOLIMIT" : std::to_string(n));
        if (k == Kind::kChannel && (id == 1578 || id == 1577))
            return item(id == 1578 ? "CLWLPRTY" : "CLWLRANK", std::to_string(n));
        if (k == Kind::kQueue && (id == 96 || id == 95))
            return item(id == 96 ? "CLWLPRTY" : "CLWLRANK", std::to_string(n));
        // Attributes without a special rule take their keyword from the vocabulary. One it doesn't
        // know is dropped, while a known attribute with an unknown value is shown as a number.
        const Token* t = voc.byId(id);
        if (t == nullptr) return "";
        const std::string* w = voc.valueWord(id, n);
        return item(t->keyword, w != nullptr ? *w : std::to_string(n));
    }
    if (v.type == Value::kString) {
        if (v.s.empty()) return "";
        if (id == 3505 && k == Kind::kChannel && subtype != 6) return item("XMITQ", v.s);
        if (id == 2024 && k == Kind::kQueue) return item("XMITQ", v.s);
        // A connection name without a parenthesis gets a blank at its end: HOST is shown as
        // "CONNAME(HOST )", and HOST(1414) stays as it is.
        if ((id == 3506 && k == Kind::kChannel) || (id == 2053 && k == Kind::kAuthInfo))
            return item("CONNAME", v.s.find('(') == std::string::npos ? v.s + " " : v.s);
        if (id == 3569 && k == Kind::kQueue && (subtype == 1 || subtype == 2))
            return item("CFSTRUCT", v.s);
        if (id == 3583 && k == Kind::kQueue && (subtype == 1 || subtype == 2))
            return item("STGCLASS", v.s);
        if (id == 3566) return item("TARGET", v.s);
        const Token* t = voc.byId(id);
        if (t == nullptr) return "";
        return item(t->keyword, v.s);
    }
    if (v.type == Value::kStringList && id == 2020 && k == Kind::kNamelist) {
        std::string all;
        for (size_t i = 0; i < v.sl.size(); ++i) all += (i ? "," : "") + v.sl[i];
        return item("NAMES", all);
    }
    // What is left are lists, joined with commas and no blanks. Integers become words where the
    // vocabulary has one.
    const Token* t = voc.byId(id);
    if (t == nullptr) return "";
    std::string all;
    if (v.type == Value::kIntList) {
        for (size_t i = 0; i < v.il.size(); ++i) {
            const std::string* w = voc.valueWord(id, v.il[i]);
            all += (i ? "," : "") + (w != nullptr ? *w : std::to_string(v.il[i]));
        }
    } else {
        for (size_t i = 0; i < v.sl.size(); ++i) all += (i ? "," : "") + v.sl[i];
    }
    return item(t->keyword, all);
}

// The record id depends on the subtype for queues and channels. For channels the ids don't run in
// step with the types: 6 gives WYDM416I and 7 gives WYDM415I. An unexpected subtype takes the id
// of the default case.
const char* recordId(const Object& o, int subtype) {
    if (o.kind == Kind::kQueue) {
        switch (subtype) {
            case 2:
                return "WYDM402I";
            case 3:
                return "WYDM403I";
            case 6:
                return "WYDM406I";
            default:
                return "WYDM401I";
        }
    }
    if (o.kind == Kind::kChannel) {
        switch (subtype) {
            case 2:
                return "WYDM411I";
            case 3:
                return "WYDM412I";
            case 4:
                return "WYDM413I";
            case 6:
                return "WYDM416I";
            case 7:
                return "WYDM415I";
            case 8:
                return "WYDM417I";
            case 9:
                return "WYDM418I";
            default:
                return "WYDM410I";
        }
    }
    return kindInfo(o.kind).displayId;
}

// Returns null for types without a status record, such as 6. The CHSTATUS branch of serveText
// skips those channels.
const char* statusId(int chltype) {
    switch (chltype) {
        case 1:
            return "WYDM420I";
        case 2:
            return "WYDM421I";
        case 3:
            return "WYDM422I";
        case 4:
            return "WYDM423I";
        case 7:
            return "WYDM425I";
        case 8:
            return "WYDM427I";
        case 9:
            return "WYDM428I";
        default:
            return nullptr;
    }
}

// The reason placed in the record of a command that cannot be parsed; errorRecord prints it as
// 00000BC0.
constexpr int32_t kRcSyntaxError = 3008;

struct Record {
    const char* id;
    const char* text;
};

// The records of the server's messages, by id.
const Record kRecords[] = {
    {"WYDM092I", "OBJECT TYPE NOT VALID FOR THIS COMMAND."},
    {"WYDM093I", "COMMAND NOT ALLOWED FOR THIS OBJECT."},
    {"WYDM094I", "OBJECT NOT FOUND."},
    {"WYDM095I", "OBJECT ALREADY EXISTS."},
    {"WYDM096I", "VALUE TOO LONG."},
    {"WYDM097I", "COMMAND NOT VALID ON THIS PLATFORM."},
    {"WYDM098I", "ATTRIBUTE NOT VALID FOR THIS OBJECT TYPE."},
    {"WYDM100I", "OBJECT DAMAGED."},
    {"WYDM101I", "OBJECT IN USE."},
    {"WYDM103I", "QUEUE NOT EMPTY."},
    {"WYDM122I", "COMMAND ACCEPTED."},
    {"WYDM125I", "CHANNEL NOT FOUND."},
    {"WYDM297I", "NO OBJECTS MATCHED."},
    {"WYDX514E", "CHANNEL IS ACTIVE."},
    {"WYDX533I", "CHANNEL IS NOT ACTIVE."},
    {"WYD5113I", "QUEUE MANAGER IS NOT IN A QUEUE-SHARING GROUP."},
    {"WYD9022I", "COMMAND COMPLETED."},
};

// Reasons with a message of their own use the table above. Others get a general record with the
// reason in hexadecimal.
std::string errorRecord(int32_t reason) {
    switch (reason) {
        case ZVRC_UNKNOWN_OBJECT_NAME:
            return standardRecord("WYDM094I");
        case ZVRC_OBJECT_ALREADY_EXISTS:
            return standardRecord("WYDM095I");
        case ZVRC_OBJECT_IN_USE:
            return standardRecord("WYDM101I");
        case 2055:
            return standardRecord("WYDM103I");
        case 3065:
            return standardRecord("WYDM125I");
        default: {
            std::string text = "WYDM090E   COMMAND FAILED, REASON CODE";
            // The text has 38 characters, and padding to 46 puts the code in a fixed column:
            // reason 2085 would appear there as 00000825.
            text.resize(46, ' ');
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(reason));
            return text + hex;
        }
    }
}

}  // namespace

// Searches the table from the top. An id that is not in kRecords gives an empty string, so a new
// message needs its entry there before it is used.
std::string standardRecord(const std::string& id) {
    for (const Record& r : kRecords)
        if (id == r.id) return std::string(r.id) + "   " + r.text;
    return {};
}

// The fields have fixed widths so that readers can find them by column. The line has 59 characters
// for any count of up to ten digits, well inside the buffer.
std::string seriesHeader(int32_t count, int32_t returnCode, int32_t reason) {
    char header[80];
    std::snprintf(header, sizeof header, "WYDN205I COUNT=%10d, RETURN=%08X, REASON=%08X", count,
                  static_cast<unsigned>(returnCode), static_cast<unsigned>(reason));
    return header;
}

// Builds one record: id, name, type for queues and channels, then the attributes. The attributes
// come out in ascending order of identifier, because attrs is a map.
std::string QueueManager::objectToText(const Object& o) {
    int subtype = subtypeOf(o);
    const KindInfo& info = kindInfo(o.kind);
    std::string line = recordId(o, subtype);
    line += "   ";
    line += std::string(nameKeyword(o.kind)) + "(" + o.name + ")";
    if (o.kind == Kind::kQueue) {
        const std::string* w = Vocabulary::instance().valueWord(20, subtype);
        if (w) line += " TYPE(" + *w + ")";
    } else if (o.kind == Kind::kChannel) {
        const std::string* w = Vocabulary::instance().valueWord(1511, subtype);
        if (w) line += " CHLTYPE(" + *w + ")";
    }
    for (const auto& [id, v] : o.attrs) {
        // These are already in the front part of the record or stand for the name; without this
        // test they would appear twice.
        if (id == info.nameId || (o.kind == Kind::kQueue && id == 20) ||
            (o.kind == Kind::kChannel && id == 1511) || (o.kind == Kind::kQMgr && id == 2015))
            continue;
        std::string item = displayValue(o.kind, subtype, id, v, info.descrId);
        if (!item.empty()) line += " " + item;
    }
    return line;
}

// Parses the command, collects its settings in a scratch Object and passes that to the method for
// the verb. It takes no lock itself: the caller must hold mu_, as control does, and locking here
// would block for good because the mutex is not recursive.
std::vector<std::string> QueueManager::serveText(const std::string& text, int32_t& returnCode) {
    std::vector<std::string> records;
    returnCode = 0;
    // Wraps the records between header and end message, both of which are counted: two records
    // give COUNT=4. It moves the records out, so it must be the last step before returning.
    auto series = [&]() {
        std::vector<std::string> out;
        out.reserve(records.size() + 2);
        out.push_back(seriesHeader(static_cast<int32_t>(records.size() + 2), returnCode, 0));
        for (auto& r : records) out.push_back(std::move(r));
        out.push_back(standardRecord("WYD9022I"));
        return out;
    };
    auto syntax = [&](const std::string& why) {
        // The return code must be set before series() runs, because the header is written from it.
        returnCode = 8;
        records.push_back(errorRecord(kRcSyntaxError) + " " + why);
        return series();
    };
    std::vector<Item> items;
    std::string error;
    if (!tokenize(text, items, error)) return syntax(error);
    // A command needs at least a verb and an object, so items[0] and items[1] exist from here on.
    if (items.size() < 2) return syntax("incomplete command");
    const std::string verb = items[0].keyword;
    const Item& objItem = items[1];
    if (items[0].hasValue) return syntax("value after the verb");

    if (verb == "DISPLAY" && objItem.keyword == "GROUP") {
        if (mainframe() && !settings_.queueSharingGroup.empty())
            records.push_back("WYDM766I   QSGNAME(" + settings_.queueSharingGroup + ")");
        else
            records.push_back(standardRecord("WYD5113I"));
        return series();
    }
    if (verb == "DISPLAY" && objItem.keyword == "CHSTATUS") {
        // Without a name the pattern "*" asks for the status of all channels.
        std::string pattern = objItem.hasValue && !objItem.values.empty() ? objItem.values[0] : "*";
        for (const Object* o : matchObjects(Kind::kChannel, pattern, 0)) {
            auto st = channelStatus_.find(o->name);
            const char* id = statusId(subtypeOf(*o));
            // A channel has no record here until it has an entry in channelStatus_, even when its
            // definition exists.
            if (st == channelStatus_.end() || id == nullptr) continue;
            std::string line = std::string(id) + "   CHANNEL(" + o->name + ")";
            const std::string* t = Vocabulary::instance().valueWord(1511, subtypeOf(*o));
            if (t) line += " CHLTYPE(" + *t + ")";
            const std::string* s = Vocabulary::instance().valueWord(1527, st->second);
            if (s) line += " STATUS(" + *s + ")";
            if (!o->strAttr(3506).empty()) line += " CONNAME(" + o->strAttr(3506) + ")";
            if (!o->strAttr(3505).empty()) line += " XMITQ(" + o->strAttr(3505) + ")";
            line += " CURRENT";
            records.push_back(line);
        }
        if (records.empty()) records.push_back("WYDM297I   NO CHANNEL STATUS FOUND.");
        return series();
    }
    const ObjectWord* ow = nullptr;
    for (const auto& w : kObjectWords)
        if (objItem.keyword == w.word) ow = &w;
    if (ow == nullptr) return syntax("unknown object " + objItem.keyword);
    // Storage classes and coupling facility structures exist on the mainframe alone, and
    // createDefaults follows the same rule.
    if ((ow->kind == Kind::kStgClass || ow->kind == Kind::kCFStruct) && !mainframe())
        return syntax("object not supported on this platform");

    std::string name;
    size_t next = 2;
    if (ow->kind == Kind::kQMgr) {
        // A name given for the queue manager is ignored, since there is just this one.
        name = settings_.name;
    } else if (objItem.hasValue) {
        if (objItem.values.size() != 1) return syntax("one name expected");
        name = objItem.values[0];
    } else if (items.size() > 2 && !items[2].hasValue && verb != "DISPLAY") {
        // Accepts the form without parentheses, as in "DELETE QLOCAL Q1". The name comes from a
        // keyword and is therefore upper case. DISPLAY is kept out because its next word chooses
        // an attribute.
        name = items[2].keyword;
        next = 3;
    } else if (verb == "DISPLAY") {
        name = "*";
    } else {
        return syntax("object name missing");
    }
    // Catches "QLOCAL()", which passes the test for one value with an empty string.
    if (name.empty()) return syntax("object name missing");

    // Starts from the object word and may be narrowed by TYPE or CHLTYPE below. Zero means that no
    // type has been fixed.
    int subtype = ow->subtype;
    bool purge = false, replace = false;
    Object obj;
    obj.kind = ow->kind;
    obj.name = name;
    for (size_t i = next; i < items.size(); ++i) {
        const Item& it = items[i];
        const std::string& kw = it.keyword;
        // These words are accepted and have no effect. They are tested before resolve, which might
        // refuse them as unknown.
        if (!it.hasValue &&
            (kw == "ALL" || kw == "FORCE" || kw == "NOREPLACE" || kw == "CURRENT" || kw == "SAVED"))
            continue;
        if (!it.hasValue && (kw == "PURGE" || kw == "NOPURGE")) {
            purge = kw == "PURGE";
            continue;
        }
        if (!it.hasValue && kw == "REPLACE") {
            replace = true;
            continue;
        }
        // Skipped with or without a value. MODE is skipped for STOP alone and goes through resolve
        // for other verbs.
        if (kw == "CHLTABLE" || kw == "CMDSCOPE" || (kw == "MODE" && verb == "STOP")) continue;
        if (verb == "DISPLAY") {
            if (kw == "TYPE" && it.hasValue && it.values.size() == 1) {
                int32_t v = 0;
                // TYPE filters a display by channel type or by queue type, depending on the kind.
                // The result goes to matchObjects as the subtype.
                int id = ow->kind == Kind::kChannel ? 1511 : 20;
                if (!enumValue(id, it.values[0], v)) return syntax("bad TYPE");
                subtype = v;
                continue;
            }
            continue;  // attribute names select what is shown; every attribute is shown
        }
        int id = 0, type = 0;
        if (!resolve(ow->kind, kw, id, type)) return syntax("unknown keyword " + kw);
        Value v;
        if (type == kTypeNone) {
            if (it.hasValue) return syntax(kw + " takes no value");
            // A switch stores 0 if its word begins with NO and 1 otherwise: NOTRIGGER gives 0 and
            // TRIGGER gives 1. rfind from position 0 tests the start of the word alone.
            v = Value::ofInt(kw.rfind("NO", 0) == 0 ? 0 : 1);
        } else if (!it.hasValue) {
            return syntax(kw + " needs a value");
        } else if (type == kTypeString) {
            std::string all;
            // splitValues cut the text at its commas, so they are put back here: "A,B" becomes two
            // parts and then "A,B" again.
            for (size_t k = 0; k < it.values.size(); ++k) all += (k ? "," : "") + it.values[k];
            v = Value::ofString(all);
        } else if (type == kTypeStringList) {
            v.type = Value::kStringList;
            // Empty parts are left out, so "NAMES()" gives an empty list and not a list with one
            // empty name.
            for (const auto& s : it.values)
                if (!s.empty()) v.sl.push_back(s);
        } else if (type == kTypeIntList) {
            v.type = Value::kIntList;
            for (const auto& s : it.values) {
                int32_t n = 0;
                if (!parseInt(s, n)) return syntax("bad value for " + kw);
                v.il.push_back(n);
            }
        } else {
            int32_t n = 0;
            if (it.values.size() != 1) return syntax("one value expected for " + kw);
            // An integer attribute takes a number first and then a special word. An enumeration
            // goes straight to enumValue, which tries words before numbers.
            bool ok = type == kTypeInt
                          ? (parseInt(it.values[0], n) || enumValue(id, it.values[0], n))
                          : enumValue(id, it.values[0], n);
            if (!ok) return syntax("bad value for " + kw);
            v = Value::ofInt(n);
        }
        if (id == 20 && ow->kind == Kind::kQueue) {
            // The type must agree with the object word: QLOCAL fixes 1, so a TYPE that resolves to
            // 3 is refused. With plain QUEUE the subtype is still 0 and takes what TYPE says.
            if (subtype != 0 && v.i != subtype) return syntax("TYPE does not match");
            subtype = v.i;
            continue;
        }
        if (id == 1511) {
            if (ow->kind != Kind::kChannel) return syntax("CHLTYPE on a non-channel");
            subtype = v.i;
            continue;
        }
        // A keyword given twice keeps its last value, because the map entry is overwritten.
        obj.attrs[id] = std::move(v);
    }

    if (verb == "DISPLAY") {
        if (ow->kind == Kind::kQMgr) {
            // The record is built from qmgrObject() and not from the scratch object, which holds
            // just what the command said.
            records.push_back(objectToText(qmgrObject()));
            return series();
        }
        auto objects = matchObjects(ow->kind, name, subtype);
        records.reserve(objects.size());
        for (const Object* o : objects) records.push_back(objectToText(*o));
        if (records.empty()) records.push_back(standardRecord("WYDM297I"));
        return series();
    }
    int32_t rc = 0;
    if (verb == "DEFINE" || verb == "ALTER") {
        if (ow->kind == Kind::kQMgr && verb == "DEFINE") return syntax("DEFINE QMGR");
        int typeId = ow->kind == Kind::kQueue ? 20 : ow->kind == Kind::kChannel ? 1511 : 0;
        // The type was held back from obj while parsing and is added here once it is final.
        if (typeId != 0 && subtype != 0) obj.attrs[typeId] = Value::ofInt(subtype);
        if (verb == "ALTER" && typeId != 0 && subtype == 0) obj.attrs.erase(typeId);
        rc = defineObject(obj, replace, verb == "ALTER");
    } else if (verb == "DELETE") {
        if (ow->kind == Kind::kQMgr) return syntax("DELETE QMGR");
        rc = deleteObject(ow->kind, name, subtype, purge);
    } else if ((verb == "START" || verb == "STOP") && ow->kind == Kind::kChannel) {
        rc = startStopChannel(name, verb == "START");
    } else {
        return syntax("unknown command " + verb + " " + objItem.keyword);
    }
    // A failed operation adds one record with its reason. A successful one adds none, so its reply
    // is the header and the end message.
    if (rc != 0) records.push_back(errorRecord(rc));
    return series();
}

}  // namespace zvsimd
