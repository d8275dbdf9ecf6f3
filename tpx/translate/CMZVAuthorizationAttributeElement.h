// CMZVAuthorizationAttributeElement: one principal's authorities on a queue-manager object:
// the user or group id, its kind and the mask of authority bits it holds, with the text form
// "id,U|G,mask" (mask as an unsigned decimal number).
//
// Also home of the authority bits and of the mask of authorities that applies to each
// resource type. Resource types are always the full value (4096 x application id + type):
// a bare type number (below 4096) is refused with std::invalid_argument, since it would
// silently give no authorities at all.
//
// Plain data: the creator owns an element (a CMZVAuthorizationAttribute owns those it
// holds); one thread at a time.
#pragma once

#include <cstdint>

#include "CMCollectable.h"
#include "CMResourceType.h"
#include "RWCString.h"

// Platform codes of the queue managers whose principals are compared. Ids compare ignoring
// case on the two folding platforms and exactly on all others; the agent's host passes 8.
typedef std::int32_t _CMPlatformType;
constexpr _CMPlatformType CMPlatformFoldingIds = 1;
constexpr _CMPlatformType CMPlatformAgentHost = 8;
constexpr _CMPlatformType CMPlatformFoldingIdsToo = 10;

// The authority bits of the ZV product.
namespace ZVAuthority {
constexpr std::uint32_t Connect = 0x00000001;
constexpr std::uint32_t Browse = 0x00000002;
constexpr std::uint32_t Get = 0x00000004;
constexpr std::uint32_t Put = 0x00000008;
constexpr std::uint32_t Inq = 0x00000010;
constexpr std::uint32_t Set = 0x00000020;
constexpr std::uint32_t PassId = 0x00000040;
constexpr std::uint32_t PassAll = 0x00000080;
constexpr std::uint32_t SetId = 0x00000100;
constexpr std::uint32_t SetAll = 0x00000200;
constexpr std::uint32_t AltUsr = 0x00000400;
constexpr std::uint32_t Crt = 0x00010000;
constexpr std::uint32_t Dlt = 0x00020000;
constexpr std::uint32_t Dsp = 0x00040000;
constexpr std::uint32_t Chg = 0x00080000;
constexpr std::uint32_t Clr = 0x00100000;
constexpr std::uint32_t Ctrl = 0x00200000;
constexpr std::uint32_t CtrlX = 0x00400000;
}  // namespace ZVAuthority

class CMZVAuthorizationAttributeElement : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x6FFF;
    enum _AuthIdType { User = 0, Group = 1 };

    // The authorities that can apply to each kind of resource.
    static constexpr std::uint32_t QueueManagerAuthorities = 0x000F0731;
    static constexpr std::uint32_t QueueAuthorities = 0x001F03FE;
    static constexpr std::uint32_t ChannelAuthorities = 0x006F0000;
    static constexpr std::uint32_t ProcessAuthorities = 0x000F0030;
    static constexpr std::uint32_t NamelistAuthorities = 0x000F0010;
    static constexpr std::uint32_t ClntConnAuthorities = 0x000F0000;
    static constexpr std::uint32_t AuthInfoAuthorities = 0x000F0010;
    static constexpr std::uint32_t ListenerServiceAuthorities = 0x002F0000;
    static constexpr std::uint32_t NoneMask = 0;

    // Text form separators and kind letters.
    static constexpr char InnerAuthDelimString[] = ",";
    static constexpr char OuterAuthDelimString[] = ";";
    static constexpr char UserString[] = "U";
    static constexpr char GroupString[] = "G";

    // The mask of authorities that applies to a resource type (full value); NoneMask for
    // other applications and unlisted types. Throws std::invalid_argument for a bare type
    // number (0 to 4095).
    static std::uint32_t allowedAuthorities(const CMResourceType& type);
    // False for an id that the text form cannot hold (one with "," or ";").
    static bool isWritableId(const char* id);

    CMZVAuthorizationAttributeElement();
    // As read from the queue manager: the id is cut before its first "(" and the mask is
    // limited to what applies to the type ("zvm" and "ZVM" get all of it). Throws
    // std::invalid_argument for an id that is not writable or a bare type number.
    CMZVAuthorizationAttributeElement(const char* id, _AuthIdType kind, std::uint32_t mask,
                                      const CMResourceType& type, _CMPlatformType platform,
                                      const char* context);
    // Parsed from the text form "id,kind,mask".
    CMZVAuthorizationAttributeElement(const char* text, _CMPlatformType platform,
                                      const char* context);
    CMZVAuthorizationAttributeElement(const CMZVAuthorizationAttributeElement& other);
    CMZVAuthorizationAttributeElement& operator=(const CMZVAuthorizationAttributeElement& other);
    // Parses "id,kind,mask": empty fields are skipped, the id is cut before "(", a kind other
    // than "U" or "G" leaves the kind as it was, the mask is stored unchanged.
    CMZVAuthorizationAttributeElement& operator=(const char* text);
    ~CMZVAuthorizationAttributeElement() override;

    RWClassID isA() const override { return kClassId; }
    // Other elements order by id, then user before group; -1 for any other object.
    int compareTo(const RWCollectable* other) const override;
    // Same id and kind; the mask is not compared.
    bool isEqual(const RWCollectable* other) const override;
    // Same id, kind and mask.
    int operator==(const CMZVAuthorizationAttributeElement& other) const;

    int isAuthorizedFor(std::uint32_t bits) const { return (m_mask & bits) != 0 ? 1 : 0; }
    void asString(RWCString& out) const;
    // Sets the mask from the given one, limited to what applies to the type.
    void modifyAuthString(const CMResourceType& type, std::uint32_t mask);
    // Drops the bits that do not apply to the type (no rule for the administration group).
    void limitAuthString(const CMResourceType& type);
    // Adds the bits to the mask, within what applies to the type.
    void addAuthString(const CMResourceType& type, std::uint32_t bits);

    const RWCString& getId() const { return m_id; }
    _AuthIdType getType() const { return m_kind; }
    std::uint32_t getMask() const { return m_mask; }
    _CMPlatformType getPlatform() const { return m_platform; }
    const RWCString& getContext() const { return m_context; }
    // Replaces the id unchanged (not cut). Throws std::invalid_argument for an id that is
    // not writable.
    void setId(const char* id);

  protected:
    // Called after the id is set by the constructors and the assignments; changes nothing.
    virtual void modifyUserId() {}

  private:
    bool foldsIds() const;
    int compareIds(const RWCString& other) const;
    void parse(const char* text);

    RWCString m_id;
    _AuthIdType m_kind = User;
    std::uint32_t m_mask = 0;
    _CMPlatformType m_platform = 0;
    RWCString m_context;
};
