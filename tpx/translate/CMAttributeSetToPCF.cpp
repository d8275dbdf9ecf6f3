// CMZVTranslate: attribute sets to PCF command messages, through the attribute writers.
#include <algorithm>
#include <string>
#include <vector>

#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"
#include "PCFMessage.h"
#include "ZVCommandParts.h"
#include "ZVParameterSink.h"
#include "ZVQuote.h"
#include "ZVValueCheck.h"
#include "ZynTrace.h"

// Fills the caller's PCF message with the command that defines, alters or deletes one object, or
// with the parameters of a single attribute. A row looked up by resource type supplies the command
// numbers and the parameter that carries the object's name. The name goes in first, then the
// extras some types need, then the attributes in list order. The attribute writers are those that
// also produce command text; given a PCFMessageSink they add parameters instead of appending
// words. A refusal leaves its reason in m_refusal.
ZYN_TRACE_UNIT("TPXCZVTR");

namespace {

constexpr int kDefine = 1;
constexpr int kAlter = 2;
constexpr int kDelete = 3;

// The writers' parameters appended to a PCF message.
class PCFMessageSink : public ZVParameterSink {
  public:
    // Keeps a reference only, so the message must outlive the sink. An add counts as done just
    // when the message answers 1; the writers turn false into TranslateFull.
    explicit PCFMessageSink(PCFMessage& message) : m_message(message) {}

    bool addInteger(std::int32_t id, std::int32_t value) override {
        return m_message.NewParameter(static_cast<long>(id), static_cast<long>(value)) == 1;
    }
    bool addString(std::int32_t id, std::string_view text) override {
        // A string_view need not end in a null, so a terminated copy is passed; a value with a
        // null inside would end there.
        const std::string copy(text);
        return m_message.NewParameter(static_cast<long>(id), copy.c_str()) == 1;
    }
    bool addIntegerList(std::int32_t id, const std::vector<std::int32_t>& values) override {
        const std::vector<long> wide(values.begin(), values.end());
        return m_message.NewParameterList(static_cast<long>(id), static_cast<long>(wide.size()),
                                          wide.data()) == 1;
    }
    bool addStringList(std::int32_t id, const std::vector<std::string>& items,
                       std::size_t width) override {
        // The list travels as one block of equal-width items without separators. Items A and BCD
        // at width 3 give "A  BCD", six bytes with a count of 2. A longer item is cut to width,
        // and the min then keeps the unsigned padding length from wrapping.
        std::string block;
        block.reserve(items.size() * width);
        for (const std::string& item : items) {
            block += item.substr(0, width);
            block.append(width - std::min(width, item.size()), ' ');
        }
        return m_message.NewParameterList(
                   static_cast<long>(id), static_cast<long>(items.size()), static_cast<long>(width),
                   reinterpret_cast<const unsigned char*>(block.data()), 0) == 1;
    }

  private:
    PCFMessage& m_message;
};

// The object parameter, the queue-type value and the three commands of a resource type.
struct PCFCommandRow {
    int objectParameter;  // 0: none
    int queueType;        // parameter 20's value; 0: none
    int commands[3];      // define, alter, delete; 0: none
};

// On false the row stays as the caller set it. Channel types share one row; the queue types share
// parameter 2016 and the commands 11, 8 and 12 and differ only in queueType.
bool commandRowFor(int type, PCFCommandRow& row) {
    if (ZVIsChannelType(type)) {
        row = {3501, 0, {23, 21, 24}};
        return true;
    }
    switch (type) {
        case 0:
            row = {0, 0, {0, 1, 0}};
            return true;
        case 1:
            row = {2016, 0, {11, 8, 12}};
            return true;
        case 5:
            row = {2016, 1, {11, 8, 12}};
            return true;
        case 6:
            row = {2016, 6, {11, 8, 12}};
            return true;
        case 7:
            row = {2016, 3, {11, 8, 12}};
            return true;
        case 8:
            row = {2016, 2, {11, 8, 12}};
            return true;
        case 3:
            row = {2012, 0, {5, 3, 6}};
            return true;
        case 4:
            row = {2010, 0, {34, 32, 35}};
            return true;
        case 20:
            row = {2045, 0, {81, 79, 82}};
            return true;
        case 22:
            row = {3554, 0, {95, 93, 96}};
            return true;
        case 23:
            row = {2077, 0, {151, 149, 152}};
            return true;
        default:  // storage classes and CF structures have no PCF command here
            return false;
    }
}

int channelTypeValue(int type) {
    switch (type) {
        case 9:
            return 1;
        case 10:
            return 2;
        case 11:
            return 3;
        case 12:
            return 4;
        case 13:
            return 7;
        case 15:
            return 9;
        case 16:
            return 8;
        default:  // 19 client-connection, and the generic channel
            return 6;
    }
}

}  // namespace

const char* CMZVTranslate::CMAttributeToTextPCF(const CMAttribute& attribute, int plain,
                                                PCFMessage* message) {
    if (message == nullptr) return CMAttributeToTextPCF(attribute, plain);
    ZYN_TRACE_FN("CMZVTranslate::CMAttributeToTextPCF");
    m_refusal = TranslateOK;
    m_attributeText = m_emptyString;
    PCFMessageSink sink(*message);
    // Given a sink the writers append no text, so success shows as a non-null pointer, not in what
    // it points to; nullptr means refused, with the reason in m_refusal.
    if (!writeAttribute(&m_attributeText, attribute, plain, &sink)) return nullptr;
    return m_attributeText.c_str();
}

// Returns 1 when the whole command is in the message, otherwise 0. Parameters added before a
// failure are not taken out again, so after a 0 the message holds only part of a command.
int CMZVTranslate::CMAttributeSetToPCF(CMResourceType type, const char* name, int updateType,
                                       const CMAttributeSet& set, PCFMessage* message) {
    ZYN_TRACE_FN("CMZVTranslate::CMAttributeSetToPCF");
    ZYN_TRACE_IF(VOK1_DETAIL, "%s",
                 zynsprintf("RType=%d,Name=%s,UpType=%d,AtSet=%p,Pmsg=%p", type.getType(),
                            name != nullptr ? name : "", updateType, static_cast<const void*>(&set),
                            static_cast<void*>(message))
                     .c_str());
    m_commandText = m_emptyString;
    m_refusal = TranslateOK;
    const int typeNumber = type.getResourceType();
    PCFCommandRow row{};
    // The range check on updateType has to come before it is used as an index: 1 to 3 becomes 0 to
    // 2. Altering a type 5 queue reads commands[1], which is 8; a 0 entry, such as defining a
    // queue manager, is refused.
    if (message == nullptr || !commandRowFor(typeNumber, row) || updateType < kDefine ||
        updateType > kDelete || row.commands[updateType - 1] == 0) {
        if (typeNumber == 0) ZYN_TRACE_IF(VOK1_DETAIL, "Unknown UpdateType: %d", updateType);
        ZYN_TRACE_IF(VOK1_ERROR, "ZVTR Error - no command for type %d update type %d", typeNumber,
                     updateType);
        refuse(TranslateNoCommand);
        return ZYN_TRACE_RESULT(0);
    }
    PCFMessageSink sink(*message);
    const auto failed = [this](_TranslateRefusal why) {
        refuse(why);
        return 0;
    };

    if (row.objectParameter != 0) {
        const char* given = name != nullptr ? name : "";
        if (!ZVIsObjectNameOf(typeNumber, ZVTrimTrailingBlanks(given))) {
            ZYN_TRACE_IF(VOK1_ERROR, "ZVTR Error - object name refused");
            return ZYN_TRACE_RESULT(failed(TranslateBadName));
        }
        if (!sink.addString(row.objectParameter, given))
            return ZYN_TRACE_RESULT(failed(TranslateFull));
    }
    if (row.queueType != 0 && !sink.addInteger(20, row.queueType))
        return ZYN_TRACE_RESULT(failed(TranslateFull));
    if (ZVIsChannelType(typeNumber) && updateType != kDelete &&
        !sink.addInteger(1511, channelTypeValue(typeNumber)))
        return ZYN_TRACE_RESULT(failed(TranslateFull));
    message->SetCommand(row.commands[updateType - 1]);

    // The counterpart of CHLTABLE(CLNTTBL), which the command text carries when a
    // client-connection channel is deleted.
    if (typeNumber == 19 && updateType == kDelete && !sink.addInteger(1526, 2))
        return ZYN_TRACE_RESULT(failed(TranslateFull));
    if (typeNumber == 5 && updateType == kDelete) {
        int traced = -1;
        const bool noPurge = ZVNoPurgeAsked(set, traced);
        ZYN_TRACE_IF(VOK1_DETAIL, "TPX_LQ_DELETE_PURGE='%d'", traced);
        // The choice is sent with every local-queue delete: 0 when the set asks for no purge,
        // otherwise 1.
        if (!sink.addInteger(1007, noPurge ? 0 : 1)) return ZYN_TRACE_RESULT(failed(TranslateFull));
    }
    if (typeNumber == 22 && updateType != kDelete) {
        CMAttribute tcp;
        // writeAttribute has already set m_refusal when it returns false, so failed() is not
        // called and the reason is kept.
        if (!writeAttribute(&m_attributeText, ZVListenerTransport(set, tcp), 0, &sink))
            return ZYN_TRACE_RESULT(0);
    }

    ZVListedAttribute listed[kZVMaxListLength];
    const int present = ZVAttributesInListOrder(set, typeNumber, listed);
    for (int i = 0; i < present; ++i) {
        const auto [selector, attribute] = listed[i];
        if (selector == 2045) continue;                      // the name went first
        if (selector == 1501 && typeNumber == 22) continue;  // sent with the name
        if (!writeAttribute(&m_attributeText, *attribute, 0, &sink)) return ZYN_TRACE_RESULT(0);
        // On an alter, attribute 2025 is followed by parameter 1005 with value 1, where the
        // command text ends with FORCE.
        if (selector == 2025 && updateType == kAlter && !sink.addInteger(1005, 1))
            return ZYN_TRACE_RESULT(failed(TranslateFull));
    }
    return ZYN_TRACE_RESULT(1);
}
