/*
 * Holds a title with a private copy of some bytes and dumps them under that title, hiding secrets
 * on the way. print asks maskedValue for the text to show, which either blanks the whole value
 * because of its title or searches it for secret attributes. Masking works on a temporary copy and
 * replaces byte for byte, so the stored value stays as it was and the dump keeps the true length
 * and offsets.
 */
#include "CMComponentTraceEntryArgument.h"

#include <cstring>
#include <string>

#include "SnapHex.h"

namespace {

// Application keys of attributes whose values are secrets (the channel password).
constexpr const char* kSecretAttributeStarts[] = {"<3518;"};

// Looks for the words anywhere in the upper-cased title, so "OldPwd1" matches as well as
// "password". A harmless value whose title happens to contain one of them is masked too.
bool titleNamesSecret(const RWCString& title) {
    static const char* const kWords[] = {"PASSWORD", "PASSWD", "PWD"};
    RWCString upper = toUpper(title);
    for (const char* word : kWords) {
        if (upper.contains(word)) return true;
    }
    return false;
}

// Masks the values of secret attributes in attribute-set text ("<key;type;count;value;...>",
// with ';' and '>' doubled inside values): every byte after the count up to the closing '>'
// (or the end of the bytes) becomes '*'.
void maskSecretAttributes(std::string& bytes) {
    for (const char* start : kSecretAttributeStarts) {
        std::size_t length = std::strlen(start);
        // The search resumes one byte after the last hit, so each occurrence in the text is
        // handled.
        for (std::size_t pos = bytes.find(start); pos != std::string::npos;
             pos = bytes.find(start, pos + 1)) {
            // For "<3518;1;1;abc>" this starts just after the key's ';', the loop below steps over
            // "1;" twice, and the result is "<3518;1;1;***>".
            std::size_t i = pos + length;
            // Skip the type and the count fields.
            for (int field = 0; field < 2 && i < bytes.size(); ++field) {
                while (i < bytes.size() && bytes[i] != ';') ++i;
                if (i < bytes.size()) ++i;
            }
            while (i < bytes.size()) {
                if (bytes[i] == '>') {
                    // A doubled '>' is data inside the value, not its end. Both bytes are masked
                    // and skipped together, so that the second is not taken for the closing one:
                    // "a>>b>" becomes "****>".
                    if (i + 1 < bytes.size() && bytes[i + 1] == '>') {
                        bytes[i] = bytes[i + 1] = '*';
                        i += 2;
                        continue;
                    }
                    break;
                }
                bytes[i++] = '*';
            }
        }
    }
}

}  // namespace

// A null value or a length of zero or less gives an empty value, and a null title an empty title,
// so the other methods need no null checks.
CMComponentTraceEntryArgument::CMComponentTraceEntryArgument(const char* title, const void* value,
                                                             int length)
    : m_title(title != nullptr ? title : ""),
      m_value(value != nullptr && length > 0 ? static_cast<const char*>(value) : "",
              value != nullptr && length > 0 ? static_cast<std::size_t>(length) : 0) {}

CMComponentTraceEntryArgument::CMComponentTraceEntryArgument(
    const CMComponentTraceEntryArgument& other)
    : CMCollectable(other), m_title(other.m_title), m_value(other.m_value) {}

CMComponentTraceEntryArgument& CMComponentTraceEntryArgument::operator=(
    const CMComponentTraceEntryArgument& other) {
    m_title = other.m_title;
    m_value = other.m_value;
    return *this;
}

CMComponentTraceEntryArgument::~CMComponentTraceEntryArgument() = default;

RWCollectable* CMComponentTraceEntryArgument::newSpecies() const {
    return new CMComponentTraceEntryArgument(nullptr, nullptr, 0);
}

RWCollectable* CMComponentTraceEntryArgument::copy() const {
    return new CMComponentTraceEntryArgument(*this);
}

RWCString CMComponentTraceEntryArgument::maskedValue() const {
    std::string bytes(m_value.data(), m_value.length());
    if (titleNamesSecret(m_title)) {
        bytes.assign(bytes.size(), '*');
    } else {
        maskSecretAttributes(bytes);
    }
    return RWCString(bytes.data(), bytes.size());
}

void CMComponentTraceEntryArgument::print() const {
    RWCString shown = maskedValue();
    // The length is passed on explicitly because the bytes may contain NULs.
    SnapHex(shown.data(), static_cast<int>(shown.length()), m_title.data(), nullptr, nullptr, 0);
}
