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
#include <string>

#include "CMMemoryManager.h"
#include "RWCString.h"
#include "ZVTables.h"
#include "ZVToken.h"

class CMZVTranslate : public CMMemoryManager {
  public:
    CMZVTranslate();
    CMZVTranslate(const CMZVTranslate&) = delete;
    CMZVTranslate& operator=(const CMZVTranslate&) = delete;
    ~CMZVTranslate() override;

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

  private:
    RWCString m_attributeText;  // one attribute's conversion
    RWCString m_commandText;    // a whole set's conversion
    RWCString m_keywordText;    // the single-attribute splitter's two results
    RWCString m_valueText;
    const RWCString m_emptyString;  // assigned to a working string to reset it
};

// The subsystem's trace formatter: " Parm:", the formatted arguments (or "None" for an empty
// format) and a newline. Long texts are kept whole.
std::string zynsprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
