// PCF reply to attribute set: one attribute per parameter structure of the reply.
#include <string>
#include <string_view>

#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"
#include "PCFMessage.h"
#include "PCFMessageIterator.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("TPXCZVTR");

namespace {

constexpr long kCompressionHeader = 1575;
constexpr long kCompressionMessage = 1576;

std::string_view withoutTrailingBlanks(const unsigned char* bytes, long length) {
    std::string_view s(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    // The value ends at a NUL as a copied C string would.
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

const char* compressionKeyword(std::int32_t value) {
    switch (value) {
        case 0:
            return "NONE";
        case 1:
            return "RLE";
        case 2:
            return "ZLIBFAST";
        case 4:
            return "ZLIBHIGH";
        case 8:
            return "SYSTEM";
        case 268435455:
            return "ANY";
        default:
            return "";
    }
}

// An integer list: compression keywords up to a -1 for COMPHDR and COMPMSG, decimal items
// for every other list.
std::string intListText(long parameter, const std::int32_t* values, long count) {
    const bool compression = parameter == kCompressionHeader || parameter == kCompressionMessage;
    std::string text;
    for (long i = 0; i < count; ++i) {
        if (compression && values[i] == -1) break;
        if (i > 0) text += ',';
        text += compression ? compressionKeyword(values[i]) : std::to_string(values[i]);
    }
    return text;
}

}  // namespace

int CMZVTranslate::PCFToCMAttributeSet(CMResourceType type, CMAttributeSet& set,
                                       PCFMessage* message) {
    ZYN_TRACE_FN("CMZVTranslate::PCFToCMAttributeSet");
    if (ZYN_TRACE_ON(VOK1_TABLE))
        ZYN_TRACE_TEXT(VOK1_TABLE, zynsprintf("RType=%d,AtSet=%p,Pmsg=%p,", static_cast<int>(type),
                                              static_cast<void*>(&set), static_cast<void*>(message))
                                       .c_str());
    if (message == nullptr || !message->LengthOK()) {
        ZYN_TRACE_IF(VOK1_ERROR, "PCF reply without its header");
        return ZYN_TRACE_RESULT(0);
    }
    // The iterator checks every length a structure claims against the data; a structure that
    // fails (or one of a type it cannot step over) has Length() 0 and ends the walk.
    PCFMessageIterator it(message);
    if (it.IsNull()) {
        // The first structure is read before the walk steps: a reply without parameters gives
        // the one attribute (0, 1) with the value 0, and so still stands as a record.
        auto* attribute = new CMAttribute(translateToAttribute(0));
        attribute->setValue("0");
        set.insert(attribute);
    }
    int complete = 1;
    long structures = 0;
    while (!it.IsNull()) {
        if (it.Length() == 0) {
            ZYN_TRACE_IF(VOK1_ERROR, "Unreadable PCF structure type %ld", it.Type());
            complete = 0;
            break;
        }
        ++structures;
        const long parameter = it.Parameter();
        const CMAttributeKey key = translateToAttribute(parameter);
        if (parameter < 0 || key.getAttrApplType() != 1) {
            // No attribute key can hold it: skipped, the rest of the reply still counts.
            ZYN_TRACE_IF(VOK1_ERROR, "PCF parameter %ld left out", parameter);
        } else if (it.Type() == 6 && it.Count() > 0 && it.StringLength() == 0) {
            // Strings that take no bytes: the count is bounded by nothing in the message.
            ZYN_TRACE_IF(VOK1_ERROR, "PCF string list %ld of empty slots left out", parameter);
            complete = 0;
        } else {
            std::string value;
            switch (it.Type()) {
                case 3:
                    value = std::to_string(it.Value());
                    break;
                case 4:
                    value = withoutTrailingBlanks(it.Strings(), it.StringLength());
                    break;
                case 5:
                    value = intListText(parameter, it.IntValues(), it.Count());
                    break;
                case 6: {
                    const long n = it.StringLength();
                    const unsigned char* strings = it.Strings();
                    for (long i = 0; i < it.Count(); ++i) {
                        if (i > 0) value += ',';
                        value += withoutTrailingBlanks(strings + i * n, n);
                    }
                    break;
                }
                default:
                    value.push_back('0');  // a type the iterator cannot tell
                    break;
            }
            auto* attribute = new CMAttribute(key);
            attribute->setValue(value.c_str());
            set.insert(attribute);
        }
        if (++it == 0) break;
    }
    // A header that counts other structures than the data holds: the reply was cut or joined.
    if (complete == 1 && structures != message->NumberParameters()) {
        ZYN_TRACE_IF(VOK1_ERROR, "PCF reply counts %ld parameters and holds %ld",
                     message->NumberParameters(), structures);
        complete = 0;
    }
    return ZYN_TRACE_RESULT(complete);
}
