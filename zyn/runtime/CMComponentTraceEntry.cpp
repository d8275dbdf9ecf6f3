/*
 * Builds, copies and prints one trace record: a time, a thread id and a list of arguments it owns.
 * The newArgument overloads fill the list in call order; print writes a heading line and then lets
 * each argument dump itself. Copying duplicates the arguments, so two entries never share one and
 * each can destroy its own list. The parts of the heading come from virtual methods, which a
 * derived entry can replace.
 */
#include "CMComponentTraceEntry.h"

#include <pthread.h>

#include <cstdio>
#include <string>

#include "CMComponentTraceEntryArgument.h"
#include "RWLocale.h"
#include "RWZone.h"
#include "ZynTrace.h"

ZYN_TRACE_UNIT("ZYNCCMCT");

CMComponentTraceEntry::CMComponentTraceEntry()
    : m_threadId(static_cast<unsigned long>(pthread_self())) {}

// The copy keeps the original's time and thread id, even when another thread makes it later.
CMComponentTraceEntry::CMComponentTraceEntry(const CMComponentTraceEntry& other)
    : CMCollectable(other), m_time(other.m_time), m_threadId(other.m_threadId) {
    copyArgumentsOf(other);
}

CMComponentTraceEntry& CMComponentTraceEntry::operator=(const CMComponentTraceEntry& other) {
    // Without this test a self-assignment would destroy the arguments before copying them.
    if (this != &other) {
        m_time = other.m_time;
        m_threadId = other.m_threadId;
        m_arguments.clearAndDestroy();
        copyArgumentsOf(other);
    }
    return *this;
}

CMComponentTraceEntry::~CMComponentTraceEntry() {
    m_arguments.clearAndDestroy();
}

void CMComponentTraceEntry::copyArgumentsOf(const CMComponentTraceEntry& other) {
    // The cast only satisfies the iterator, which takes a non-const list; the walk changes
    // nothing.
    RWSlistCollectablesIterator next(const_cast<RWSlistCollectables&>(other.m_arguments));
    while (RWCollectable* item = next()) {
        // The static cast holds because the list is private and both newArgument overloads add
        // only this class.
        auto* copy =
            new CMComponentTraceEntryArgument(*static_cast<CMComponentTraceEntryArgument*>(item));
        if (copy != nullptr) m_arguments.append(copy);
    }
}

RWCollectable* CMComponentTraceEntry::newSpecies() const {
    return new CMComponentTraceEntry;
}

// A derived entry with fields of its own has to override this, or its copy is a plain base entry.
RWCollectable* CMComponentTraceEntry::copy() const {
    return new CMComponentTraceEntry(*this);
}

RWCString CMComponentTraceEntry::getTimeString() const {
    return m_time.asString('\0', RWZone::local(), RWLocale::global());
}

RWCString CMComponentTraceEntry::getThreadIdString() const {
    char text[32];
    std::snprintf(text, sizeof text, "%lx", m_threadId);
    return RWCString(text);
}

RWCString CMComponentTraceEntry::getTraceEntryType() const {
    return RWCString("");
}

void CMComponentTraceEntry::print() const {
    RWCString time = getTimeString();
    RWCString type = getTraceEntryType();
    RWCString thread = getThreadIdString();
    // The base type text is empty, so thread 255 gives the time, two blanks and "Thread ff".
    std::string line = std::string(time.data(), time.length()) + " " +
                       std::string(type.data(), type.length()) + " Thread " +
                       std::string(thread.data(), thread.length());
    ZYN_TRACE_PRINTF("%s", line.c_str());
    RWSlistCollectablesIterator next(const_cast<RWSlistCollectables&>(m_arguments));
    while (RWCollectable* item = next()) {
        static_cast<CMComponentTraceEntryArgument*>(item)->print();
    }
}

void CMComponentTraceEntry::newArgument(const char* title, const void* value, int length) {
    auto* argument = new CMComponentTraceEntryArgument(title, value, length);
    if (argument != nullptr) m_arguments.append(argument);
}

void CMComponentTraceEntry::newArgument(CMComponentTraceEntryArgument* argument) {
    // A null argument is ignored, which keeps nulls out of the list that print and the copying
    // walk.
    if (argument != nullptr) m_arguments.append(argument);
}
