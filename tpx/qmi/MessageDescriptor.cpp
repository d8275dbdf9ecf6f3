/*
 * Supplies the starting contents of a message descriptor and the fixed-width copies that change
 * it. Each descriptor begins as a copy of one image built at start-up, and the setters then
 * overwrite single fields in place. Text goes through one blank-padding routine, while identifiers
 * are copied as raw bytes at the field's full size.
 */
#include "MessageDescriptor.h"

#include <cstring>

namespace {

tagZVMD makeDefault() {
    tagZVMD md;
    // Fields not assigned below stay 0, so text fields other than StrucId and Format hold zero
    // bytes, not blanks, until their setter runs.
    std::memset(&md, 0, sizeof md);
    std::memcpy(md.StrucId, "MD  ", 4);
    md.Version = 1;
    md.MsgType = 8;
    md.Expiry = -1;
    md.Encoding = 546;
    std::memset(md.Format, ' ', sizeof md.Format);
    md.Priority = -1;
    md.Persistence = 2;
    md.MsgSeqNumber = 1;
    md.OriginalLength = -1;
    return md;
}

const tagZVMD kDefault = makeDefault();

}  // namespace

void ZVFillField(char* field, int width, const char* text) {
    std::memset(field, ' ', static_cast<std::size_t>(width));
    if (text == nullptr) return;
    // strnlen looks at no more than width bytes, so a longer text is cut: with width 8, "ABC" is
    // followed by five blanks and a 10-character text loses its last two.
    std::size_t n = strnlen(text, static_cast<std::size_t>(width));
    std::memcpy(field, text, n);
}

const tagZVMD& MessageDescriptor::DefaultImage() {
    return kDefault;
}

MessageDescriptor::MessageDescriptor() : m_md(kDefault) {}

MessageDescriptor::MessageDescriptor(const tagZVMD* image) : m_md(kDefault) {
    if (image != nullptr) std::memcpy(&m_md, image, sizeof m_md);
}

void MessageDescriptor::SetFormat(const char* text) {
    ZVFillField(m_md.Format, sizeof m_md.Format, text);
}
void MessageDescriptor::SetReplyToQ(const char* text) {
    ZVFillField(m_md.ReplyToQ, sizeof m_md.ReplyToQ, text);
}
void MessageDescriptor::SetReplyToQMgr(const char* text) {
    ZVFillField(m_md.ReplyToQMgr, sizeof m_md.ReplyToQMgr, text);
}
void MessageDescriptor::SetUserIdentifier(const char* text) {
    ZVFillField(m_md.UserIdentifier, sizeof m_md.UserIdentifier, text);
}
void MessageDescriptor::SetPutApplName(const char* text) {
    ZVFillField(m_md.PutApplName, sizeof m_md.PutApplName, text);
}
void MessageDescriptor::SetPutDate(const char* text) {
    ZVFillField(m_md.PutDate, sizeof m_md.PutDate, text);
}
void MessageDescriptor::SetPutTime(const char* text) {
    ZVFillField(m_md.PutTime, sizeof m_md.PutTime, text);
}
void MessageDescriptor::SetApplOriginData(const char* text) {
    ZVFillField(m_md.ApplOriginData, sizeof m_md.ApplOriginData, text);
}

// Null keeps the present id, whereas null in a text setter blanks the field. Otherwise the caller
// must supply the field's full size in bytes.
void MessageDescriptor::SetMsgId(const unsigned char* bytes) {
    if (bytes != nullptr) std::memcpy(m_md.MsgId, bytes, sizeof m_md.MsgId);
}
void MessageDescriptor::SetCorrelId(const unsigned char* bytes) {
    if (bytes != nullptr) std::memcpy(m_md.CorrelId, bytes, sizeof m_md.CorrelId);
}
void MessageDescriptor::SetAccountingToken(const unsigned char* bytes) {
    if (bytes != nullptr) std::memcpy(m_md.AccountingToken, bytes, sizeof m_md.AccountingToken);
}
void MessageDescriptor::SetApplIdentityData(const unsigned char* bytes) {
    if (bytes != nullptr) std::memcpy(m_md.ApplIdentityData, bytes, sizeof m_md.ApplIdentityData);
}
void MessageDescriptor::ClearMsgId() {
    std::memset(m_md.MsgId, 0, sizeof m_md.MsgId);
}
void MessageDescriptor::ClearCorrelId() {
    std::memset(m_md.CorrelId, 0, sizeof m_md.CorrelId);
}
