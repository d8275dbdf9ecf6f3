// The attribute set used by the agent framework's requests and results. While the data
// model's CMAttributeSet is not in the tree, a small stand-in with the same interface (the
// part the framework uses) is defined here: it keeps the items of the text form in order.
// Include this header, not CMAttributeSet.h, from the agent framework and its tests; it
// picks the data model's class as soon as that exists. One thread at a time per set.
#pragma once

#if __has_include("CMAttributeSet.h")
#include "CMAttributeSet.h"
#else

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "CMCollectable.h"

class CMAttributeSet : public CMCollectable {
  public:
    static constexpr RWClassID kClassId = 0x7FD8;

    CMAttributeSet() = default;
    CMAttributeSet(const char* text, int mode) : m_mode(mode) { *this = text; }
    CMAttributeSet(const CMAttributeSet& other) : CMCollectable(other), m_items(other.m_items) {}
    CMAttributeSet& operator=(const CMAttributeSet& other) {
        m_items = other.m_items;
        return *this;
    }
    ~CMAttributeSet() override = default;

    RWClassID isA() const override { return kClassId; }

    // Items "<...>" in order; ">>" inside an item is an escaped '>'. Stops at the first
    // character that does not open an item and drops an unclosed item.
    CMAttributeSet& operator=(const char* text) {
        m_items.clear();
        if (text == nullptr) return *this;
        std::size_t n = std::strlen(text), i = 0;
        while (i < n && text[i] == '<') {
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (text[j] == '>') {
                    if (j + 1 < n && text[j + 1] == '>') {
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++j;
            }
            if (!closed) break;
            m_items.emplace_back(text + i + 1, j - i - 1);
            i = j + 1;
        }
        return *this;
    }
    bool operator==(const CMAttributeSet& other) const {
        if (m_items.size() != other.m_items.size()) return false;
        for (const std::string& item : m_items) {
            bool found = false;
            for (const std::string& o : other.m_items) found = found || o == item;
            if (!found) return false;
        }
        return true;
    }
    std::size_t entries() const { return m_items.size(); }
    bool isEmpty() const { return m_items.empty(); }
    int getCharAttributeSize() const {
        int size = 1;
        for (const std::string& item : m_items) size += static_cast<int>(item.size()) + 3;
        return size;
    }
    void getCharAttribute(char* buffer, int length) const {
        if (buffer == nullptr || length <= 0) return;
        std::string text;
        for (const std::string& item : m_items) text += "<" + item + ">";
        std::size_t n = std::min(text.size(), static_cast<std::size_t>(length - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }

  private:
    int m_mode = 1;
    std::vector<std::string> m_items;
};

#endif
