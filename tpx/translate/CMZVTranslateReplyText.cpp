// Reply text to attribute set: the reader loop over a command server's record text and the
// five readers, one for each value type of the token table.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"
#include "SnapHex.h"
#include "ZYN_Tokenizer.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVTR");

namespace {

constexpr int kReplyKeyType = 1;
constexpr char kItemDelimiters[] = " \t\n()";
// A value token ends at a newline as an item does.
constexpr char kValueDelimiters[] = " \t\n()";
// Blanks are left out here, so a special value such as a name keeps the blanks inside its
// parentheses.
constexpr char kParenDelimiters[] = "()";
// Leaves room for the NUL in a 32-character buffer; KeywordRows::find and keywordOf both apply
// this limit.
constexpr std::size_t kKeywordMax = 31;
constexpr std::size_t kDescrWidth = 64;
constexpr int kTraceDumps = 0x04;

// Value keywords whose value depends on the attribute: "attributes: value; ...".
struct PerSelectorRow {
    const char* valueKeyword;
    const char* attributes;
};
// Groups are parted by semicolons, names by commas, and the number after the colon holds for all
// names before it: ALL means 1 for ADOPTCHK and ADOPTMCA but 2 for PROPCTL. A new group needs both
// colon and number, because std::stoi throws without digits.
constexpr PerSelectorRow kPerSelectorRows[] = {
    {"0", "CONNPROT: 2"},
    {"ALL", "ADOPTCHK, ADOPTMCA: 1; PROPCTL: 2"},
    {"ANY", "CLWLUSEQ: 1"},
    {"COMPAT", "PSMODE: 1; PROPCTL: 0"},
    {"DARNEX", "PLATFORM: 1"},
    {"DEF", "IGQAUT, PUTAUT: 1"},
    {"DISABLED",
     "GET, PUT: 1; QDPMAXEV, QDPHIEV, QDPLOEV, AUTHOREV, INHIBTEV, LOCALEV, REMOTEEV, CONFIGEV, "
     "STRSTPEV, PERFMEV, CHAD, CHADEV, IGQ, CHLEV, BRIDGEEV, SSLEV, LOGGEREV, CMDEV, ACCTONO, "
     "ROUTEREC, ACTIVREC, PSMODE, ZVSCONAU, ZVSAURCV, ZVSAUSND, ZVSAUTH, ZVSRECV, ZVSSEND, "
     "ZVSENCR: 0; DEFREADA, VALCQCONFL, VALCQRESID, VALCQMCONN, VALCLUSREP, VALREPCLUS, VALNMREF, "
     "VALSTCLSS, VALTRIGPR, VALQRXMTQ, VALRMTQ, VALTARGQ, VALQLXMTQ, VALPRQREF, VALNMQNAM, "
     "VALRCVCH, VALCHXMTQ, VALDFXMTQ, VALDFDLQ, ZVDEFPRES, VALRESPRP, QIGQ: 2"},
    {"DISCARD", "PSNPMSG, PSNPRES: 2"},
    {"ENABLED",
     "GET, PUT: 0; QDPMAXEV, QDPHIEV, QDPLOEV, AUTHOREV, INHIBTEV, LOCALEV, REMOTEEV, CONFIGEV, "
     "STRSTPEV, PERFMEV, CHAD, CHADEV, IGQ, CHLEV, BRIDGEEV, SSLEV, LOGGEREV, CMDEV, ACCTONO, "
     "VALCQCONFL, VALCQRESID, VALCQMCONN, VALCLUSREP, VALREPCLUS, VALNMREF, VALSTCLSS, VALTRIGPR, "
     "VALQRXMTQ, VALRMTQ, VALTARGQ, VALQLXMTQ, VALPRQREF, VALNMQNAM, VALRCVCH, VALCHXMTQ, "
     "VALDFXMTQ, VALDFDLQ, ZVDEFPRES, VALRESPRP, ZVSCONAU, ZVSAURCV, ZVSAUSND, ZVSAUTH, ZVSRECV, "
     "ZVSSEND, ZVSENCR, QIGQ: 1; PSMODE: 2"},
    {"GROUP", "CLUSDISP, QSGDISP: 2"},
    {"HIGH", "QSVCIEV: 1; NPMCLASS: 10; MONCHL, MONQ, MONACLS, STATCHL, STATACLS, ACCTQ: 65"},
    {"HPUX", "PLATFORM: 998"},
    {"IFPER", "PSSYNCPT: 1"},
    {"KARVO2", "PLATFORM: 2"},
    {"KEEP", "PSNPMSG, PSNPRES: 3"},
    {"LINUXI", "PLATFORM: 995"},
    {"LINUXP", "PLATFORM: 992"},
    {"LINUXZ", "PLATFORM: 994"},
    {"LOCAL", "TYPE: 1; CLWLUSEQ: 0"},
    {"MANUAL", "SCHINIT, SCMDSERV: 2"},
    {"NO",
     "DEFPSIST, DISTL, SSLFIPS, ADOPTMCA, DNSWLM, TCPKEEP, TRAXSTR, DEFREADA, CONVERT, INDOUBT, "
     "STOPREQ, CONFGSEC, SUPDYNQ, QMGRHMCO: 0; RECOVER: 1; CLUSMGACN, CLUSMGREP, FORCEUSER, "
     "AUTTRIGMON, AUTCHINIT, AUTOLISTEN, NOPCF, REMOTEQMGR, AUTOCREATE, DEFQMGR: 2"},
    {"NONE", "TRIGTYPE, QSVCIEV, INDXTYPE, NLTYPE, ADOPTCHK, AFFINITY: 0; PROPCTL: 1"},
    {"NORMAL", "USAGE, NPMCLASS, PSNPRES: 0; NPMSPEED: 1"},
    {"NSK", "PLATFORM: 13"},
    {"OFF", "MONCHL, MONQ, STATZVI, STATQ, STATCHL, ACCTZVI, ACCTQ: 0"},
    {"ON", "STATZVI, STATQ, ACCTZVI, ACCTQ: 1"},
    {"QMGR",
     "SCOPE, CLUSDISP, QSGDISP: 1; CLWLUSEQ, MONCHL, MONQ, MONACLS, STATQ, STATCHL, STATACLS, "
     "ACCTQ: -3; SCHINIT, SCMDSERV: 0"},
    {"QUEUE", "NLTYPE, ROUTEREC, ACTIVREC, TARGTYPE: 1"},
    {"SAFE", "PSNPRES: 1"},
    {"SERVER", "SERVTYPE: 1; CHLTYPE: 2"},
    {"SHARED", "DEFSOPT: 2; QSGDISP: 4"},
    {"SOLARIS", "PLATFORM: 997"},
    {"TELMAR", "PLATFORM: 4"},
    {"TORBEX", "PLATFORM: 999"},
    {"UNIX", "PLATFORM: 3"},
    {"VMS", "PLATFORM: 12"},
    {"WINDOWS", "PLATFORM: 5"},
    {"YES",
     "DEFPSIST, DISTL, SSLFIPS, DNSWLM, TCPKEEP, TRAXSTR, DEFREADA, CONVERT, INDOUBT, STOPREQ, "
     "CLUSMGACN, CLUSMGREP, FORCEUSER, AUTTRIGMON, CONFGSEC, SUPDYNQ, QMGRHMCO, AUTCHINIT, "
     "AUTOLISTEN, NOPCF, REMOTEQMGR, AUTOCREATE, DEFQMGR: 1; RECOVER: 2; PSSYNCPT: 0"},
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Gives -1 for a name that the token table does not hold. Its linear search runs just while
// perSelectorValues fills its table.
int selectorOf(std::string_view keyword) {
    for (int i = 0; i < iSizeOfTokensArray; ++i)
        if (keyword == ZVTokens[i].keyword) return ZVTokens[i].third;
    return -1;
}

// (selector, value) pairs sorted by selector.
using SelectorValues = std::vector<std::pair<int, int>>;

// The per-attribute values of each row of the keyword-sorted value table (empty for rows of
// kind 0), read once from the rows above.
const std::vector<SelectorValues>& perSelectorValues() {
    // Filled by the first call, with the language guaranteeing a single run when threads meet
    // here. findEnum and ZVESortedByToken must be usable by then, so a translator has to exist.
    static const std::vector<SelectorValues> table = [] {
        std::vector<SelectorValues> byRow(static_cast<std::size_t>(iSizeOfEnumsArray));
        for (const PerSelectorRow& row : kPerSelectorRows) {
            const ZVToken* entry = CMZVTranslate::findEnum(row.valueKeyword);
            if (entry == nullptr) continue;
            // The list is filed under the row's position in the sorted copy, the same number that
            // valueRow returns to getTextenum.
            SelectorValues& values =
                byRow[static_cast<std::size_t>(entry - CMZVTranslate::ZVESortedByToken)];
            std::string_view groups = row.attributes;
            while (!groups.empty()) {
                std::size_t semi = groups.find(';');
                std::string_view group = groups.substr(0, semi);
                groups =
                    semi == std::string_view::npos ? std::string_view() : groups.substr(semi + 1);
                std::size_t colon = group.find(':');
                int value = std::stoi(std::string(group.substr(colon + 1)));
                std::string_view names = group.substr(0, colon);
                // Every name of the group is paired with the one value: "GET, PUT: 1" adds a pair
                // for GET and a pair for PUT, both with 1.
                while (!names.empty()) {
                    std::size_t comma = names.find(',');
                    values.emplace_back(selectorOf(trim(names.substr(0, comma))), value);
                    names = comma == std::string_view::npos ? std::string_view()
                                                            : names.substr(comma + 1);
                }
            }
            // perSelectorValue searches by halves and depends on this order.
            std::sort(values.begin(), values.end());
        }
        return byRow;
    }();
    return table;
}

// The value of a kind-1 value row for an attribute; -1 when the row names none for it.
int perSelectorValue(int valueRow, int selector) {
    const SelectorValues& values = perSelectorValues()[static_cast<std::size_t>(valueRow)];
    // INT_MIN makes the probe sort before the selector's real pairs, so lower_bound stops at the
    // selector's pair if there is one. DISABLED thus gives 1 for GET but 0 for QDPMAXEV.
    auto it = std::lower_bound(values.begin(), values.end(), std::make_pair(selector, INT_MIN));
    return it != values.end() && it->first == selector ? it->second : -1;
}

// The rows of a keyword-sorted copy by keyword, for the reader's look-ups: the row that
// FindRowByToken finds (the first of a keyword that stands twice), in an open-addressed
// table that is mostly empty, so that a look-up takes one or two probes.
class KeywordRows {
  public:
    // Rows are entered in order and an occupied slot with the same keyword is left alone, so the
    // first row of a repeated keyword wins. The slots hold views, not copies, so the rows must
    // stay in place as long as the table; the process copies do.
    KeywordRows(const ZVToken* rows, int n) {
        for (int i = 0; i < n; ++i) {
            const std::string_view keyword = rows[i].keyword;
            std::size_t slot = hash(keyword) & kMask;
            while (m_slots[slot].row >= 0 && m_slots[slot].keyword != keyword)
                slot = (slot + 1) & kMask;
            if (m_slots[slot].row < 0) m_slots[slot] = {keyword, i};
        }
    }
    int find(std::string_view keyword) const {
        if (keyword.size() > kKeywordMax) return -1;
        // The loop has no bound of its own and ends at a match or an empty slot. It therefore
        // needs free slots: the rows must stay fewer than kSlots.
        for (std::size_t slot = hash(keyword) & kMask;; slot = (slot + 1) & kMask) {
            const Slot& s = m_slots[slot];
            if (s.row < 0) return -1;
            if (s.keyword == keyword) return s.row;
        }
    }

  private:
    static constexpr std::size_t kSlots = 1024;  // more than twice the rows of either table
    static constexpr std::size_t kMask = kSlots - 1;
    static std::size_t hash(std::string_view keyword) {
        // An FNV-1a hash, whose last step folds the high bits into the low ones, since kMask keeps
        // just the low ten bits.
        std::uint32_t h = 2166136261u;
        for (unsigned char c : keyword) h = (h ^ c) * 16777619u;
        return h ^ (h >> 15);
    }
    struct Slot {
        std::string_view keyword;
        int row = -1;
    };
    std::array<Slot, kSlots> m_slots{};
};

int tokenRow(std::string_view keyword) {
    // Built on the first call from the pointer as it stands then, so the process copies must be
    // published before any text is read.
    static const KeywordRows rows(CMZVTranslate::ZVTSortedByToken, iSizeOfTokensArray);
    return rows.find(keyword);
}

int valueRow(std::string_view keyword) {
    static const KeywordRows rows(CMZVTranslate::ZVESortedByToken, iSizeOfEnumsArray);
    return rows.find(keyword);
}

// Blanks, tabs, a sign, then digits; 0 without digits; saturated to 32 bits.
int readNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    // Stops growing at 2147483648, one above INT_MAX, so that long digit strings cannot overflow
    // and -2147483648 still comes out exactly; 99999999999 ends as 2147483647.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min(v * 10 + (s[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    if (negative) v = -v;
    return static_cast<int>(
        std::clamp(v, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

std::string_view stripTrailing(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The text from the read position to the end.
std::string_view rest(ZYN_Tokenizer& tokenizer) {
    return tokenizer.getString(tokenizer.getPos(), UINT_MAX).view();
}

void advance(ZYN_Tokenizer& tokenizer, std::size_t n) {
    // Cuts the step to what is left, so callers may ask to pass a closing parenthesis that the
    // text lacks.
    std::size_t left = rest(tokenizer).size();
    tokenizer.setPos(tokenizer.getPos() + std::min(n, left));
}

// "(" at the read position and only blanks up to ")": an empty value, passed over. The
// tokenizer's copy of the text ends in a NUL, so looking at the characters from the read
// position on stops at the end at the latest.
bool emptyValue(ZYN_Tokenizer& tokenizer) {
    const char* p = tokenizer.getPos();
    // Both refusals leave the read position where it was, so the caller can go on to read the
    // value normally.
    if (*p != '(') return false;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ')') return false;
    tokenizer.setPos(p + 1);
    return true;
}

// The parenthesised value of a keyword the table does not hold, passed over so that it is
// not read as a keyword: up to its matching ")", or its first ")" when it never closes.
void skipUnknownValue(ZYN_Tokenizer& tokenizer) {
    std::string_view r = rest(tokenizer);
    // Without a parenthesis directly at the read position nothing is skipped, and the next token
    // is tried as a keyword.
    if (r.empty() || r[0] != '(') return;
    int depth = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (r[i] == '(') {
            ++depth;
        } else if (r[i] == ')' && --depth == 0) {
            // For "(A(B))" the depth runs 1, 2, 1, 0 and six characters are passed; "(A(B)" does
            // not get back to 0 and is passed up to its first closing parenthesis, five
            // characters.
            advance(tokenizer, i + 1);
            return;
        }
    }
    std::size_t close = r.find(')');
    if (close != std::string_view::npos) advance(tokenizer, close + 1);
}

// Copies a token into a NUL-terminated keyword; false when it is too long to be one.
bool keywordOf(std::string_view token, char (&keyword)[kKeywordMax + 1]) {
    if (token.size() > kKeywordMax) return false;
    std::memcpy(keyword, token.data(), token.size());
    keyword[token.size()] = '\0';
    return true;
}

void store(CMAttributeSet& set, int key, std::string_view text) {
    auto* attribute = new CMAttribute(static_cast<short>(key), static_cast<short>(kReplyKeyType));
    char small[128];
    // Texts up to 127 characters are terminated on the stack and need no temporary string. The
    // value passes as a C string, so it ends at a NUL inside the text.
    if (text.size() < sizeof small) {
        // An empty view may carry a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!text.empty()) std::memcpy(small, text.data(), text.size());
        small[text.size()] = '\0';
        attribute->setValue(small);
    } else {
        attribute->setValue(std::string(text).c_str());
    }
    set.insert(attribute);
}

void store(CMAttributeSet& set, int key, int value) {
    auto* attribute = new CMAttribute(static_cast<short>(key), static_cast<short>(kReplyKeyType));
    attribute->setValue(value);
    set.insert(attribute);
}

// The argument trace of the typed readers; then, for "()" at the read position, the
// attribute with the empty value (true when it was read so).
bool emptyValueRead(int row, ZYN_Tokenizer& tokenizer, CMAttributeSet& set, PCFMessage* message,
                    int selector) {
    if (ZYN_TRACE_ON(VOK1_TABLE))
        ZYN_TRACE_TEXT(VOK1_TABLE, zynsprintf("Row=%d,RWTok=%p,Atset=%p,Pmsg=%p", row,
                                              static_cast<void*>(&tokenizer),
                                              static_cast<void*>(&set), static_cast<void*>(message))
                                       .c_str());
    // On true the item is finished and the caller must not read a value token, which would belong
    // to the next item.
    if (!emptyValue(tokenizer)) return false;
    store(set, selector, std::string_view());
    return true;
}

// The channel types: generic, sender to server-connection, the cluster channels and
// client-connection.
bool isChannel(int type) {
    return type == 2 || (type >= 9 && type <= 13) || type == 15 || type == 16 || type == 19;
}

bool isQueue(int type) {
    return type == 1 || (type >= 5 && type <= 8);
}

// The key of a special keyword for a resource type, -1 when the type has none.
int specialKey(int selector, int type) {
    switch (selector) {
        case 1:
        case 39:
        case 68:
        case 192:
        case 1566:
            return selector;
        case 3839:  // AUTOSTART
            return type == 0 ? 3839 : isChannel(type) ? 1546 : -1;
        case 2039:  // CFSTRUCT
            return type == 1 || type == 5 || type == 8 ? 3569 : type == 21 ? 2039 : -1;
        case 1578:  // CLWLPRTY
            return isChannel(type) ? 1578 : 96;
        case 1577:  // CLWLRANK
            return isChannel(type) ? 1577 : 95;
        case 3506:  // CONNAME
            return isChannel(type) ? 3506 : type == 20 ? 2053 : -1;
        case 1601:  // CONTROL
            return type == 22 ? 1601 : 139;
        case 2014:  // DESCR
            // Type 18 shares the key of the queue types although isQueue does not count it.
            if (isQueue(type) || type == 18) return 2013;
            if (isChannel(type)) return 3502;
            switch (type) {
                case 0:
                    return 2014;
                case 3:
                    return 2011;
                case 4:
                    return 4094;
                case 14:
                    return 4078;
                case 20:
                    return 2046;
                case 21:
                    return 2052;
                case 22:
                    return 3555;
                case 23:
                    return 2078;
                default:
                    return -1;
            }
        case 13:  // MAXMSGL
            return type == 0 || isQueue(type) ? 13 : isChannel(type) ? 1510 : -1;
        case 3583:  // STGCLASS
            return type == 1 || type == 5 || type == 8 ? 3583 : type == 14 ? 4079 : -1;
        case 3566:  // TARGET
            return 2002;
        case 2024:  // XMITQ
            // Type 19 counts as a channel but has no key here.
            return isQueue(type) ? 2024 : isChannel(type) && type != 19 ? 3505 : -1;
        default:
            return -1;
    }
}

// Serves the trace alone: it tells a selector that specialKey does not know from one that has no
// key for the type. The list must match the case labels of specialKey.
bool hasSpecialRule(int selector) {
    static constexpr int kRules[] = {1,    13,   39,   68,   192,  1566, 1577, 1578,
                                     1601, 2014, 2024, 2039, 3506, 3566, 3583, 3839};
    return std::find(std::begin(kRules), std::end(kRules), selector) != std::end(kRules);
}

// A keyword, or a number within the range; false when it is neither.
bool keywordOrNumber(std::string_view text, std::string_view keyword, int keywordValue, int low,
                     int high, int& value) {
    if (text == keyword) {
        value = keywordValue;
        return true;
    }
    // value is set even when the range check fails, so callers must look at the result first.
    value = readNumber(text);
    return value >= low && value <= high;
}

}  // namespace

int CMZVTranslate::TextToCMAttributeSet(CMResourceType type, CMAttributeSet& set,
                                        const char* text) {
    return TextToCMAttributeSet(type, set,
                                text != nullptr ? std::string_view(text) : std::string_view());
}

// Takes one keyword after another from the text and calls the reader for its value type. Except
// for flags, which have no value, the reader gets the tokenizer placed just behind the keyword,
// consumes the value and inserts the attribute. The loop resumes wherever the reader left the read
// position, so one that takes too much or too little shifts the later items.
int CMZVTranslate::TextToCMAttributeSet(CMResourceType type, CMAttributeSet& set,
                                        std::string_view text) {
    ZYN_TRACE_FN("CMZVTranslate::TextToCMAttributeSet");
    if (ZYN_TRACE_ON(VOK1_TABLE))
        ZYN_TRACE_TEXT(VOK1_TABLE,
                       zynsprintf("RType=%d,AtSet=%p,Str=%p", static_cast<int>(type),
                                  static_cast<void*>(&set), static_cast<const void*>(text.data()))
                           .c_str());
    if (text.empty()) return ZYN_TRACE_RESULT(1);
    ZYN_Tokenizer tokenizer(RWCString(text.data(), text.size()));
    char keyword[kKeywordMax + 1];
    for (;;) {
        RWCSubString token = tokenizer(kItemDelimiters);
        if (token.isNull()) return ZYN_TRACE_RESULT(1);
        std::string_view item = token.view();
        // The replacement is made before the look-up, so PARENT is read as the row of PUBPARENT.
        if (item == "PARENT") item = "PUBPARENT";
        const int row = tokenRow(item);
        // An unknown keyword is no error: its value is skipped and the reading goes on, so one new
        // item in a reply does not lose the rest.
        if (row < 0 || !keywordOf(item, keyword)) {
            skipUnknownValue(tokenizer);
            continue;
        }
        int ok = 0;
        switch (ZVTSortedByToken[row].second) {
            case ZV_TYPE_NONE:
                ok = getTextnone(keyword, row, set, nullptr);
                break;
            case ZV_TYPE_SPECIAL:
                ok = getTextspecial(row, tokenizer, set, type, nullptr);
                break;
            case ZV_TYPE_INT:
                ok = getTextint(row, tokenizer, set, nullptr);
                break;
            case ZV_TYPE_ENUM:
                ok = getTextenum(row, tokenizer, set, nullptr);
                break;
            default:  // strings, string lists and integer lists: one text value
                ok = getTextstring(row, tokenizer, set, nullptr);
                break;
        }
        if (!ok) return ZYN_TRACE_RESULT(0);
    }
}

int CMZVTranslate::getTextnone(const char* keyword, int row, CMAttributeSet& set,
                               PCFMessage* message) {
    ZYN_TRACE_FN("CMZVTranslate::getTextnone");
    if (ZYN_TRACE_ON(VOK1_TABLE))
        ZYN_TRACE_TEXT(VOK1_TABLE, zynsprintf("Token=%s,Row=%d,Atset=%p,pMsg=%p", keyword, row,
                                              static_cast<void*>(&set), static_cast<void*>(message))
                                       .c_str());
    struct Flag {
        int selector;
        const char* on;
        int onValue;
        const char* off;
        int offValue;
    };
    static constexpr Flag kFlags[] = {{8, "HARDENBO", 1, "NOHARDENBO", 0},
                                      {23, "SHARE", 1, "NOSHARE", 0},
                                      {24, "TRIGGER", 1, "NOTRIGGER", 0},
                                      {1523, "CURRENT", 1011, "SAVED", 1012}};
    const int selector = ZVTSortedByToken[row].third;
    // The row gives the selector but the keyword decides the value: under selector 23 NOSHARE
    // stores 0, and under 1523 SAVED stores 1012. A row of this type without an entry in kFlags is
    // refused.
    for (const Flag& flag : kFlags) {
        if (flag.selector != selector) continue;
        if (std::strcmp(keyword, flag.on) == 0) {
            store(set, selector, flag.onValue);
            return ZYN_TRACE_RESULT(1);
        }
        if (std::strcmp(keyword, flag.off) == 0) {
            store(set, selector, flag.offValue);
            return ZYN_TRACE_RESULT(1);
        }
    }
    return ZYN_TRACE_RESULT(0);
}

int CMZVTranslate::getTextint(int row, ZYN_Tokenizer& tokenizer, CMAttributeSet& set,
                              PCFMessage* message) {
    ZYN_TRACE_FN("CMZVTranslate::getTextint");
    const int selector = ZVTSortedByToken[row].third;
    // An empty value is stored as empty text, which keeps it apart from a real 0.
    if (emptyValueRead(row, tokenizer, set, message, selector)) return ZYN_TRACE_RESULT(1);
    RWCSubString token = tokenizer(kValueDelimiters);
    if (token.isNull()) return ZYN_TRACE_RESULT(0);
    // The parentheses are delimiters, so "(12)" arrives here as 12.
    store(set, selector, readNumber(token.view()));
    return ZYN_TRACE_RESULT(1);
}

int CMZVTranslate::getTextstring(int row, ZYN_Tokenizer& tokenizer, CMAttributeSet& set,
                                 PCFMessage* message) {
    ZYN_TRACE_FN("CMZVTranslate::getTextstring");
    const int selector = ZVTSortedByToken[row].third;
    // A value written with blanks before its "(" (as "COMPHDR (NONE)") starts at the "(".
    const char* open = tokenizer.getPos();
    while (*open == ' ' || *open == '\t') ++open;
    if (*open == '(') tokenizer.setPos(open);
    if (emptyValueRead(row, tokenizer, set, message, selector)) return ZYN_TRACE_RESULT(1);
    RWCSubString token = tokenizer(")");
    if (token.isNull()) return ZYN_TRACE_RESULT(0);
    std::string value(token.view());
    // Only ")" delimits the token, so the opening parenthesis comes with it and is taken off here.
    if (!value.empty() && value[0] == '(') value.erase(0, 1);
    // Each "(" of the first piece is closed by the ")" at the read position and followed by
    // the next piece; a ")" that the text does not hold is not made up.
    const auto opens = std::count(value.begin(), value.end(), '(');
    // With "(A(B)C)" the first piece is "A(B" and holds one open parenthesis, so one round adds
    // ")" and "C" to give "A(B)C" and stops in front of the final parenthesis.
    for (long k = 0; k < opens; ++k) {
        std::string_view r = rest(tokenizer);
        if (r.empty() || r[0] != ')') break;
        // Starting the search at 1 passes over the parenthesis at the read position. Without a
        // further one the piece runs to the end of the text.
        std::string_view piece = r.substr(1, r.find(')', 1) - 1);
        value += ')';
        value += piece;
        advance(tokenizer, 1 + piece.size());
    }
    // Blanks are dropped from these two lists, so "RLE, ZLIBFAST" becomes "RLE,ZLIBFAST", the form
    // that the PCF reader builds for parameters 1575 and 1576.
    if (selector == 1575 || selector == 1576)
        value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
    store(set, selector, value);
    return ZYN_TRACE_RESULT(1);
}

int CMZVTranslate::getTextenum(int row, ZYN_Tokenizer& tokenizer, CMAttributeSet& set,
                               PCFMessage* message) {
    ZYN_TRACE_FN("CMZVTranslate::getTextenum");
    const int selector = ZVTSortedByToken[row].third;
    if (emptyValueRead(row, tokenizer, set, message, selector)) return ZYN_TRACE_RESULT(1);
    RWCSubString token = tokenizer(kValueDelimiters);
    if (token.isNull()) return ZYN_TRACE_RESULT(0);
    const int enumRow = valueRow(token.view());
    // An unknown value keyword refuses the item, unlike an unknown attribute keyword, which is
    // skipped.
    if (enumRow < 0) return ZYN_TRACE_RESULT(0);
    const ZVToken& valueToken = ZVESortedByToken[enumRow];
    // A common row carries its value itself; other rows are asked with the attribute's selector,
    // as ENABLED means 0 for GET and 1 for QIGQ. When the row lists no value for the selector, the
    // -1 is stored and the item still counts as read.
    const int value = valueToken.second == ZV_KIND_COMMON ? valueToken.third
                                                          : perSelectorValue(enumRow, selector);
    ZYN_TRACE_IF(VOK1_DUMP, "**-->> token value=%s", valueToken.keyword);
    store(set, selector, value);
    return ZYN_TRACE_RESULT(1);
}

int CMZVTranslate::getTextspecial(int row, ZYN_Tokenizer& tokenizer, CMAttributeSet& set,
                                  const CMResourceType& type, PCFMessage* message) {
    ZYN_TRACE_FN("CMZVTranslate::getTextspecial");
    const int resourceType = type.getResourceType();
    if (ZYN_TRACE_ON(VOK1_TABLE))
        ZYN_TRACE_TEXT(VOK1_TABLE,
                       zynsprintf("Row=%d,RWTok=%p,Atset=%p,ResType=%d,Pmsg=%p", row,
                                  static_cast<void*>(&tokenizer), static_cast<void*>(&set),
                                  resourceType, static_cast<void*>(message))
                           .c_str());
    const ZVToken& token = ZVTSortedByToken[row];
    const int selector = token.third;
    // selector chooses how the value is read, key the number it is stored under; the two can
    // differ by resource type, so the cases below test selector but store under key.
    const int key = specialKey(selector, resourceType);
    if (key < 0) {
        if (!hasSpecialRule(selector))
            ZYN_TRACE_PRINTF("Unknown Attribute %d (%s)", selector, token.keyword);
        return ZYN_TRACE_RESULT(0);
    }
    if (selector == 2014) {  // DESCR: a field of 64 characters between its parentheses
        std::string_view r = rest(tokenizer);
        std::string_view after = r.substr(std::min<std::size_t>(1, r.size()));
        std::string_view field;
        std::size_t width = kDescrWidth;
        if (after.size() > kDescrWidth && after[kDescrWidth] == ')') {
            // A closing parenthesis exactly behind 64 characters marks the padded form, so
            // parentheses inside the description are kept.
            field = after.substr(0, kDescrWidth);
        } else if (after.size() == kDescrWidth) {
            field = after;
        } else {
            // Not padded to its width: the description ends at its first ")", so that the
            // items behind it are not taken into it.
            std::size_t close = after.find(')');
            field = after.substr(0, close);
            width = field.size();
        }
        if (ZYN_TRACE_ON(kTraceDumps))
            SnapHex(field.data(), static_cast<int>(field.size()), "Initial Descr Field");
        field = stripTrailing(field);
        if (ZYN_TRACE_ON(kTraceDumps))
            SnapHex(field.data(), static_cast<int>(field.size()), "Final Descr Field");
        store(set, key, field);
        // Steps over the opening parenthesis, the field as it stood before its blanks were
        // stripped, and the closing parenthesis: 66 characters for a full field, 6 for "(Test)".
        advance(tokenizer, std::min<std::size_t>(1, r.size()) + width + 1);
        return ZYN_TRACE_RESULT(1);
    }
    // Empty parentheses are read as the empty text (nothing behind them is taken).
    const bool empty = emptyValue(tokenizer);
    if (selector == 13) {  // MAXMSGL: a number, or a symbolic value
        if (empty) {
            store(set, key, std::string_view());
            return ZYN_TRACE_RESULT(1);
        }
        RWCSubString value = tokenizer(kValueDelimiters);
        if (value.isNull()) return ZYN_TRACE_RESULT(0);
        // A symbolic value such as &MAX is kept as text, since readNumber would turn it into 0.
        if (value.view().front() == '&')
            store(set, key, value.view());
        else
            store(set, key, readNumber(value.view()));
        return ZYN_TRACE_RESULT(1);
    }
    std::string_view read;
    if (!empty) {
        RWCSubString valueToken = tokenizer(kParenDelimiters);
        if (valueToken.isNull()) return ZYN_TRACE_RESULT(0);
        read = valueToken.view();
    }
    // Both forms are needed: numbers are read from the stripped one, while AUTOSTART and CONTROL
    // compare the text with its blanks and CONNAME looks for blanks in it.
    const std::string_view stripped = stripTrailing(read);
    int value = 0;
    bool ok = true;
    switch (selector) {
        case 1: {  // APPLTYPE: a value keyword of any kind, or a number from 65536
            // Goes through ZVEnums in its own order, so the first row of a repeated keyword wins,
            // and its number is used even if the row is of the per-attribute kind.
            for (int i = 0; i < iSizeOfEnumsArray; ++i) {
                if (stripped == ZVEnums[i].keyword) {
                    store(set, key, ZVEnums[i].third);
                    return ZYN_TRACE_RESULT(1);
                }
            }
            value = readNumber(stripped);
            // Text without digits reads as 0, so it falls below the range and is refused.
            ok = value >= 65536 && value <= 999999999;
            break;
        }
        case 3839:  // AUTOSTART, compared as read
            // specialKey lets through type 0 and channels only. YES and NO give 1 and 2 for type
            // 0, ENABLED and DISABLED 1 and 0 for a channel; trailing blanks make the comparison
            // fail.
            if (resourceType == 0 && read == "YES")
                value = 1;
            else if (resourceType == 0 && read == "NO")
                value = 2;
            else if (resourceType != 0 && read == "ENABLED")
                value = 1;
            else if (resourceType != 0 && read == "DISABLED")
                value = 0;
            else
                ok = false;
            break;
        case 1578:
        case 1577: {  // CLWLPRTY, CLWLRANK: 0 to 9, anything else 0
            int n = readNumber(stripped);
            // Out-of-range numbers do not refuse the item: 12 is stored as 0.
            value = n >= 0 && n <= 9 ? n : 0;
            break;
        }
        case 3506: {  // CONNAME: a name, and its port when one follows in parentheses
            std::string name(stripped);
            // Looked at before the next token is taken. "(host(1414))" first yields "host" with
            // the read position at the inner parenthesis, then "1414", and is stored as
            // "host(1414)"; for "(host)" a closing parenthesis follows and no port is read.
            const bool portFollows = rest(tokenizer).substr(0, 1) == "(";
            if (!name.empty() && read.find(' ') == std::string_view::npos && portFollows) {
                RWCSubString port = tokenizer(kParenDelimiters);
                if (!port.isNull()) name += "(" + std::string(port.view()) + ")";
            }
            store(set, key, name);
            return ZYN_TRACE_RESULT(1);
        }
        case 1601:  // CONTROL, compared as read
            if (read == "MANUAL")
                value = 2;
            else if (read == "STARTONLY")
                value = 1;
            else if (read == "QMGR")
                value = 0;
            else
                ok = false;
            break;
        case 39:
            // The range starts at 1, so 0 is accepted just as the word OFF.
            ok = keywordOrNumber(stripped, "OFF", 0, 1, 99999999, value);
            break;
        case 1566:
            // AUTO becomes -1, which lies outside the range, so a written number cannot be
            // mistaken for it; NOLIMIT below works the same way.
            ok = keywordOrNumber(stripped, "AUTO", -1, 0, 99999, value);
            break;
        case 68:
            ok = keywordOrNumber(stripped, "NOLIMIT", -1, 0, 999999999, value);
            break;
        case 192:
            ok = keywordOrNumber(stripped, "NOLIMIT", -1, 0, 104857600, value);
            break;
        case 3583:  // STGCLASS
            // Empty or blank text is refused here, although CFSTRUCT, TARGET and XMITQ below store
            // it.
            if (stripped.empty()) return ZYN_TRACE_RESULT(0);
            store(set, key, stripped);
            return ZYN_TRACE_RESULT(1);
        default:  // CFSTRUCT, TARGET, XMITQ: the text
            // Stores the text as read, so trailing blanks stay in the value.
            store(set, key, read);
            return ZYN_TRACE_RESULT(1);
    }
    if (!ok) return ZYN_TRACE_RESULT(0);
    store(set, key, value);
    return ZYN_TRACE_RESULT(1);
}
