// MessageDescriptor: the 364-byte message-descriptor image that goes with every message the
// agent puts or gets, starting from the default image, with setters for the fields the
// agent fills. Text setters blank the field, then copy the text without its NUL, cut at the
// field's width. Used by one thread at a time, as part of its ZVMessage.
#pragma once

#include <cstdint>

#include "ZVStructures.h"

class MessageDescriptor {
  public:
    MessageDescriptor();
    MessageDescriptor(const MessageDescriptor& other) = default;
    MessageDescriptor& operator=(const MessageDescriptor& other) = default;
    // A copy of the 364 bytes of a raw image.
    explicit MessageDescriptor(const tagZVMD* image);

    static const tagZVMD& DefaultImage();

    void CopyDescriptor(const MessageDescriptor& other) { m_md = other.m_md; }
    tagZVMD* GetMessageDescriptor() { return &m_md; }
    const tagZVMD* GetMessageDescriptor() const { return &m_md; }

    void SetFormat(const char* text);
    void SetReplyToQ(const char* text);
    void SetReplyToQMgr(const char* text);
    void SetUserIdentifier(const char* text);
    void SetPutApplName(const char* text);
    void SetPutDate(const char* text);
    void SetPutTime(const char* text);
    void SetApplOriginData(const char* text);

    void SetMsgId(const unsigned char* bytes);
    void SetCorrelId(const unsigned char* bytes);
    void SetAccountingToken(const unsigned char* bytes);
    void SetApplIdentityData(const unsigned char* bytes);
    void ClearMsgId();
    void ClearCorrelId();

    void SetMsgType(long value) { m_md.MsgType = static_cast<std::int32_t>(value); }
    void SetExpiry(long value) { m_md.Expiry = static_cast<std::int32_t>(value); }
    void SetFeedback(long value) { m_md.Feedback = static_cast<std::int32_t>(value); }
    void SetEncoding(long value) { m_md.Encoding = static_cast<std::int32_t>(value); }
    void SetCodedCharSetId(long value) { m_md.CodedCharSetId = static_cast<std::int32_t>(value); }
    void SetPersistence(long value) { m_md.Persistence = static_cast<std::int32_t>(value); }

    long Encoding() const { return m_md.Encoding; }
    long CodedCharSetId() const { return m_md.CodedCharSetId; }
    unsigned char* MsgId() { return m_md.MsgId; }
    unsigned char* CorrelId() { return m_md.CorrelId; }
    const unsigned char* MsgId() const { return m_md.MsgId; }
    const unsigned char* CorrelId() const { return m_md.CorrelId; }

  private:
    tagZVMD m_md;
};

// Fills a fixed-width character field with blanks and copies the NUL-terminated text (null:
// nothing) over its start, cut at the width.
void ZVFillField(char* field, int width, const char* text);
