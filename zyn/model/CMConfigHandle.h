// CMConfigHandle: the eight-byte handle of one configuration object (a managed system, a
// resource group, a resource, a group reference or a resource reference), with its two text
// forms: the external form (16 upper-case hex digits, one pair per byte in byte order) and
// the exported form ("<" version;kind;type;inherited;group;parent;ids...;">").
//
// Byte layout: 0-3 identifier (unsigned, least significant byte first), 4-5 second
// identifier (unsigned 16-bit, least significant byte first), 6 type, 7 flags. Flags bit 0
// marks the new format; in the new format flags bits 1-4 are the inherited, group, parent
// and temporary flags, in the old format the type byte keeps the type in bits 0-4 and the
// inherited, group and parent flags in bits 5-7. Handles of prototype-inherited objects pack
// up to three 16-bit identifiers into bytes 0-5. Bytes are always read and written one by
// one, never through a native integer.
//
// A value type (a collectable so that the kit's collections can hold it); copy it freely,
// one thread at a time per object. Text forms are cut to the buffer given, never overrun.
#pragma once

#include <cstdint>

#include "CMCollectable.h"
#include "CMObjectType.h"

class CMConfigHandle : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x7FE9;
    // Length of the external form without its NUL.
    static constexpr int kExternLength = 16;

    enum _TypeOfModelInherited {
        NOT_MODEL_INHERITED = 0,
        PROTOTYPE_INHERITED_GROUP = 1,
        PROTOTYPE_INHERITED_RESOURCE_PIRG_PARENT = 2,
        PROTOTYPE_INHERITED_RESOURCE_GROUP_PARENT = 3,
    };

    // The null handle (all eight bytes 0).
    CMConfigHandle();
    // Type above 0: new format with the type's low eight bits; else the old format with
    // the type's low five bits.
    CMConfigHandle(CMObjectType type, unsigned int id);
    // The eight bytes of a raw image; null gives the null handle.
    explicit CMConfigHandle(const char* image);
    // A prototype-inherited resource group: managed system and group reference.
    CMConfigHandle(const CMConfigHandle& managedSystem, const CMConfigHandle& groupReference);
    // A prototype-inherited resource. A null managed system means the parent is a normal
    // resource group (then group is that group); otherwise the parent is a PIRG.
    CMConfigHandle(const CMConfigHandle& managedSystem, const CMConfigHandle& group,
                   const CMConfigHandle& resourceReference);
    CMConfigHandle(const CMConfigHandle& other);
    CMConfigHandle& operator=(const CMConfigHandle& other);
    ~CMConfigHandle() override = default;

    static CMConfigHandle createPermanentHandle(const CMObjectType& type, unsigned int id);
    // Always the new format, flags 0x11 (new format and temporary).
    static CMConfigHandle createTemporaryHandle(const CMObjectType& type, unsigned int id);
    static CMConfigHandle createPrototypeInheritedGroupHandle(const CMConfigHandle& managedSystem,
                                                              const CMConfigHandle& groupReference);
    static CMConfigHandle createPrototypeInheritedResourceHandle(
        const CMConfigHandle& managedSystem, const CMConfigHandle& group,
        const CMConfigHandle& resourceReference);

    // Copies the eight bytes of a raw image (null: eight zero bytes).
    void set(const char* image);
    int operator==(const char* image) const;
    int operator!=(const char* image) const;
    int operator==(const CMConfigHandle& other) const;
    int operator!=(const CMConfigHandle& other) const { return !(*this == other); }

    RWClassID isA() const override { return kClassId; }
    // True for another handle with the same eight bytes.
    bool isEqual(const RWCollectable* other) const override;
    // 1 for an object that is not a handle; else the bytes compared in order as unsigned
    // values (so handles order as their external forms sort).
    int compareTo(const RWCollectable* other) const override;
    // Bytes 0-3 XOR bytes 4-7, each read least significant byte first.
    unsigned hash() const override;

    int isNull() const;
    // The identifier (bytes 0-3).
    operator int() const;  // NOLINT: converts on purpose
    CMObjectType getType() const;
    int isNewFormat() const;
    int isModelInherited() const;
    int isTemporary() const;
    _TypeOfModelInherited getTypeOfModelInherited() const;

    // The handles packed into a prototype-inherited handle; the null handle when none.
    CMConfigHandle getManagedSystemHandle() const;
    CMConfigHandle getGroupRefId() const;
    CMConfigHandle getResourceRefId() const;

    // Writes the external form when size is at least 17, else an empty text (size >= 1).
    char* getExternChar(char* buffer, int size) const;
    // Sets the bytes from the first 16 characters (a shorter text reads as padded with
    // '0'; characters other than 0-9 and A-F count as 0; null gives the null handle).
    void setFromExternChar(const char* text);
    // Writes the exported form, cut to size - 1 characters and NUL-terminated.
    void exportChr(char* buffer, int size) const;
    // Sets the handle from an exported form; 1 on success, 0 on failure (the handle is
    // then null, or holds only the type and flags when the kind did not fit the fields).
    int importChr(const char* text);
    static int isExportedFormat(const char* text);
    // The value of one upper-case hex digit; 0 for any other character.
    static char char_to_hex(char digit);
    // The address of data byte offset (0-7); null for any other offset.
    const unsigned char* getHandleOffset(int offset) const;

    // Writes the handle's description to the trace; nothing for the null handle.
    void dump(const char* label) const;

  private:
    std::uint32_t get32(int offset) const;
    std::uint16_t get16(int offset) const;
    void put32(int offset, std::uint32_t value);
    void put16(int offset, std::uint16_t value);
    bool inheritedFlag() const;
    bool groupFlag() const;
    bool parentFlag() const;
    void clear();

    unsigned char m_data[8];
};
