// CMCachedAuthorityFile: one entry of a queue manager's authority-file cache: a resource
// (name and type) and the authority file found for it, with the stamp of its last use.
//
// The type is kept normalised by the kind the product's tools name it by: the four queue
// types as queue, the channel types as channel, but the client-connection channel apart
// (the tools name it by a word of its own, so its file may differ from a channel's of the
// same name). Entries are equal when name and normalised type are.
//
// Plain data; the table that holds an entry owns it and guards it with its mutex.
#pragma once

#include <cstdint>

#include "CMCollectable.h"
#include "CMResourceType.h"
#include "RWCString.h"

class CMCachedAuthorityFile : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x6FFE;

    // The type under which a resource is cached.
    static CMResourceType normalise(const CMResourceType& type);

    CMCachedAuthorityFile(const char* objectName, const CMResourceType& type, const char* fileName,
                          std::uint32_t stamp);
    CMCachedAuthorityFile(const CMCachedAuthorityFile& other);
    CMCachedAuthorityFile& operator=(const CMCachedAuthorityFile& other);
    ~CMCachedAuthorityFile() override = default;

    RWClassID isA() const override { return kClassId; }
    // From the name alone: up to four bytes zero-padded, else the first four XOR the last
    // four, each read as a little-endian 32-bit number.
    unsigned hash() const override;
    bool isEqual(const RWCollectable* other) const override;
    bool operator==(const CMCachedAuthorityFile& other) const;

    const RWCString& getObjectName() const { return m_objectName; }
    CMResourceType getResourceType() const { return m_resourceType; }
    const RWCString& getFileName() const { return m_fileName; }
    std::uint32_t getStamp() const { return m_stamp; }
    void setStamp(std::uint32_t stamp) { m_stamp = stamp; }

  private:
    RWCString m_objectName;
    CMResourceType m_resourceType;
    RWCString m_fileName;
    std::uint32_t m_stamp;
};
