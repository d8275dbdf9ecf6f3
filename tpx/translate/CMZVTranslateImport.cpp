// Key mapping of PCF replies and the conversions of imported keyword text.
#include <cstring>
#include <string>

#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMAttributeSetIterator.h"
#include "CMZVTranslate.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVTR");

namespace {

constexpr int kReplyKeyType = 1;

// Searches ZVTokens in its own order with an exact, case-sensitive comparison, so it works without
// the sorted process copies and gives the first row of a repeated keyword.
const ZVToken* tokenByKeyword(const char* keyword) {
    for (int i = 0; i < iSizeOfTokensArray; ++i)
        if (std::strcmp(ZVTokens[i].keyword, keyword) == 0) return &ZVTokens[i];
    return nullptr;
}

// The first row in table order wins when keywords share a selector; translateImportedAttribute
// then uses that row's keyword and value type.
const ZVToken* tokenBySelector(int selector) {
    for (int i = 0; i < iSizeOfTokensArray; ++i)
        if (ZVTokens[i].third == selector) return &ZVTokens[i];
    return nullptr;
}

// A keyword that names an object, and the resource type it stands for in an object of each
// kind (-1 for none): a resource (object types 4 and 12), a group (7 and 15) or a managed
// system (2 and 10).
struct NamingKeyword {
    int selector;
    int inResource;
    int inGroup;
    int inSystem;
};
constexpr NamingKeyword kNamingKeywords[] = {
    {2015, -1, -1, 0},  {2016, 1, 18, -1},  {20, 1, 18, -1},    {2029, -1, 17, -1},
    {2012, 3, -1, -1},  {1511, 2, -1, -1},  {3501, 2, -1, -1},  {2039, 21, -1, -1},
    {2045, 20, -1, -1}, {3554, 22, -1, -1}, {2077, 23, -1, -1}, {3583, 14, -1, -1},
    {4079, 14, -1, -1}, {4095, 4, -1, -1}};

const NamingKeyword* namingKeyword(int selector) {
    for (const NamingKeyword& k : kNamingKeywords)
        if (k.selector == selector) return &k;
    return nullptr;
}

// The resource type the keyword names in the object type, when the type asked for is open
// (0; for QUEUE and TYPE also 3); -1 otherwise.
int resourceTypeOf(const NamingKeyword& k, int objectType, int t) {
    const bool queueName = k.selector == 2016 || k.selector == 20;
    // Selectors 2016 and 20 also answer for type 3: in object type 4 they give 1, while 2012 asked
    // with type 3 gives -1.
    if (t != 0 && !(queueName && t == 3)) return -1;
    if (objectType == 4 || objectType == 12) return k.inResource;
    if (objectType == 7 || objectType == 15) return k.inGroup;
    if (objectType == 2 || objectType == 10) return k.inSystem;
    return -1;
}

}  // namespace

CMAttributeKey CMZVTranslate::translateToAttribute(long parameter) {
    ZYN_TRACE_FN("CMZVTranslate::translateToAttribute");
    ZYN_TRACE_IF(VOK1_DETAIL, "Key=%ld", parameter);
    for (int i = 0; i < AttributeTranslationSize; ++i)
        if (AttributeTranslation[i].pcfIdentifier == parameter)
            return CMAttributeKey(static_cast<short>(AttributeTranslation[i].agentSelector),
                                  static_cast<short>(kReplyKeyType));
    // An identifier without a row in the table keeps its own number as selector.
    return CMAttributeKey(static_cast<short>(parameter), static_cast<short>(kReplyKeyType));
}

int CMZVTranslate::getAttributeForName(const char* keyword, int* resourceType, int objectType) {
    ZYN_TRACE_FN("CMZVTranslate::getAttributeForName");
    int t = 0;
    if (resourceType != nullptr) {
        // The argument is read before it is overwritten: on entry it holds the type asked for, on
        // return the type the keyword names.
        t = *resourceType;
        *resourceType = -1;
        // Types from 4096 up are brought back to their base type, so 4097 is treated as 1.
        if (t > 4095) t -= 4096;
        // This 0 stays for an unknown keyword and for a naming keyword, since resourceTypeOf gives
        // -1 for object type 64; a known keyword that names nothing sets -1 again.
        if (objectType == 64) *resourceType = 0;
    }
    const ZVToken* row = keyword != nullptr ? tokenByKeyword(keyword) : nullptr;
    if (row == nullptr) return ZYN_TRACE_RESULT(0);
    if (resourceType != nullptr) {
        const NamingKeyword* naming = namingKeyword(row->third);
        if (naming == nullptr) {
            *resourceType = -1;
        } else {
            int named = resourceTypeOf(*naming, objectType, t);
            if (named >= 0) *resourceType = named;
        }
    }
    return ZYN_TRACE_RESULT(row->third);
}

CMAttribute CMZVTranslate::translateImportedAttribute(const CMAttribute& attribute,
                                                      const CMObjectType& /*objectType*/,
                                                      const CMResourceType& resourceType,
                                                      RWCString* keyword) {
    ZYN_TRACE_FN("CMZVTranslate::translateImportedAttribute");
    if (attribute.getAttrApplType() != kReplyKeyType) return attribute;
    RWCString first;
    attribute.getValue(first, 0);
    std::string command;
    const int key = attribute.getApplAttrKey();
    // These three selectors are flags whose reply form is a bare keyword without parentheses:
    // FALSE for key 23 becomes NOSHARE, which getTextnone reads as 0.
    if (key == 8 || key == 23 || key == 24) {
        const char* positive = key == 8 ? "HARDENBO" : key == 23 ? "SHARE" : "TRIGGER";
        if (first.compareTo("TRUE", RWCString::ignoreCase) == 0) {
            command = positive;
        } else if (first.compareTo("FALSE", RWCString::ignoreCase) == 0) {
            command = std::string("NO") + positive;
        } else {
            if (keyword != nullptr) *keyword = positive;
            return CMAttribute();
        }
    } else {
        const ZVToken* row = tokenBySelector(key);
        // Values of the other types are not keyword text and go back unchanged, as does a selector
        // the table does not hold.
        if (row == nullptr || (row->second != ZV_TYPE_ENUM && row->second != ZV_TYPE_SPECIAL))
            return attribute;
        if (keyword != nullptr) *keyword = row->keyword;
        std::string value(first.data());
        // Works on a copy, so the caller's attribute keeps its case; the reader compares value
        // keywords exactly and needs capitals.
        TranslateToUpper(value.data());
        command = std::string(row->keyword) + "(" + value + ")";
    }
    // The rebuilt item goes through the reply reader, so imported values follow the same rules as
    // replies. The set is local, hence the result is returned as a copy.
    CMAttributeSet set;
    if (!TextToCMAttributeSet(resourceType, set, command)) return CMAttribute();
    // A value that reads as more than one item is not this attribute's value.
    if (set.entries() > 1) return CMAttribute();
    const CMAttribute* read = set.getFirst();
    return read != nullptr ? *read : attribute;
}

const char* CMZVTranslate::CMQmgrSetToText(const char* name, CMAttributeSet& set) {
    ZYN_TRACE_FN("CMZVTranslate::CMQmgrSetToText");
    m_attributeText.clear();
    m_commandText.clear();
    std::string_view qmgr = name != nullptr ? name : "";
    while (!qmgr.empty() && qmgr.back() == ' ') qmgr.remove_suffix(1);
    m_commandText.append("*QMGR NAME:").append(qmgr);
    CMAttributeSetIterator it(set, _LockRequestType(0));
    while (CMAttribute* attribute = it.getNext()) {
        // A refused attribute gives null here but still leaves its line, with the prefix alone.
        const char* text = CMAttributeToTextPCF(*attribute, 0);
        m_commandText.append("\n*          ");
        if (text != nullptr) m_commandText.append(text);
    }
    m_commandText.append("\n\n");
    return m_commandText.c_str();
}
