/*
 * Tests an allocator base class that keeps a running total and a high-water mark of the bytes in
 * use. With heap tracking on, it also puts a prefix in front of a block and links the blocks into
 * a list for heap reports. Whether tracking is on is decided at the first allocation from
 * ZYN_HEAP_DEBUG, so tests that need a certain setting run their body through inFreshProcess. The
 * prefix takes 176 bytes and is part of the tracked sizes: a request for 100 bytes counts as 276.
 */
#include "CMMemoryManager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CMInternalTraceScope.h"
#include "CMRecoveryFrame.h"
#include "RuntimeTestSupport.h"
#include "VOK1.h"

namespace {

// A base that is not first in the layout, so a CMMemoryManager pointer differs from the
// object's address.
struct OtherBase {
    virtual ~OtherBase() = default;
    long other[3] = {1, 2, 3};
};

struct Mixed : OtherBase, CMMemoryManager {
    long own[5] = {};
};

struct Huge : CMMemoryManager {
    // This is 2^32 bytes, a size that does not fit in 32 bits; the allocator is expected to refuse
    // it.
    char data[0x100000000ull];
};

// Runs body in a fresh copy of this program with ZYN_HEAP_DEBUG set as given (null: unset),
// so the first-allocation decision is taken there; the child's failures fail the test.
template <typename Body>
void inFreshProcess(const char* heapDebug, Body body) {
    // The threadsafe style starts the program again for the child. A plain fork would inherit this
    // process's memory, including a tracking decision that had already been taken.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* saved = std::getenv("ZYN_HEAP_DEBUG");
    // Copied because a later setenv or unsetenv may invalidate the pointer that getenv returned.
    std::string savedValue = saved != nullptr ? saved : "";
    if (heapDebug != nullptr)
        ::setenv("ZYN_HEAP_DEBUG", heapDebug, 1);
    else
        ::unsetenv("ZYN_HEAP_DEBUG");
    // Failures in the body are recorded in the child and would be lost there, so the exit code
    // carries them: 1 if there was any. _Exit runs no destructors or exit handlers and need not
    // flush the streams, hence the fflush before it.
    EXPECT_EXIT(
        {
            body();
            std::fflush(stdout);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // Gives later tests the environment they would have had, including an unset variable.
    if (saved != nullptr)
        ::setenv("ZYN_HEAP_DEBUG", savedValue.c_str(), 1);
    else
        ::unsetenv("ZYN_HEAP_DEBUG");
}

// Steps back from the caller's block to the prefix in front of it. Valid only for blocks allocated
// with tracking on; without it there is no prefix to read.
CMMemoryManager::_AllocPrefix* prefixOf(void* block) {
    return reinterpret_cast<CMMemoryManager::_AllocPrefix*>(static_cast<char*>(block) -
                                                            CMMemoryManager::kAllocPrefixSize);
}

// A dump line: four hex digits of offset and '-'.
bool isDumpLine(const std::string& s) {
    // The length check comes first to keep the indexes in range. Testing the first and fourth
    // characters and the dash is enough to tell "0000-41..." from a report line such as "1176
    // bytes of storage", which has a blank in fifth place. The cast avoids passing a negative char
    // to isxdigit.
    return s.size() > 5 && std::isxdigit(static_cast<unsigned char>(s[0])) &&
           std::isxdigit(static_cast<unsigned char>(s[3])) && s[4] == '-';
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(CMMemoryManager, TotalsFollowAllocationsWithAndWithoutTracking) {
    // YES counts in upper or lower case, while YESS shows that the whole value is compared and not
    // just its start.
    struct Case {
        const char* heapDebug;
        bool tracking;
    } cases[] = {{nullptr, false}, {"NO", false}, {"YESS", false}, {"YES", true}, {"yes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heapDebug ? c.heapDebug : "(unset)");
        inFreshProcess(c.heapDebug, [&] {
            std::uint64_t before = CMMemoryManager::getCurrentAllocation();
            EXPECT_EQ(CMMemoryManager::isHeapTracking(), c.tracking);
            void* p = CMMemoryManager::operator new(100);
            ASSERT_NE(p, nullptr);
            // The prefix must not spoil the alignment: 176 is 11 times 16, so a block behind it is
            // still on a multiple of 16.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
            std::uint64_t grown = 100 + (c.tracking ? CMMemoryManager::kAllocPrefixSize : 0);
            EXPECT_EQ(CMMemoryManager::getCurrentAllocation(), before + grown);
            EXPECT_GE(CMMemoryManager::getHighWaterMark(), before + grown);
            if (c.tracking) {
                // The stored size includes the prefix: 100 + 176.
                EXPECT_EQ(prefixOf(p)->size, 276u);
                EXPECT_EQ(prefixOf(p)->printed, 0);
                EXPECT_STREQ(prefixOf(p)->unit, "");
                EXPECT_STREQ(prefixOf(p)->function, "");
            }
            // The caller passes the size it asked for; the prefix is accounted for by the
            // allocator, or the total would not return to its old value.
            CMMemoryManager::operator delete(p, 100);
            EXPECT_EQ(CMMemoryManager::getCurrentAllocation(), before);

            // A release larger than the total clamps it at 0.
            void* q = CMMemoryManager::operator new(10);
            // The total is unsigned, so a plain subtraction would wrap round to a huge number. For
            // instance, with 10 bytes in use the release is of 1010, and the result must be 0.
            CMMemoryManager::operator delete(q, CMMemoryManager::getCurrentAllocation() + 1000);
            EXPECT_EQ(CMMemoryManager::getCurrentAllocation(), 0u);
        });
    }
}

TEST(CMMemoryManager, FailedAllocationGivesNullAndConstructsNothing) {
    std::uint64_t before = CMMemoryManager::getCurrentAllocation();
    EXPECT_EQ(CMMemoryManager::operator new(0x100000000ull), nullptr);
    // When a non-throwing operator new returns null, C++ skips the constructor and the expression
    // gives null, so nothing is written through the null pointer.
    Huge* huge = new Huge;
    EXPECT_EQ(huge, nullptr);
    EXPECT_EQ(CMMemoryManager::getCurrentAllocation(), before);
}

TEST(CMMemoryManager, SizedDeleteThroughASecondBaseReleasesTheWholeObject) {
    auto check = [] {
        std::uint64_t before = CMMemoryManager::getCurrentAllocation();
        Mixed* mixed = new Mixed;
        CMMemoryManager* base = mixed;
        EXPECT_NE(static_cast<void*>(base), static_cast<void*>(mixed));
        EXPECT_GE(CMMemoryManager::getCurrentAllocation(), before + sizeof(Mixed));
        OtherBase* other = new Mixed;
        // With a virtual destructor, delete passes the address and size of the whole Mixed and not
        // of the base part. If it passed the size of one base, the total below would not come back
        // to its starting value.
        delete base;
        delete other;
        EXPECT_EQ(CMMemoryManager::getCurrentAllocation(), before);
    };
    // Runs first with whatever setting this process has, then in a child where tracking is on.
    check();
    inFreshProcess("YES", check);
}

TEST(CMMemoryManager, HeapReportsListTrackedBlocksOldestFirst) {
    inFreshProcess("YES", [] {
        ovtsvc::setTraceSettings("CMMEMORYMANAGER=0x81");
        void* small = CMMemoryManager::operator new(10);
        std::memset(small, 'a', 10);
        void* large = CMMemoryManager::operator new(1000);
        for (int i = 0; i < 1000; ++i) static_cast<unsigned char*>(large)[i] = i % 251;
        // prev leads towards newer blocks and next towards older ones, so the report, which lists
        // the oldest block first, shows them in the order of the prev links.
        EXPECT_EQ(prefixOf(small)->prev, prefixOf(large));  // newer
        EXPECT_EQ(prefixOf(large)->next, prefixOf(small));  // older

        {
            ovtsvc::TraceCapture capture;
            CMMemoryManager::heapWalk(nullptr, CMMemoryManager::HEAP_PRINT_FULL);
            std::vector<std::string> lines;
            for (const std::string& t : capture.texts())
                if (!isDumpLine(t)) lines.push_back(t);
            // The heading, two lines for each of the two blocks and the end line make 6; the dump
            // rows are filtered out.
            ASSERT_EQ(lines.size(), 6u);
            EXPECT_EQ(lines[0], "Contents of configuration heap follows:");
            // The allocated size includes the prefix, 10 + 176 here and 1000 + 176 for the other
            // block. The displayed size leaves it out and stops at 64 bytes.
            EXPECT_EQ(lines[1], "186 bytes of storage allocated by  : ");
            EXPECT_TRUE(startsWith(lines[2], "10 bytes displayed from this allocation   @"));
            EXPECT_EQ(lines[3], "1176 bytes of storage allocated by  : ");
            EXPECT_TRUE(startsWith(lines[4], "64 bytes displayed from this allocation   @"));
            EXPECT_EQ(lines[5], "End contents of configuration heap");
            EXPECT_EQ(capture.texts().size(), 6u + 1 + 4);  // 10 bytes: 1 line, 64 bytes: 4
        }
        {
            ovtsvc::TraceCapture capture;
            CMMemoryManager::heapWalk("ZYN", CMMemoryManager::HEAP_PRINT_FULL);
            // When the filter matches nothing, this message takes the place of the end line.
            EXPECT_EQ(capture.texts(),
                      (std::vector<std::string>{"Contents of configuration heap follows:",
                                                " No Storage found allocated by filter 'ZYN'"}));
        }
        {
            ovtsvc::TraceCapture capture;
            ::testing::internal::CaptureStdout();
            // The first walk lists both blocks and marks them as printed, so the second one finds
            // just the third block. An empty filter lets the blocks through in the same way as a
            // null one.
            CMMemoryManager::heapWalk("", CMMemoryManager::HEAP_PRINT_SHORT_NEW);
            void* third = CMMemoryManager::operator new(20);
            CMMemoryManager::heapWalk(nullptr, CMMemoryManager::HEAP_PRINT_SHORT_NEW);
            std::string out = ::testing::internal::GetCapturedStdout();
            char expected[512];
            std::string header =
                "--Bytes- :  Address : --File--            : --------Function--------";
            // The short report goes to stdout with no line breaks, so the expected pieces are
            // simply joined. Unit and function are blank because no internal trace scope was
            // active at the allocation.
            std::snprintf(expected, sizeof expected, "%s%8i : %016" PRIXPTR " : %19s : %s",
                          header.c_str(), 186, reinterpret_cast<std::uintptr_t>(small), "", "");
            std::string want = expected;
            std::snprintf(expected, sizeof expected, "%8i : %016" PRIXPTR " : %19s : %s", 1176,
                          reinterpret_cast<std::uintptr_t>(large), "", "");
            want += expected;
            std::snprintf(expected, sizeof expected, "%s%8i : %016" PRIXPTR " : %19s : %s",
                          header.c_str(), 196, reinterpret_cast<std::uintptr_t>(third), "", "");
            want += expected;  // the second walk lists only the new block
            EXPECT_EQ(out, want);
            EXPECT_EQ(prefixOf(small)->printed, 255);
            auto texts = capture.texts();
            ASSERT_EQ(texts.size(), 2u);
            // The count covers the tracked blocks and not the printed ones: the second walk prints
            // one block but reports 3.
            EXPECT_TRUE(startsWith(texts[0], "Allocation Count=2 Current="));
            EXPECT_TRUE(startsWith(texts[1], "Allocation Count=3 Current="));
            CMMemoryManager::operator delete(third, 20);
        }
        CMMemoryManager::operator delete(small, 10);
        CMMemoryManager::operator delete(large, 1000);
    });
}

TEST(CMMemoryManager, MemoryUseIsWrittenWhenForcedOrChanged) {
    inFreshProcess("YES", [] {
        ovtsvc::setTraceSettings("CMMEMORYMANAGER=0x80");
        void* p = CMMemoryManager::operator new(100);
        ovtsvc::TraceCapture capture;
        CMMemoryManager::displayMemoryUse(0);
        CMMemoryManager::displayMemoryUse(0);  // nothing changed: nothing written
        // A nonzero argument forces the two lines out although nothing has changed. With the two
        // from the first call that makes 4.
        CMMemoryManager::displayMemoryUse(1);
        char current[80];
        std::snprintf(current, sizeof current, "The current amount of memory in use is  %9llu",
                      static_cast<unsigned long long>(CMMemoryManager::getCurrentAllocation()));
        auto texts = capture.texts();
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(texts[0], current);
        EXPECT_TRUE(startsWith(texts[1], "The high water amount of memory used is "));
        EXPECT_EQ(texts[2], texts[0]);

        // With the dump flag the full heap report follows.
        ovtsvc::setTraceSettings("CMMEMORYMANAGER=0x81");
        capture.clear();
        // The total is the same as at the last display, yet the report is written, so with this
        // setting it does not depend on a change.
        CMMemoryManager::displayMemoryUse(0);
        texts = capture.texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], "Contents of configuration heap follows:");
        EXPECT_EQ(texts.back(), "End contents of configuration heap");
        CMMemoryManager::operator delete(p, 100);
    });
}

TEST(CMMemoryManager, PrefixNamesTheAllocatingUnitAndFunctionFromTheInternalTrace) {
    inFreshProcess("YES", [] {
        TestEnvironment env(0x1E00);
        void* block = nullptr;
        std::string longName(200, 'f');
        void* longBlock = nullptr;
        EXPECT_TRUE(CMRecoveryFrame::closing("ZYNCCTST", "frame", [&] {
            ZYN_INTERNAL_TRACE("zyncctst", "allocatingFunction", CMConfigEnvironment::kTracePublic);
            block = CMMemoryManager::operator new(40);
            {
                // The inner scope is the current one for the second allocation, so that block gets
                // its names and not those of the outer scope.
                ZYN_INTERNAL_TRACE("zyncclng", longName.c_str(), CMConfigEnvironment::kTracePublic);
                longBlock = CMMemoryManager::operator new(8);
            }
        }));
        ASSERT_NE(block, nullptr);
        // The unit was given in lower case and is stored in upper case.
        EXPECT_STREQ(prefixOf(block)->unit, "ZYNCCTST");
        EXPECT_STREQ(prefixOf(block)->function, "allocatingFunction");
        EXPECT_STREQ(prefixOf(longBlock)->unit, "ZYNCCLNG");
        // A name of 200 characters is cut to 119 and still ends in a zero byte, which the
        // conversion to std::string relies on.
        EXPECT_EQ(std::string(prefixOf(longBlock)->function), longName.substr(0, 119));

        ovtsvc::TraceCapture capture;
        // The first part of a unit name is enough as a filter. The block made in the outer scope
        // is the older one, so it comes first, with 40 + 176 = 216 bytes.
        CMMemoryManager::heapWalk("ZYNCC", CMMemoryManager::HEAP_PRINT_FULL);
        auto texts = capture.texts();
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[1], "216 bytes of storage allocated by ZYNCCTST : allocatingFunction");
        EXPECT_EQ(texts.back(), "End contents of configuration heap");
        CMMemoryManager::operator delete(block, 40);
        CMMemoryManager::operator delete(longBlock, 8);
    });
}

TEST(CMMemoryManager, ConcurrentAllocationsKeepTotalsAndTheListIntact) {
    auto hammer = [] {
        auto report = [] {
            ovtsvc::TraceCapture capture;
            CMMemoryManager::heapWalk(nullptr, CMMemoryManager::HEAP_PRINT_FULL);
            return capture.texts();
        };
        CMMemoryManager::isHeapTracking();  // takes the first-allocation decision
        std::uint64_t before = CMMemoryManager::getCurrentAllocation();
        // Taken before the threads start, as the state that the heap must return to.
        std::vector<std::string> reportBefore = report();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([] {
                std::vector<Mixed*> held;
                for (int i = 0; i < 500; ++i) {
                    held.push_back(new Mixed);
                    // Allocating and freeing are mixed on purpose. Rounds 0, 3 and so on up to 498
                    // free 167 blocks, and the other 333 go at the end. The block freed is the
                    // thread's oldest, so newer ones are usually still linked next to it while
                    // other threads change the same list.
                    if (i % 3 == 0) {
                        delete held.front();
                        held.erase(held.begin());
                    }
                }
                for (Mixed* m : held) delete m;
            });
        for (auto& th : threads) th.join();
        EXPECT_EQ(CMMemoryManager::getCurrentAllocation(), before);
        EXPECT_EQ(report(), reportBefore);  // every tracked block left the list
    };
    // With tracking on the threads compete for both the list and the totals, without it for the
    // totals alone.
    inFreshProcess("YES", hammer);
    inFreshProcess(nullptr, hammer);
}

}  // namespace
