// CMZVTranslate: attribute sets and attributes to command text, and the attribute writers
// that serve both command text and PCF.
#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"
#include "ZVCommandParts.h"
#include "ZVEnumWriterTable.h"
#include "ZVNameCheck.h"
#include "ZVParameterSink.h"
#include "ZVQuote.h"
#include "ZVValueCheck.h"
#include "ZynTrace.h"

// Turns attributes into command text, and through the same writers into PCF parameters. A whole
// set becomes one command: verb and checked name, then the additions some types need, then the
// attributes in list order. writeAttribute picks the writer by the attribute's token type, and the
// writer's sink argument decides the output: null appends to the string, non-null adds parameters
// and leaves the string alone. A writer that refuses records why in m_refusal and returns false,
// which ends the command. Returned texts live in member strings and last until a later call
// rewrites them.
ZYN_TRACE_UNIT("TPXCZVTR");

namespace {

constexpr int kDefine = 1;
constexpr int kAlter = 2;
constexpr int kDelete = 3;

// The description attributes: written as DESCR, an empty one as DESCR('').
bool isDescription(int key) {
    switch (key) {
        case 2011:
        case 2013:
        case 2014:
        case 2046:
        case 2052:
        case 2078:
        case 3295:
        case 3502:
        case 3555:
        case 4078:
        case 4094:
            return true;
        default:
            return false;
    }
}

// String attributes whose comma-separated value is written as separately quoted items.
bool quotesEachItem(int key) {
    switch (key) {
        case 4093:
        case 3508:
        case 3509:
        case 3510:
        case 3511:
        case 3513:
        case 3514:
        case 3515:
        case 3516:
        case 3534:
        case 3535:
            return true;
        default:
            return false;
    }
}

// The verb and object keyword of a change, up to the name; null when there is none.
const char* verbFor(int type, int updateType) {
    struct Row {
        const char* verbs[3];  // define, alter, delete
    };
    // The range check keeps the index within 0 to 2, so an update type of 4 gives nullptr just as
    // an empty entry does. Except for types 0 and 1, the text ends with an open parenthesis that
    // the caller closes after the name.
    auto pick = [updateType](const Row& row) -> const char* {
        return updateType >= kDefine && updateType <= kDelete ? row.verbs[updateType - 1] : nullptr;
    };
    if (ZVIsChannelType(type))
        return pick({{"DEFINE CHANNEL (", "ALTER CHANNEL (", "DELETE CHANNEL ("}});
    switch (type) {
        case 0:
            return pick({{nullptr, "ALTER QMGR ", nullptr}});
        case 1:
            return pick({{"DEFINE ", "ALTER ", "DELETE "}});
        case 3:
            return pick({{"DEFINE PROCESS (", "ALTER  PROCESS (", "DELETE PROCESS ("}});
        case 4:
            return pick({{"DEFINE NAMELIST (", "ALTER NAMELIST  (", "DELETE NAMELIST  ("}});
        case 5:
            return pick({{"DEFINE QLOCAL  (", "ALTER  QLOCAL  (", "DELETE QLOCAL  ("}});
        case 6:
            return pick({{"DEFINE QREMOTE  (", "ALTER  QREMOTE  (", "DELETE QREMOTE  ("}});
        case 7:
            return pick({{"DEFINE QALIAS  (", "ALTER  QALIAS  (", "DELETE QALIAS  ("}});
        case 8:
            return pick({{"DEFINE QMODEL  (", "ALTER  QMODEL  (", "DELETE QMODEL  ("}});
        case 14:
            return pick({{"DEFINE STGCLASS (", "ALTER STGCLASS  (", "DELETE STGCLASS  ("}});
        case 20:
            return pick({{"DEFINE AUTHINFO (", "ALTER AUTHINFO  (", "DELETE AUTHINFO  ("}});
        case 21:
            return pick({{"DEFINE CFSTRUCT (", "ALTER CFSTRUCT  (", "DELETE CFSTRUCT  ("}});
        case 22:
            return pick({{"DEFINE LISTENER (", "ALTER LISTENER  (", "DELETE LISTENER  ("}});
        case 23:
            return pick({{"DEFINE SERVICE (", "ALTER SERVICE  (", "DELETE SERVICE  ("}});
        default:
            return nullptr;
    }
}

// Each suffix begins with the parenthesis that closes the name opened by verbFor, so it must
// follow the name directly.
const char* channelTypeSuffix(int type) {
    switch (type) {
        case 13:
            return ") CHLTYPE(SVRCONN) ";
        case 19:
            return ") CHLTYPE(CLNTCONN) ";
        case 9:
            return ") CHLTYPE(SDR) ";
        case 10:
            return ") CHLTYPE(SVR) ";
        case 11:
            return ") CHLTYPE(RCVR) ";
        case 12:
            return ") CHLTYPE(RQSTR) ";
        case 15:
            return ") CHLTYPE(CLUSSDR) ";
        case 16:
            return ") CHLTYPE(CLUSRCVR) ";
        default:  // the generic channel
            return ") CHLTYPE(UNKNOWN_TYPE) ";
    }
}

void append(std::string* out, std::string_view text) {
    out->append(text);
}

void appendNumber(std::string* out, std::int32_t value) {
    // The longest 32-bit value, -2147483648, takes 11 characters, so to_chars cannot run out of
    // room. It writes no terminator, hence the length taken from result.ptr.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out->append(digits, static_cast<std::size_t>(result.ptr - digits));
}

// The text with every "'" doubled.
void appendDoubled(std::string* out, std::string_view text) {
    // Each pass copies up to and including the next quote, adds a second one and drops that part
    // from the view. For it's, the first pass writes it'' and the rest, s, is appended after the
    // loop.
    for (std::size_t quote = text.find('\''); quote != std::string_view::npos;
         quote = text.find('\'')) {
        append(out, text.substr(0, quote + 1));
        (*out) += '\'';
        text.remove_prefix(quote + 1);
    }
    append(out, text);
}

// The compression keywords of COMPHDR and COMPMSG, in the order they are tried.
struct Compression {
    const char* keyword;
    std::int32_t value;
};
constexpr Compression kCompressions[] = {
    {"NONE", 0}, {"SYSTEM", 8}, {"RLE", 1}, {"ZLIBFAST", 2}, {"ZLIBHIGH", 4}};

std::string_view trimBlanks(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    return ZVTrimTrailingBlanks(text.substr(start));
}

// The numbers of a comma-separated list of compression keywords; false when an item is none
// of them. Empty items are passed over.
bool compressionValues(std::string_view list, std::vector<std::int32_t>& values) {
    // "NONE, ZLIBFAST" gives 0 and 2. Keywords must match exactly, upper case included, once the
    // blanks around them are gone. A list of nothing but blanks and commas succeeds with no
    // values; on false, values may already hold the items before the bad one.
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view item = trimBlanks(list.substr(0, comma));
        if (!item.empty()) {
            const auto* match =
                std::find_if(std::begin(kCompressions), std::end(kCompressions),
                             [item](const Compression& c) { return item == c.keyword; });
            if (match == std::end(kCompressions)) return false;
            values.push_back(match->value);
        }
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

// The result is a view, not a copy: use it while the attribute still exists and is unchanged.
std::string_view CMZVTranslate::valueAt(const CMAttribute& attribute, int i) {
    return attribute.viewValue(i);
}

// The result is false every time, so a writer can record the reason and fail in one return
// statement.
bool CMZVTranslate::refuse(_TranslateRefusal why) {
    m_refusal = why;
    return false;
}

std::int32_t CMZVTranslate::translateToPCFKey(const CMAttributeKey& key) {
    ZYN_TRACE_FN("CMZVTranslate::translateToPCFKey");
    const std::int32_t applKey = key.getApplAttrKey();
    ZYN_TRACE_IF(VOK1_DETAIL, "Akey=%ld", static_cast<long>(applKey));
    // The first row with this selector wins. A selector without a row is its own PCF identifier
    // and is returned unchanged.
    for (int i = 0; i < AttributeTranslationSize; ++i)
        if (AttributeTranslation[i].agentSelector == applKey)
            return AttributeTranslation[i].pcfIdentifier;
    return applKey;
}

// Puts a blank where an item is missing between commas or before the first one, so that splitting
// the list keeps its positions: "A,,B" becomes "A, ,B". Empty text becomes one blank, which
// getAttrstring then sends as a single blank item.
std::string CMZVTranslate::replaceNullsWithBlanks(std::string_view text) {
    if (text.empty()) return " ";
    int insertions = text.front() == ',' ? 1 : 0;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] == ',' && text[i - 1] == ',') ++insertions;
    if (insertions == 0) return std::string(text);
    std::string out;
    // The extra 1 is room for the blank that may be added after a final comma.
    out.reserve(text.size() + static_cast<std::size_t>(insertions) + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',' && (i == 0 || text[i - 1] == ',')) out += ' ';
        out += text[i];
    }
    if (out.back() == ',') out += ' ';
    return out;
}

char* CMZVTranslate::TranslateToUpper(char* text) {
    if (text == nullptr) return text;
    // Works in place and changes only a to z, whatever the locale; other bytes, accented letters
    // included, stay as they are.
    for (char* p = text; *p != '\0'; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

// Looks at the characters from start up to but not including end, with end cut to the text's
// length. An npos at either side counts as nothing found, so results of find can be passed in
// directly. Tabs count as blanks here.
int CMZVTranslate::AnyNonBlanks(const std::string& text, std::size_t start, std::size_t end) {
    if (start == std::string::npos || end == std::string::npos) return 0;
    end = std::min(end, text.size());
    for (std::size_t i = start; i < end; ++i)
        if (text[i] != ' ' && text[i] != '\t') return 1;
    return 0;
}

// Writes only the inner quotes: A,B becomes A','B, and the caller's opening and closing quotes
// complete it to 'A','B'.
void CMZVTranslate::ScanAddQuotesforCommas(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == ',')
            out += "','";
        else
            out += c;
    }
}

bool CMZVTranslate::setRWCStringPCF(const char* text, std::string* out,
                                    const CMAttribute& attribute, ZVParameterSink* sink) {
    // The keyword text serves command text only. PCF has no NO form of a keyword, so the sink gets
    // the attribute's own number under its PCF identifier.
    if (sink == nullptr) {
        out->append(text);
        return true;
    }
    if (!sink->addInteger(translateToPCFKey(attribute.getAttrKey()),
                          ZVNumberOrZero(valueAt(attribute, 0))))
        return refuse(TranslateFull);
    return true;
}

bool CMZVTranslate::getAttrnone(std::string* out, const CMAttribute& attribute, int plain,
                                ZVParameterSink* sink) {
    // With plain set, a switch is written as its keyword followed by TRUE or FALSE, which
    // CMAttributeToText can split into keyword and value. Otherwise the state is in the keyword
    // itself, as in SHARE and NOSHARE. A key without a case writes nothing and still succeeds.
    const bool on = ZVNumberOrZero(valueAt(attribute, 0)) != 0;
    const char* text = nullptr;
    switch (attribute.getAttrKey().getFullAttrKey()) {
        case 8:
            text = plain ? (on ? " HARDENBO TRUE " : " HARDENBO FALSE ")
                         : (on ? " HARDENBO " : " NOHARDENBO ");
            break;
        case 23:
            text = plain ? (on ? " SHARE TRUE" : " SHARE FALSE") : (on ? " SHARE " : " NOSHARE ");
            break;
        case 24:
            text = plain ? (on ? " TRIGGER TRUE" : " TRIGGER FALSE")
                         : (on ? " TRIGGER " : " NOTRIGGER ");
            break;
        case 1523:
            text = ZVNumberOrZero(valueAt(attribute, 0)) == 1011 ? " CURRENT " : " SAVED ";
            break;
        default:
            return true;
    }
    return setRWCStringPCF(text, out, attribute, sink);
}

bool CMZVTranslate::getAttrint(const char* keyword, std::string* out, const CMAttribute& attribute,
                               ZVParameterSink* sink) {
    // An attribute without values is written as its bare keyword in text and left out of PCF. With
    // a value of 100 the text is "MAXMSGL( 100 ) "; a value that is not a number is refused before
    // anything is appended.
    if (attribute.getCount() == 0) {
        if (sink == nullptr) (out->append(keyword)) += " ";
        return true;
    }
    std::int32_t value = 0;
    if (!ZVReadNumber(valueAt(attribute, 0), value)) {
        ZYN_TRACE_IF(VOK1_ERROR, "ZVTR Error - %s value is not a number", keyword);
        return refuse(TranslateBadValue);
    }
    if (sink != nullptr) {
        if (!sink->addInteger(translateToPCFKey(attribute.getAttrKey()), value))
            return refuse(TranslateFull);
        return true;
    }
    out->append(keyword);
    (*out) += "( ";
    appendNumber(out, value);
    (*out) += " ) ";
    return true;
}

// Two kinds of nothing are kept apart: no values at all gives the bare keyword, or no parameter,
// while a null attribute is written as an explicit blank or empty value. The quotes argument
// matters only for text, and list only for PCF, where it turns a comma-separated value into a
// string list.
bool CMZVTranslate::getAttrstring(const char* keyword, std::string* out,
                                  const CMAttribute& attribute, ZVParameterSink* sink, int quotes,
                                  int list) {
    const int key = attribute.getAttrKey().getFullAttrKey();
    const int count = attribute.getCount();
    const bool empty = attribute.isNull() != 0;
    if (sink != nullptr) {
        if (count == 0) return true;
        const std::int32_t id = translateToPCFKey(attribute.getAttrKey());
        // A null attribute gets exactly one pass, with a blank in place of its value. Otherwise
        // each value becomes a parameter of its own under the same identifier.
        for (int i = 0; i < (empty ? 1 : count); ++i) {
            const std::string_view value = empty ? std::string_view(" ") : valueAt(attribute, i);
            bool added = true;
            if (!list) {
                added = sink->addString(id, value);
            } else {
                // "A,,B" is first made "A, ,B" and then split into A, a blank and B, so the
                // missing item keeps its place. The width becomes that of the longest item, to
                // which the sink pads the others. The views in rest point into prepared, which
                // must therefore stay alive and unchanged during the split.
                const std::string prepared = replaceNullsWithBlanks(value);
                std::vector<std::string> items;
                std::size_t width = 0;
                std::string_view rest(prepared);
                while (!rest.empty()) {
                    const std::size_t comma = rest.find(',');
                    const std::string_view item = rest.substr(0, comma);
                    if (!item.empty()) {
                        items.emplace_back(item);
                        width = std::max(width, item.size());
                    }
                    if (comma == std::string_view::npos) break;
                    rest.remove_prefix(comma + 1);
                }
                // A value that yields no items adds no parameter, and added stays true, so that is
                // not a failure.
                if (!items.empty() && width > 0) added = sink->addStringList(id, items, width);
            }
            if (!added) return refuse(TranslateFull);
        }
        return true;
    }

    out->append(std::string_view(keyword) == "PUBPARENT" ? "PARENT" : keyword);
    if (count == 0) {
        (*out) += " ";
        return true;
    }
    const char* q = quotes ? "'" : "";
    if (empty) {
        (*out) += "(";
        (*out) += q;
        // A null value keeps a blank between its quotes, as in XMITQ(' '), but a quoted
        // description becomes DESCR('').
        if (!(quotes && isDescription(key))) (*out) += " ";
        (*out) += q;
        (*out) += ") ";
        return true;
    }
    // Several values share one pair of parentheses, each in its own quotes: A and B give ('A' ,
    // 'B').
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            (*out) += "(";
            (*out) += q;
        } else {
            (*out) += q;
            (*out) += " , ";
            (*out) += q;
        }
        const std::string_view value = valueAt(attribute, i);
        if (!quotes) {
            append(out, value);
        } else if (quotesEachItem(key)) {
            // Quotes within the value are doubled first. The other order would also double the
            // quotes that ScanAddQuotesforCommas inserts around commas.
            ScanAddQuotesforCommas(*out, ZVDoubleQuotes(value));
        } else {
            appendDoubled(out, value);
        }
    }
    (*out) += q;
    (*out) += ") ";
    return true;
}

bool CMZVTranslate::getAttrenum(const char* keyword, std::string* out, const CMAttribute& attribute,
                                ZVParameterSink* sink) {
    const int key = attribute.getAttrKey().getFullAttrKey();
    if (attribute.getCount() == 0) {
        if (sink == nullptr) (out->append(keyword)) += " ";
        return true;
    }
    const std::int32_t value = ZVNumberOrZero(valueAt(attribute, 0));
    const ZVEnumWriterRow* row = ZVEnumWriterRowFor(key);
    // A selector missing from the writer table is traced but not refused: text gets the bare
    // keyword, PCF gets nothing, and the rest of the command goes on.
    if (row == nullptr) {
        ZYN_TRACE_IF(VOK1_ERROR, "ZVTR Error - no case statement for %d value=%d", key,
                     static_cast<int>(value));
        if (sink == nullptr) (out->append(keyword)) += " ";
        return true;
    }
    std::string valueKeyword;
    const bool hasKeyword = ZVEnumWriterKeyword(*row, value, valueKeyword);
    if (key == 1 && hasKeyword && valueKeyword == "DEF")
        ZYN_TRACE_IF(VOK1_DETAIL, "APPLTYPE value %d being treated as Default",
                     static_cast<int>(value));
    if (sink != nullptr) {
        // A value without a keyword is left out of the message instead of being sent as an unknown
        // number.
        if (!hasKeyword) return true;
        // SSLCAUTH: every value other than OPTIONAL is sent as REQUIRED (0).
        const std::int32_t sent = (key == 1568 && value != 1) ? 0 : value;
        if (!sink->addInteger(translateToPCFKey(attribute.getAttrKey()), sent))
            return refuse(TranslateFull);
        return true;
    }
    out->append(keyword);
    (*out) += "( ";
    append(out, valueKeyword);
    (*out) += " ) ";
    return true;
}

bool CMZVTranslate::getAttrintList(const char* keyword, std::string* out,
                                   const CMAttribute& attribute, ZVParameterSink* sink) {
    const std::string list(valueAt(attribute, 0));
    std::vector<std::int32_t> values;
    // The keywords are checked for both outputs, though only PCF uses the numbers. "NONE,RLE" goes
    // out as 0 and 1 in PCF, at most four values, while text repeats the list as it was given.
    if (!compressionValues(list, values)) {
        ZYN_TRACE_IF(VOK1_ERROR, "ZVTR Error - %s value %s is not a list of its keywords", keyword,
                     list.c_str());
        return refuse(TranslateBadValue);
    }
    if (sink != nullptr) {
        if (values.size() > 4) values.resize(4);
        if (!sink->addIntegerList(translateToPCFKey(attribute.getAttrKey()), values))
            return refuse(TranslateFull);
        return true;
    }
    out->append(keyword);
    (*out) += " (";
    (*out) += list.c_str();
    (*out) += ") ";
    return true;
}

bool CMZVTranslate::getStorageClass(std::string* out, const CMAttribute& attribute,
                                    ZVParameterSink* sink) {
    if (attribute.getCount() == 0) {
        if (sink == nullptr) (*out) += "STGCLASS ";
        return true;
    }
    const std::string value(valueAt(attribute, 0));
    std::int32_t number = 0;
    const bool isNumber = ZVReadNumber(value, number);
    // The value has to be a number or a valid object name; anything else is refused before it can
    // reach the command text.
    if (!isNumber && !ZVNameCheck::isObjectName(value)) {
        ZYN_TRACE_IF(VOK1_ERROR, "ZVTR Error - STGCLASS value %s is not a name", value.c_str());
        return refuse(TranslateBadValue);
    }
    if (sink != nullptr) {
        // A storage class is a name: PCF carries it as a string.
        if (!sink->addString(translateToPCFKey(attribute.getAttrKey()), value))
            return refuse(TranslateFull);
        return true;
    }
    (*out) += "STGCLASS( ";
    if (isNumber) {
        appendNumber(out, number);
        (*out) += " ) ";
    } else {
        append(out, value);
        (*out) += ") ";
    }
    return true;
}

bool CMZVTranslate::getAttrspecial(std::string* out, const CMAttribute& attribute,
                                   ZVParameterSink* sink) {
    // Handles selectors without a usable token row, among them pairs that share a keyword, such as
    // 13 and 1510 for MAXMSGL. Only the keyword is shared: the PCF identifier still comes from the
    // attribute's own key. A selector without a case is skipped and counts as success.
    const int key = attribute.getAttrKey().getFullAttrKey();
    if (isDescription(key)) return getAttrstring("DESCR", out, attribute, sink, 1, 0);
    switch (key) {
        case 1: {
            std::int32_t value = 0;
            if (!ZVReadNumber(valueAt(attribute, 0), value)) return true;
            // Values from 65536 to 999999999 are written as numbers, so 70000 gives "APPLTYPE(
            // 70000 ) "; the others go through the keyword table. A value that is not a number is
            // passed over without a refusal.
            if (value >= 65536 && value <= 999999999)
                return getAttrint("APPLTYPE", out, attribute, sink);
            return getAttrenum("APPLTYPE", out, attribute, sink);
        }
        case 13:
        case 1510:
            return getAttrint("MAXMSGL", out, attribute, sink);
        case 39:
            return getAttrenum("EXPRYINT", out, attribute, sink);
        case 68:
            return getAttrenum("MARKINT", out, attribute, sink);
        case 95:
        case 1577:
            return getAttrint("CLWLRANK", out, attribute, sink);
        case 96:
        case 1578:
            return getAttrint("CLWLPRTY", out, attribute, sink);
        case 139:
        case 1601:
            return getAttrenum("CONTROL", out, attribute, sink);
        case 192:
            return getAttrenum("MAXPROPL", out, attribute, sink);
        case 1546:
        case 3839:
            return getAttrenum("AUTOSTART", out, attribute, sink);
        case 1566:
            return getAttrenum("KAINT", out, attribute, sink);
        case 2024:
        case 3505:
            return getAttrstring("XMITQ", out, attribute, sink, 1, 0);
        case 2039:
        case 3569:
            return getAttrstring("CFSTRUCT", out, attribute, sink, 1, 0);
        case 2053:
        case 3506:
            return getAttrstring("CONNAME", out, attribute, sink, 1, 0);
        case 3583:
        case 4079:
            return getStorageClass(out, attribute, sink);
        default:  // TARGET (3566) among them
            return true;
    }
}

// The one way from an attribute to its writer, for text and PCF alike. A plain of 0 asks for
// quoted strings; non-zero leaves them unquoted. getAttrspecial does not receive plain, so its
// strings are quoted either way, and CMAttributeToText has to take those quotes off.
bool CMZVTranslate::writeAttribute(std::string* out, const CMAttribute& attribute, int plain,
                                   ZVParameterSink* sink) {
    const ZVToken* row = findTokenBySelector(attribute);
    if (row == nullptr) return getAttrspecial(out, attribute, sink);
    switch (row->second) {
        case ZV_TYPE_NONE:
            return getAttrnone(out, attribute, plain, sink);
        case ZV_TYPE_INT:
            return getAttrint(row->keyword, out, attribute, sink);
        case ZV_TYPE_STRING:
            return getAttrstring(row->keyword, out, attribute, sink, plain == 0, 0);
        case ZV_TYPE_ENUM:
            return getAttrenum(row->keyword, out, attribute, sink);
        case ZV_TYPE_STRING_LIST:
            return getAttrstring(row->keyword, out, attribute, sink, plain == 0, 1);
        case ZV_TYPE_INT_LIST:
            return getAttrintList(row->keyword, out, attribute, sink);
        default:
            return getAttrspecial(out, attribute, sink);
    }
}

// Returns the text of one attribute, or nullptr when it is refused. The pointer refers to
// m_attributeText, so copy the text before translating another attribute.
const char* CMZVTranslate::CMAttributeToTextPCF(const CMAttribute& attribute, int plain) {
    ZYN_TRACE_FN("CMZVTranslate::CMAttributeToTextPCF");
    m_refusal = TranslateOK;
    m_attributeText = m_emptyString;
    if (!writeAttribute(&m_attributeText, attribute, plain, nullptr)) return nullptr;
    return m_attributeText.data();
}

// Returns the command, or nullptr with the reason in m_refusal. The text is built up in
// m_commandText, so after a refusal that member can hold the beginning of a command; go by the
// returned pointer.
const char* CMZVTranslate::CMAttributeSetToText(CMResourceType type, const char* name,
                                                int updateType, const CMAttributeSet& set) {
    ZYN_TRACE_FN("CMZVTranslate::CMAttributeSetToText");
    ZYN_TRACE_IF(VOK1_TABLE, "%s",
                 zynsprintf("RType=%d,RName=%s,Uptype=%d,AtSet=%p", type.getType(),
                            name != nullptr ? name : "", updateType, static_cast<const void*>(&set))
                     .c_str());
    m_commandText = m_emptyString;
    m_refusal = TranslateOK;
    const int typeNumber = type.getResourceType();
    const char* verb = verbFor(typeNumber, updateType);
    if (verb == nullptr) {
        ZYN_TRACE_IF(VOK1_ERROR, "ZVTR Error - no command for type %d update type %d", typeNumber,
                     updateType);
        refuse(TranslateNoCommand);
        return nullptr;
    }
    if (typeNumber == 1) {  // a generic queue has no object keyword to name it by
        refuse(TranslateNoName);
        return nullptr;
    }
    m_commandText += verb;
    if (typeNumber != 0) {
        // A null name is treated as empty. The check comes before quoting, so a refused name is
        // not added to the command.
        const std::string_view trimmed = ZVTrimTrailingBlanks(name != nullptr ? name : "");
        if (!ZVIsObjectNameOf(typeNumber, trimmed)) {
            ZYN_TRACE_IF(VOK1_ERROR, "ZVTR Error - object name refused");
            refuse(TranslateBadName);
            return nullptr;
        }
        m_commandText += ZVQuotedName(trimmed);
        if (ZVIsChannelType(typeNumber)) {
            // A channel delete names no channel type; only type 19 adds something, the table its
            // definition is in. Define and alter state the type straight after the name.
            if (updateType == kDelete)
                m_commandText += typeNumber == 19 ? ") CHLTABLE(CLNTTBL) " : ") ";
            else
                m_commandText += channelTypeSuffix(typeNumber);
        } else {
            m_commandText += ") ";
        }
        if (typeNumber == 5 && updateType == kDelete) {
            int traced = -1;
            const bool noPurge = ZVNoPurgeAsked(set, traced);
            ZYN_TRACE_IF(VOK1_DETAIL, "TPX_LQ_DELETE_PURGE='%d'", traced);
            // A local-queue delete states its choice either way, PURGE unless the set asks for no
            // purge.
            m_commandText += noPurge ? "NOPURGE " : "PURGE ";
        }
        if (typeNumber == 22) {
            CMAttribute tcp;
            if (!writeAttribute(&m_commandText, ZVListenerTransport(set, tcp), 0, nullptr))
                return nullptr;
        }
    }

    bool force = false;
    ZVListedAttribute listed[kZVMaxListLength];
    const int present = ZVAttributesInListOrder(set, typeNumber, listed);
    for (int i = 0; i < present; ++i) {
        const auto [selector, attribute] = listed[i];
        if (selector == 2039 || selector == 2045) continue;  // the name is in the line already
        if (selector == 1501 && typeNumber == 22) continue;  // written with the name
        // Only remembered here: FORCE is written once, after the last attribute, wherever 2025
        // stands in the list.
        if (selector == 2025 && updateType == kAlter) force = true;
        // A blank list of names is written as empty parentheses. Through getAttrstring the blank
        // would stay between the parentheses as if it were a name.
        if (selector == 4093 && trimBlanks(valueAt(*attribute, 0)).empty()) {
            m_commandText += "NAMES() ";
            continue;
        }
        if (!writeAttribute(&m_commandText, *attribute, 0, nullptr)) return nullptr;
    }
    if (force) m_commandText += " FORCE ";
    ZYN_TRACE_TEXT(VOK1_TABLE, m_commandText.c_str());
    return m_commandText.data();
}

void CMZVTranslate::CMAttributeToText(const CMAttribute& attribute, const char*& keyword,
                                      const char*& value) {
    // Both pointers are set before anything can fail, so an early return still leaves the caller
    // with valid pointers into the member strings.
    m_keywordText = m_emptyString;
    m_valueText = m_emptyString;
    keyword = m_keywordText.data();
    value = m_valueText.data();
    // The plain text lies in m_attributeText, not in either result string, so the views cut from
    // it below survive the assignments to m_keywordText and m_valueText.
    const char* plain = CMAttributeToTextPCF(attribute, 1);
    if (plain == nullptr) return;
    const std::string_view text(plain);
    const std::size_t start = text.find_first_not_of(" (");
    if (start == std::string_view::npos) return;
    // The keyword ends at the first blank or parenthesis; the min turns npos into the text's
    // length when there is neither. " SHARE TRUE" splits into SHARE and " TRUE".
    const std::size_t end = std::min(text.find_first_of(" (", start), text.size());
    m_keywordText = text.substr(start, end - start);
    std::string_view rest = text.substr(end);
    // Between the outer parentheses, then between the outer quotes.
    const std::size_t open = rest.find('(');
    const std::size_t close = rest.rfind(')');
    // The first opening and last closing parenthesis are taken off only when nothing but blanks
    // lies outside them. In CONNAME('HOST(1414)') this leaves 'HOST(1414)', and removing the
    // quotes then leaves HOST(1414) with its own parentheses.
    if (open != std::string_view::npos && close != std::string_view::npos && close > open &&
        trimBlanks(rest.substr(0, open)).empty() && trimBlanks(rest.substr(close + 1)).empty())
        rest = rest.substr(open + 1, close - open - 1);
    const std::size_t first = rest.find('\'');
    const std::size_t last = rest.rfind('\'');
    // Without quotes, leading blanks are dropped. A single quote mark, where first equals last,
    // belongs to the value, and the text is kept as it is.
    if (first == std::string_view::npos) {
        const std::size_t lead = rest.find_first_not_of(' ');
        rest = lead == std::string_view::npos ? std::string_view() : rest.substr(lead);
    } else if (last > first && trimBlanks(rest.substr(0, first)).empty() &&
               trimBlanks(rest.substr(last + 1)).empty()) {
        rest = rest.substr(first + 1, last - first - 1);
    }
    m_valueText = rest;
    // Taken again because the assignments may have moved the strings' buffers, leaving the
    // pointers set at the start invalid.
    keyword = m_keywordText.data();
    value = m_valueText.data();
}
