/*
 * Translates between the text lines of the socket protocol and their in-memory form.
 * parseRequest() splits a line at blanks, picks the verb and hands each remaining word to
 * parseFilter() or percentDecode(); formatRequest() and formatFilter() build the same syntax in
 * the other direction. Percent encoding keeps blanks and other separators out of values, which is
 * what lets the splitting run before any decoding. The parsers return an empty text on success or
 * the reason for refusal, and after a refusal the output record may be partly filled. No state is
 * kept between calls.
 */
#include "OvtWire.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "RequestDetail.h"

namespace ovt {

namespace {

// Takes both letter cases, since percentEncode() writes upper case and hexEncode() lower case. The
// -1 must be tested before two digits are combined.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes that stand for themselves on the wire. Encoder and decoder share this test, so a byte
// added here changes what both write and accept.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

bool validTableName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// A whole decimal int32; false for anything else.
bool parseInt32(std::string_view text, std::int32_t* out) {
    // Eleven characters fit the longest int32, "-2147483648".
    if (text.empty() || text.size() > 11) return false;
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || end == s.c_str() || *end != '\0') return false;
    // strtoll skips leading blanks and takes a plus sign; these are refused here so that a number
    // has a stricter form on the wire.
    if (s[0] == ' ' || s[0] == '+' || s[0] == '\t') return false;
    // Eleven characters can still exceed the range, as "99999999999" does, so the 64-bit result is
    // checked before it is narrowed.
    if (n < INT32_MIN || n > INT32_MAX) return false;
    *out = static_cast<std::int32_t>(n);
    return true;
}

}  // namespace

std::string percentEncode(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    // The bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for bytes above 127. A
    // blank, 0x20, becomes "%20".
    for (unsigned char c : bytes) {
        if (unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

bool percentDecode(std::string_view text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%41" has size 3 and passes with i = 0, while
            // "%4" is refused.
            if (i + 2 >= text.size()) return false;
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            *out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (unreserved(static_cast<unsigned char>(c))) {
            *out += c;
        } else {
            // A raw byte that percentEncode() would have escaped is an error, not taken literally.
            return false;
        }
    }
    return true;
}

std::string hexEncode(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool hexDecode(std::string_view text, std::string* out) {
    out->clear();
    // Two digits make one byte, so an odd length cannot be whole; empty text decodes to empty
    // bytes.
    if (text.size() % 2 != 0) return false;
    out->reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = hexValue(text[i]);
        int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// Never returns an empty list: an empty line gives one empty word. Two blanks in a row give an
// empty word between them. The views point into the caller's line, which must outlive them.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (true) {
        std::size_t blank = line.find(' ', start);
        if (blank == std::string_view::npos) {
            words.push_back(line.substr(start));
            break;
        }
        words.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
    return words;
}

std::string parseFilter(std::string_view text, FilterValue* out) {
    std::size_t colon = text.find(':');
    std::size_t equals = text.find('=');
    // The first colon must precede the first equals sign. For "CPU:i=5" they stand at 3 and 5,
    // giving column "CPU", kind "i" and value "5".
    if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon) {
        return "bad filter '" + std::string(text.substr(0, 80)) +
               "' (want COL:c=VALUE or COL:i=NUMBER)";
    }
    std::string column(text.substr(0, colon));
    std::string_view kind = text.substr(colon + 1, equals - colon - 1);
    std::string_view value = text.substr(equals + 1);
    if (!RequestDetail::validColumnName(column)) {
        return "bad column name '" + column.substr(0, 80) + "' (1 to 64 of A-Z, 0-9, _)";
    }
    out->column = column;
    if (kind == "c") {
        out->type = 452;
        if (!percentDecode(value, &out->value)) return "bad encoding in the value of " + column;
        // The limit applies to the decoded bytes, so the encoded text may be up to three times as
        // long.
        if (out->value.size() > static_cast<std::size_t>(RequestDetail::kMaxValueLength)) {
            return "value of " + column + " is longer than 32767 bytes";
        }
    } else if (kind == "i") {
        std::int32_t n = 0;
        if (!parseInt32(value, &n)) {
            return "value of " + column + " is not a 32-bit integer: '" +
                   std::string(value.substr(0, 40)) + "'";
        }
        out->type = 496;
        // The integer is stored as its four raw bytes in host order, not as digits; formatFilter()
        // reads it back the same way.
        out->value.assign(reinterpret_cast<const char*>(&n), 4);
    } else {
        return "bad value type '" + std::string(kind.substr(0, 8)) + "' of " + column + " (c or i)";
    }
    return {};
}

std::string formatFilter(const FilterValue& f) {
    // An integer filter whose value is not four bytes long falls through and is written as
    // characters.
    if (f.type == 496 && f.value.size() == 4) {
        std::int32_t n;
        std::memcpy(&n, f.value.data(), 4);
        return f.column + ":i=" + std::to_string(n);
    }
    return f.column + ":c=" + percentEncode(f.value);
}

std::string parseRequest(std::string_view line, WireRequest* out) {
    *out = WireRequest{};
    // Checked before the carriage return is removed, so that byte counts towards the limit.
    if (line.size() > kMaxWireLine) return "request line too long";
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> w = splitWords(line);
    std::string_view verb = w[0];
    std::size_t next = 1;
    if (verb == "QUERY" || verb == "WATCH" || verb == "COLUMNS") {
        out->verb = verb == "QUERY"   ? WireRequest::Query
                    : verb == "WATCH" ? WireRequest::Watch
                                      : WireRequest::Columns;
        if (w.size() < 2 || !validTableName(w[1])) return "missing or bad table name";
        out->table = std::string(w[1]);
        next = 2;
        if (out->verb == WireRequest::Watch) {
            std::int32_t n = 0;
            if (w.size() < 3 || !parseInt32(w[2], &n) || n < 1 || n > kMaxWatchInterval) {
                return "missing or bad interval (1 to 86400 seconds)";
            }
            out->interval = n;
            next = 3;
        }
        // Refuses extra words here, as the loop below would otherwise take them as filters.
        if (out->verb == WireRequest::Columns && w.size() > 2) return "COLUMNS takes a table only";
        for (std::size_t i = next; i < w.size(); ++i) {
            // Tested before parsing, so a filter past the limit is refused whatever it holds.
            if (out->filters.size() >= static_cast<std::size_t>(RequestDetail::kMaxFilters)) {
                return "too many filters (at most 64)";
            }
            FilterValue f;
            std::string err = parseFilter(w[i], &f);
            if (!err.empty()) return err;
            out->filters.push_back(std::move(f));
        }
        return {};
    }
    if (verb == "COMMAND") {
        out->verb = WireRequest::Command;
        if (w.size() < 2) return "COMMAND needs at least one argument";
        // The verb is not counted as an argument.
        if (w.size() - 1 > static_cast<std::size_t>(kMaxCommandArgs)) {
            return "too many command arguments (at most 32)";
        }
        for (std::size_t i = 1; i < w.size(); ++i) {
            std::string arg;
            // An empty word decodes to an empty argument, so "COMMAND " with its trailing blank
            // carries one. formatRequest() writes an empty argument in that same way.
            if (!percentDecode(w[i], &arg)) return "bad encoding in a command argument";
            if (arg.size() > kMaxCommandArg) return "command argument too long";
            // "%00" decodes to a NUL byte, so this test has to follow the decoding.
            if (arg.find('\0') != std::string::npos) return "command argument holds a NUL byte";
            out->args.push_back(std::move(arg));
        }
        return {};
    }
    return "unknown request '" + std::string(verb.substr(0, 40)) + "'";
}

std::string formatRequest(const WireRequest& r) {
    std::string line;
    switch (r.verb) {
        case WireRequest::Query:
            line = "QUERY " + r.table;
            break;
        case WireRequest::Watch:
            line = "WATCH " + r.table + " " + std::to_string(r.interval);
            break;
        case WireRequest::Columns:
            // Returns at once, leaving out any filters in the record, because parseRequest()
            // refuses them for this verb.
            return "COLUMNS " + r.table;
        case WireRequest::Command:
            line = "COMMAND";
            for (const std::string& a : r.args) {
                line += ' ';
                line += percentEncode(a);
            }
            return line;
    }
    // Reached by Query and Watch alone; the table, and for Watch the interval, must already stand
    // before the filters.
    for (const FilterValue& f : r.filters) {
        line += ' ';
        line += formatFilter(f);
    }
    return line;
}

}  // namespace ovt
