// The authority files of one simulated queue manager.
//
// Each object with authorities has a file under <qmgr dir>/auth/<type dir>/; the queue
// manager's own authorities are in auth/qmanager/self, beside auth/qmanager/@class and
// auth/@aclass. A file holds one block per principal:
//
//   staff:
//     Authority=0x00040010
//   bob:
//     EntityType=user
//     Authority=0x00000014
//
// Blocks without an EntityType line are groups. Object names that cannot be file names (a
// '/' in them, or only dots) are kept under @MANGLED/ with '/' as '&' and '.' as '!'. A store
// is a value owned by its user and used by one thread at a time; it does no locking (the
// programs hold ZvsIniLock while they change files, and files are replaced atomically).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zvtools {

// One kind of object as the authority programs name it (-t WORD).
struct ZvAuthType {
    const char* word;       // "queue", "qmgr", ...
    const char* dir;        // folder under the data and auth directories
    const char* listWord;   // how dspzvfls lists it ("QUEUE", "QMGR", ...)
    const char* displayKw;  // the object keyword of a DISPLAY command, null for the qmgr
    uint32_t applicable;    // the authorities that apply to the kind
};

struct ZvAuthKeyword {
    const char* keyword;
    uint32_t bit;
};

// The 18 keywords in the order setzvaut lines list them.
const std::vector<ZvAuthKeyword>& authKeywords();
const ZvAuthKeyword* findAuthKeyword(std::string_view keyword);
const std::vector<ZvAuthType>& authTypes();
const ZvAuthType* findAuthType(std::string_view word);
bool isQmgrType(const ZvAuthType& t);

// The administration group, which holds every authority on the objects it is given.
constexpr const char* kAdminGroup = "zvm";

struct ZvAuthEntry {
    std::string name;
    bool group = true;
    uint32_t mask = 0;
};

class ZvAuthStore {
  public:
    explicit ZvAuthStore(std::string qmgrDir);

    // The object's data path, as dspzvfls lists it (<qmgr dir>/queues/Q1,
    // <qmgr dir>/qmanager/QMANAGER for the queue manager).
    std::string dataPath(const ZvAuthType& t, const std::string& object) const;
    // The file that holds the object's authorities.
    std::string authPath(const ZvAuthType& t, const std::string& object) const;
    bool hasFile(const ZvAuthType& t, const std::string& object) const;

    // The entries of the object's file, in file order; a missing file gives the default
    // entry (the administration group with every authority that applies).
    bool read(const ZvAuthType& t, const std::string& object, std::vector<ZvAuthEntry>& out,
              std::string& err) const;
    // Writes the entries (those with mask 0 are left out) atomically.
    bool write(const ZvAuthType& t, const std::string& object,
               const std::vector<ZvAuthEntry>& entries, std::string& err) const;
    // Creates the object's file with the default entry when there is none.
    bool ensure(const ZvAuthType& t, const std::string& object, std::string& err) const;
    // The queue manager's files: self, @class and @aclass, each with the default entry.
    bool createQmgrFiles(std::string& err) const;
    // Names of the objects of a kind that have a file, sorted.
    std::vector<std::string> objects(const ZvAuthType& t) const;

    static std::string fileName(const std::string& object);
    static std::string objectName(const std::string& fileName);

  private:
    std::string qmgrDir_;
};

// Parses and prints the file format above.
std::vector<ZvAuthEntry> parseAuthFile(std::string_view text);
std::string formatAuthFile(const std::vector<ZvAuthEntry>& entries);

}  // namespace zvtools
