// Attribute sets to command text and PCF: random names and attribute sets of random types.
// Every text the translator writes keeps its quotes balanced (a "'" inside quotes always
// doubled), a refused conversion gives no text, and a PCF command refuses what the text
// refuses for a bad name or value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CMAttribute.h"
#include "CMAttributeSet.h"
#include "CMZVTranslate.h"
#include "PCFMessage.h"

namespace {

// True when every quoted run is closed and "''" is the only quote inside one.
bool balanced(const char* text) {
    bool inside = false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '\'') continue;
        if (!inside) {
            inside = true;
        } else if (p[1] == '\'') {
            ++p;  // a doubled quote stays inside
        } else {
            inside = false;
        }
    }
    return !inside;
}

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    std::uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }
    // A text of up to 31 bytes, drawn mostly from characters that matter to the writers.
    std::string text() {
        static const char kChars[] = "'(),; -0123456789AZaz_./\t";
        std::string out;
        const int n = byte() % 32;
        for (int i = 0; i < n && !empty(); ++i) {
            const std::uint8_t b = byte();
            out += b < 128 ? kChars[b % (sizeof(kChars) - 1)] : static_cast<char>(b);
        }
        return out;
    }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const int type = in.byte() % 25;
    const int update = in.byte() % 5;
    const std::string name = in.text();
    const ZVSelectorList list = ZVSelectorListForType(type);
    CMAttributeSet set;
    while (!in.empty() && set.entries() < 40) {
        const int pick = in.byte();
        const int selector = (list.count > 0 && pick < 200) ? list.selectors[pick % list.count]
                                                            : 1000 + in.byte() * 12;
        auto* attribute = new CMAttribute(CMAttributeKey(selector));
        const int values = in.byte() % 4;
        for (int v = 0; v < values; ++v) attribute->setValue(in.text().c_str());
        set.insert(attribute);
    }
    CMZVTranslate translator;
    const char* text = translator.CMAttributeSetToText(4096 + type, name.c_str(), update, set);
    if (text == nullptr) {
        if (translator.getRefusal() == CMZVTranslate::TranslateOK) std::abort();
        return 0;
    }
    if (translator.getRefusal() != CMZVTranslate::TranslateOK) std::abort();
    if (!balanced(text)) std::abort();
    PCFMessage message(1024, 524288);
    const int ok = translator.CMAttributeSetToPCF(4096 + type, name.c_str(), update, set, &message);
    if (ok == 0 && (translator.getRefusal() == CMZVTranslate::TranslateBadName ||
                    translator.getRefusal() == CMZVTranslate::TranslateBadValue))
        std::abort();  // the text was accepted
    return 0;
}
