// CMZVTranslate: the translator between attribute sets and the queue manager's command
// language (command text and PCF) and back.
//
// The first translator of the process builds, once and thread-safely, the sorted copies of
// the token and value tables and their first-character indexes; they are shared, read-only,
// by every translator and live until the process ends. A translator object owns its working
// strings: the texts it returns stay valid until its next conversion or its destruction. One
// conversion at a time per object: a translator shared by several threads is used under its
// owner's lock for the whole conversion and the use of its text.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include "CMAttributeKey.h"
#include "CMAttributeSet.h"
#include "CMMemoryManager.h"
#include "CMObjectType.h"
#include "CMResourceType.h"
#include "RWCString.h"
#include "ZVTables.h"
#include "ZVToken.h"

class CMAttribute;
class PCFMessage;
class ZVParameterSink;
class ZYN_Tokenizer;

class CMZVTranslate : public CMMemoryManager {
  public:
    // Why the last conversion was refused (nothing is to be sent then).
    enum _TranslateRefusal {
        TranslateOK = 0,
        TranslateNoCommand = 1,  // no verb or command for the type and update type
        TranslateNoName = 2,     // the type has no object name (a generic queue)
        TranslateBadName = 3,    // the name checker refuses the object name
        TranslateBadValue = 4,   // an integer, integer-list or storage-class value is malformed
        TranslateFull = 5,       // the message cannot take another parameter
    };

    CMZVTranslate();
    CMZVTranslate(const CMZVTranslate&) = delete;
    CMZVTranslate& operator=(const CMZVTranslate&) = delete;
    ~CMZVTranslate() override;

    // ---- replies to attribute sets (keys of application type 1) ---------------------------
    // Reads the items of one reply text (a record from offset 11, its length given) for the
    // resource type into the set: 1 when read to its end, 0 when an item could not be read;
    // the attributes read before stay in the set. Null reads as the empty text.
    int TextToCMAttributeSet(CMResourceType type, CMAttributeSet& set, std::string_view text);
    int TextToCMAttributeSet(CMResourceType type, CMAttributeSet& set, const char* text);
    // Adds one attribute per parameter structure of a PCF reply; a reply without parameters
    // gives the one attribute (0, 1) = "0". Parameters no attribute key can hold are skipped.
    // 1 when the reply was read whole; 0 when it is damaged: no header, a structure whose
    // lengths do not fit, a string list of empty slots, or a header that counts other
    // structures than the data holds (what was read stays in the set). The resource type is
    // only traced.
    int PCFToCMAttributeSet(CMResourceType type, CMAttributeSet& set, PCFMessage* message);
    // The reply key (application type 1) of a PCF parameter identifier; 2010, 2009 and 2020
    // become the namelist selectors 4095, 4094 and 4093.
    static CMAttributeKey translateToAttribute(long parameter);
    // The selector of a keyword, or 0; with a type pointer also the resource type it names
    // for the object type (-1 when none).
    int getAttributeForName(const char* keyword, int* resourceType, int objectType);
    // An imported attribute whose value is keyword text (TRUE/FALSE, value keywords) read into
    // its typed form; keyword, when given, receives the keyword used.
    CMAttribute translateImportedAttribute(const CMAttribute& attribute,
                                           const CMObjectType& objectType,
                                           const CMResourceType& resourceType, RWCString* keyword);
    // A listing of a queue manager's attributes, one a line (valid until the next conversion).
    const char* CMQmgrSetToText(const char* name, CMAttributeSet& set);

    // The process copies, built by the first constructor (null before it): the token rows
    // sorted by keyword with their index, the token rows sorted by selector, and the value
    // rows sorted by keyword with their index. Search them with FindRowByToken (keyword
    // copies, with their index) and FindRowByAttrValue (the selector copy).
    static const ZVToken* ZVTSortedByToken;
    static const _ZV_TOKEN_INDEX* tokenIndex;
    static const ZVToken* ZVTSortedByAttrValue;
    static const ZVToken* ZVESortedByToken;
    static const _ZV_TOKEN_INDEX* eTokenIndex;

    // ---- look-ups over the process copies (a translator must exist) ----------------------
    // The token row of a keyword, or null.
    static const ZVToken* findToken(const char* keyword);
    // The value row of a keyword, or null (the kind-0 row of a keyword that stands twice).
    static const ZVToken* findEnum(const char* keyword);
    // The token row of an attribute's selector, or null.
    static const ZVToken* findTokenBySelector(const CMAttribute& attribute);

    // ---- attribute sets to command text -----------------------------------------------------
    // One command line for a change (update type 1 define, 2 alter, 3 delete) of the named
    // resource, the set's attributes keyed by plain selectors in the type's list order. Null
    // when refused (see getRefusal); the text lives until the next conversion.
    const char* CMAttributeSetToText(CMResourceType type, const char* name, int updateType,
                                     const CMAttributeSet& set);
    // The command text of one attribute; with plain not 0 the plain form (strings unquoted,
    // pairs as keyword TRUE/FALSE). Null when refused.
    const char* CMAttributeToTextPCF(const CMAttribute& attribute, int plain);
    // Splits the plain form of one attribute into keyword and value text (both empty when it
    // has none). Both stay valid until the next conversion.
    void CMAttributeToText(const CMAttribute& attribute, const char*& keyword, const char*& value);
    _TranslateRefusal getRefusal() const { return m_refusal; }

    // ---- attribute sets to PCF ---------------------------------------------------------------
    // Fills the caller's message with the command of a change: the object parameter, the
    // queue or channel type, the purge, client-table or transport parameter, then the
    // attributes in the type's list order. 1, or 0 when refused (see getRefusal): the message
    // must not be sent then.
    int CMAttributeSetToPCF(CMResourceType type, const char* name, int updateType,
                            const CMAttributeSet& set, PCFMessage* message);
    // With a message, adds the attribute's parameter and returns the empty text; without
    // one, as the two-argument form. Null when refused.
    const char* CMAttributeToTextPCF(const CMAttribute& attribute, int plain, PCFMessage* message);

    // The PCF parameter identifier of a selector (the three namelist selectors are mapped).
    static std::int32_t translateToPCFKey(const CMAttributeKey& key);
    // A comma-separated list made ready for splitting: a blank before a leading comma and
    // between adjacent commas (and, then, after a trailing one); the empty text is " ".
    static std::string replaceNullsWithBlanks(std::string_view text);
    // Upper-cases the letters a-z in place; returns the text.
    static char* TranslateToUpper(char* text);
    // 1 when a character other than blank or tab stands at a position from start up to (not
    // including) end, end cut to the text's length; 0 otherwise and when either position is
    // the no-position value.
    static int AnyNonBlanks(const std::string& text, std::size_t start, std::size_t end);
    // Appends the text with every comma written as "','".
    static void ScanAddQuotesforCommas(std::string& out, std::string_view text);

  private:
    // The writers: each appends to out (the attribute text) or, with a sink, adds one
    // parameter; false when the value is refused (m_refusal says why).
    bool writeAttribute(std::string* out, const CMAttribute& attribute, int plain,
                        ZVParameterSink* sink);
    // Value i of the attribute, in place: valid while the attribute's values stay unchanged.
    std::string_view valueAt(const CMAttribute& attribute, int i);
    bool getAttrnone(std::string* out, const CMAttribute& attribute, int plain,
                     ZVParameterSink* sink);
    bool getAttrspecial(std::string* out, const CMAttribute& attribute, ZVParameterSink* sink);
    bool getAttrint(const char* keyword, std::string* out, const CMAttribute& attribute,
                    ZVParameterSink* sink);
    bool getAttrstring(const char* keyword, std::string* out, const CMAttribute& attribute,
                       ZVParameterSink* sink, int quotes, int list);
    bool getAttrenum(const char* keyword, std::string* out, const CMAttribute& attribute,
                     ZVParameterSink* sink);
    bool getAttrintList(const char* keyword, std::string* out, const CMAttribute& attribute,
                        ZVParameterSink* sink);
    bool getStorageClass(std::string* out, const CMAttribute& attribute, ZVParameterSink* sink);
    // The keyword value's last step: a PCF integer of the first value, or the text.
    bool setRWCStringPCF(const char* text, std::string* out, const CMAttribute& attribute,
                         ZVParameterSink* sink);
    bool refuse(_TranslateRefusal why);

    _TranslateRefusal m_refusal = TranslateOK;
    std::string m_attributeText;  // one attribute's conversion
    std::string m_commandText;    // a whole set's conversion
    std::string m_keywordText;    // the single-attribute splitter's two results
    std::string m_valueText;
    const std::string m_emptyString;  // assigned to a working string to reset it

    // The readers of reply text, one for each value type; 0 when the item cannot be read
    // (nothing is inserted then). The message is only traced.
    int getTextnone(const char* keyword, int row, CMAttributeSet& set, PCFMessage* message);
    int getTextspecial(int row, ZYN_Tokenizer& tokenizer, CMAttributeSet& set,
                       const CMResourceType& type, PCFMessage* message);
    int getTextint(int row, ZYN_Tokenizer& tokenizer, CMAttributeSet& set, PCFMessage* message);
    int getTextstring(int row, ZYN_Tokenizer& tokenizer, CMAttributeSet& set, PCFMessage* message);
    int getTextenum(int row, ZYN_Tokenizer& tokenizer, CMAttributeSet& set, PCFMessage* message);
};

// The subsystem's trace formatter: " Parm:", the formatted arguments (or "None" for an empty
// format) and a newline. Long texts are kept whole.
std::string zynsprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
