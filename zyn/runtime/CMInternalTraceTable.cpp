/*
 * Records entries into and exits from traced functions in a fixed ring, and derives a shadow call
 * stack from the same records. Each new record overwrites the oldest slot once the ring is full,
 * then pushes or pops the stack. The readers walk the ring from its oldest slot and the stack from
 * its top. Nothing here locks, so the owner must keep recording and reading apart.
 */
#include "CMInternalTraceTable.h"

#include <cstdio>
#include <cstring>

#include "RWCString.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMIT");

namespace {
// Keeps at most size - 1 bytes and always ends the field: a field of 20 holds 19 characters. Null
// is stored as empty text.
void copyCut(char* field, int size, char const* text) {
    if (text == nullptr) text = "";
    std::size_t n = strnlen(text, static_cast<std::size_t>(size - 1));
    std::memcpy(field, text, n);
    field[n] = '\0';
}
}  // namespace

CMInternalTraceEntry::CMInternalTraceEntry() {
    m_unit[0] = '\0';
    m_function[0] = '\0';
}

CMInternalTraceEntry::CMInternalTraceEntry(char const* unit, char const* function,
                                           _ZYNInternalTraceType type, std::int32_t const* value)
    : m_type(type), m_parameter(value != nullptr ? *value : 0) {
    setName(unit, function);
}

void CMInternalTraceEntry::setName(char const* unit, char const* function) {
    copyCut(m_unit, kUnitSize, unit);
    copyCut(m_function, kFunctionSize, function);
}

void CMInternalTraceEntry::print() const {
    ZYN_TRACE_PRINTF("Trace Entry: File: %s  Function: %s   Type: %s  Parm: 0X%8X ", m_unit,
                     m_function, m_type == ZYN_TRACE_EXIT ? "Exit" : "Entry",
                     static_cast<unsigned int>(m_parameter));
}

CMStackTraceEntry::CMStackTraceEntry(char const* unit, char const* function, int level)
    : m_level(level) {
    setName(unit, function);
}

bool CMStackTraceEntry::operator==(CMStackTraceEntry const& other) const {
    // The level is left out, so an exit can match its entry at whatever depth it was pushed. Both
    // sides hold names cut to the same lengths.
    return std::strcmp(m_unit, other.m_unit) == 0 && std::strcmp(m_function, other.m_function) == 0;
}

void CMStackTraceEntry::print() const {
    ZYN_TRACE_PRINTF("%3i %s %s", static_cast<int>(m_level), m_unit, m_function);
}

// A size of 0 or below turns recording off; the arrays still get one element each.
CMInternalTraceTable::CMInternalTraceTable(int size)
    : m_size(size > 0 ? size : 0),
      m_entries(new CMInternalTraceEntry[static_cast<std::size_t>(m_size > 0 ? m_size : 1)]),
      m_stack(new CMStackTraceEntry[static_cast<std::size_t>(m_size > 0 ? m_size : 1)]) {}

void CMInternalTraceTable::newTraceEntry(char const* unit, char const* function,
                                         _ZYNInternalTraceType type, std::int32_t const* value) {
    if (m_size == 0) return;
    CMInternalTraceEntry& slot = m_entries[static_cast<std::size_t>(m_next)];
    slot = CMInternalTraceEntry(unit, function, type, value);
    // With size 3, the third record sets m_next back to 0 and marks the ring wrapped, so slot 0 is
    // now the oldest.
    if (++m_next == m_size) {
        m_next = 0;
        m_wrapped = true;
    }
    if (type == ZYN_TRACE_ENTRY) {
        // A full stack drops the new entry, while the ring has already recorded it.
        if (m_top < m_size) {
            m_stack[static_cast<std::size_t>(m_top)] = CMStackTraceEntry(slot, m_top);
            ++m_top;
        }
        return;
    }
    CMStackTraceEntry exitEntry(slot, 0);
    // Pops down to the matching entry, which also discards callees whose exit was not recorded:
    // with A, B, C stacked, an exit of B leaves A. Without a match the stack ends up empty.
    while (m_top > 0) {
        --m_top;
        if (m_stack[static_cast<std::size_t>(m_top)] == exitEntry) break;
    }
}

int CMInternalTraceTable::snapshot(CMInternalTraceEntry* out, int capacity) const {
    int count = 0;
    auto take = [&](int from, int to) {
        for (int i = from; i < to && count < capacity; ++i) {
            out[count++] = m_entries[static_cast<std::size_t>(i)];
        }
    };
    // Once wrapped, m_next is the oldest slot: with size 3 and m_next 1 the order is 1, 2, 0.
    if (m_wrapped) {
        take(m_next, m_size);
        take(0, m_next);
    } else {
        take(0, m_next);
    }
    return count;
}

void CMInternalTraceTable::print() const {
    auto show = [&](int from, int to) {
        for (int i = from; i < to; ++i) m_entries[static_cast<std::size_t>(i)].print();
    };
    if (m_wrapped) {
        show(m_next, m_size);
        show(0, m_next);
    } else {
        show(0, m_next);
    }
}

void CMInternalTraceTable::printStackDump() const {
    for (int i = m_top - 1; i >= 0; --i) m_stack[static_cast<std::size_t>(i)].print();
}

int CMInternalTraceTable::getSourceFileAndFunctionName(RWCString& unit, RWCString& function,
                                                       int level) const {
    // Level 0 is the top and m_top - 1 the bottom; outside that range both strings stay untouched.
    if (level < 0 || m_top <= level) return 0;
    CMStackTraceEntry const& entry = m_stack[static_cast<std::size_t>(m_top - 1 - level)];
    unit = entry.getFileName();
    function = entry.getFunctionName();
    return 1;
}
