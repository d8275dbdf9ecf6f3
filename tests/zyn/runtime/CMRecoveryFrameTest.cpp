#include "CMRecoveryFrame.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstring>
#include <string>
#include <thread>

#include "CMConfigEnvironment.h"
#include "CMException.h"
#include "CMRecoverableThread.h"
#include "CMThreadRecoveryEnvironmentElement.h"
#include "RWxmsg.h"
#include "RuntimeTestSupport.h"
#include "VOK1.h"
#include "ZYNErrorHandlers.h"

namespace {

TEST(CMReturnCodeTest, CodesCarryThePackageInTheHighHalf) {
    struct Case {
        CMReturnCode::_ReturnCode code;
        unsigned int value, package, error;
    } cases[] = {
        {CMReturnCode::ZYN_RC_OK, 0, 0, 0},
        {CMReturnCode::ZYN_RC_ProgramException, 0x420000u + 6006, 66, 6006},
        {CMReturnCode::ZYN_RC_QuiesceAfterException, 0x420000u + 6712, 66, 6712},
    };
    for (Case const& c : cases) {
        CMReturnCode rc(c.code);
        EXPECT_EQ(static_cast<unsigned int>(rc), c.value);
        EXPECT_EQ(rc.getPackageId(), c.package);
        EXPECT_EQ(rc.getErrorCode(), c.error);
    }
}

TEST(CMExceptionTest, TypeTextsAndAssignmentFromAReturnCode) {
    struct Case {
        CMReturnCode::_ReturnCode code;
        char const* type;
    } cases[] = {
        {CMReturnCode::ZYN_RC_ProgramException, "Program exception caught"},
        {CMReturnCode::ZYN_RC_DeadlockAverted, "Deadlock condition averted"},
        {CMReturnCode::ZYN_RC_OutOfStorage, "Ran out of main storage"},
        {CMReturnCode::ZYN_RC_RogueWaveError, "Rogue Wave ran out of main storage"},
        {CMReturnCode::ZYN_RC_LockTableFull, "Unknown Exception"},
        {CMReturnCode::ZYN_RC_QuiesceAfterException, "Unknown Exception"},
    };
    for (Case const& c : cases) EXPECT_STREQ(CMException(c.code, 1, 0).getExceptionType(), c.type);

    CMException x(CMReturnCode::ZYN_RC_DeadlockAverted, 1, 77);
    x.logExceptionMessage(nullptr);
    ASSERT_TRUE(x.displayOK());
    x = CMReturnCode(CMReturnCode::ZYN_RC_OutOfStorage);
    EXPECT_EQ(static_cast<unsigned int>(x), fullCode(6158));
    EXPECT_EQ(x.isRecoverable(), 0);
    EXPECT_EQ(x.displayOK(), 0);
    EXPECT_EQ(x.getRaisedCode(), 0u);
}

class RecoveryFrameTest : public ::testing::Test {
  protected:
    TestEnvironment env_;
    ovtsvc::TraceCapture capture_;
};

TEST_F(RecoveryFrameTest, RaiseThroughPassingOnAndClosingFramesIsDisplayedOnce) {
    struct Case {
        int recoverable;
        int quiesces;
    } cases[] = {{0, 2}, {1, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.recoverable);
        capture_.clear();
        env_.quiesces = 0;
        int destroyed = 0;
        struct Guard {
            int& count;
            ~Guard() { ++count; }
        };
        CMException caught;
        bool completed = CMRecoveryFrame::closing(
            "OUTERUNT", "outerFunction",
            [&] {
                bool inner = CMRecoveryFrame::passingOn("INNERUNT", "innerFunction", [&] {
                    Guard guard{destroyed};
                    CMRecoveryFrame::raise(
                        CMException(CMReturnCode::ZYN_RC_DeadlockAverted, c.recoverable, 0));
                    ADD_FAILURE() << "the raise returned";
                });
                ADD_FAILURE() << "the passing-on frame went on, result " << inner;
            },
            &caught);
        EXPECT_FALSE(completed);
        EXPECT_EQ(destroyed, 1);  // scoped guards between raise and frame run
        EXPECT_EQ(static_cast<unsigned int>(caught), fullCode(6157));
        EXPECT_EQ(caught.isRecoverable(), c.recoverable);
        EXPECT_EQ(countLines(capture_, "ZYNCM037E"), 1);
        EXPECT_EQ(countLines(capture_,
                             "ZYNCM037E Deadlock condition averted Exception caught in "
                             "Unit INNERUNT  Function innerFunction"),
                  1);
        EXPECT_EQ(env_.quiesces.load(), c.quiesces);
        if (c.quiesces > 0) {
            EXPECT_EQ(env_.lastQuiesce.load(), fullCode(6712));
        }
        EXPECT_EQ(CMConfigEnvironment::getActiveThread(), nullptr);  // adopted object removed
    }
}

TEST_F(RecoveryFrameTest, PassingOnFrameWithoutOuterFrameReturnsItsFailure) {
    CMException caught;
    bool completed = CMRecoveryFrame::passingOn(
        "ONLYUNIT", "only",
        [] { CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_OutOfStorage, 1, 0)); },
        &caught);
    EXPECT_FALSE(completed);
    EXPECT_EQ(caught.getErrorCode(), 6158u);
    EXPECT_EQ(countLines(capture_, "ZYNCM037E"), 1);
}

TEST_F(RecoveryFrameTest, RaiseWithoutFrameDoesNotHappen) {
    EXPECT_FALSE(CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_OutOfStorage, 1, 0)));
    EXPECT_EQ(countLines(capture_, "ZYNCM037E"), 0);
}

TEST_F(RecoveryFrameTest, KitErrorsRaiseOnTheCurrentFrameOnly) {
    ZYNRWErrorHandler(RWxmsg("outside every frame"));  // returns: the kit goes on
    CMException caught;
    EXPECT_FALSE(CMRecoveryFrame::closing(
        "KITUNIT", "kit", [] { ZYNRWErrorHandler(RWxmsg("inside a frame")); }, &caught));
    EXPECT_EQ(static_cast<unsigned int>(caught), fullCode(6159));
    EXPECT_TRUE(caught.isRecoverable());
    EXPECT_EQ(env_.quiesces.load(), 0);
}

TEST(RecoveryFrameNoEnvironmentTest, FramesOnlyLeaveTheRegion) {
    ovtsvc::TraceCapture capture;
    bool wentOn = false;
    bool completed = CMRecoveryFrame::closing("PROXYUNT", "proxy", [&] {
        wentOn = !CMRecoveryFrame::raise(CMException(CMReturnCode::ZYN_RC_OutOfStorage, 1, 0));
    });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(wentOn);
    EXPECT_EQ(countLines(capture, "ZYNCM037E"), 0);
}

// Real faults, not raises of the signal: each must resume the frame as exception 6006.
void writeToProtectedPage() {
    long page = sysconf(_SC_PAGESIZE);
    void* p = mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    *static_cast<volatile int*>(p) = 1;
    munmap(p, static_cast<std::size_t>(page));
}
void executeTrap() {
    __builtin_trap();
}
void divideByZero() {
#if defined(__x86_64__)
    int zero = 0;
    int eax = 1, edx = 0;
    asm volatile("idivl %2" : "+a"(eax), "+d"(edx) : "r"(zero));
#else
    raise(SIGFPE);
#endif
}
void busError() {
    raise(SIGBUS);
}

TEST_F(RecoveryFrameTest, TrappedFaultResumesTheFrameAsProgramException) {
    struct Case {
        char const* name;
        void (*fault)();
        int signal;
    } cases[] = {
        {"segv", writeToProtectedPage, SIGSEGV},
        {"ill", executeTrap, SIGILL},
        {"fpe", divideByZero, SIGFPE},
        {"bus", busError, SIGBUS},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        capture_.clear();
        env_.quiesces = 0;
        CMException caught;
        bool completed = CMRecoveryFrame::closing(
            "FAULTUNT", "faulting",
            [&] {
                // An exception already stored in the element is replaced by the fault's.
                CMConfigEnvironment::getConfigEnvironment()
                    ->getCurrentRecoveryElement()
                    ->setException(CMException(CMReturnCode::ZYN_RC_DeadlockAverted, 1, 0));
                c.fault();
                ADD_FAILURE() << "the fault went on";
            },
            &caught);
        EXPECT_FALSE(completed);
        EXPECT_EQ(static_cast<unsigned int>(caught), fullCode(6006));
        EXPECT_EQ(caught.getRaisedCode(), static_cast<unsigned int>(c.signal));
        EXPECT_EQ(caught.isRecoverable(), 0);
        EXPECT_EQ(env_.quiesces.load(), 1);
        EXPECT_EQ(countLines(capture_,
                             "ZYNCM037E Program exception caught Exception caught in "
                             "Unit FAULTUNT  Function faulting"),
                  1);
        // The thread is back outside every frame and may open the next one.
        EXPECT_EQ(CMConfigEnvironment::getActiveThread(), nullptr);
        EXPECT_FALSE(CMRecoveryFrame::inFrame());
        EXPECT_TRUE(CMRecoveryFrame::closing("NEXTUNIT", "next", [] {}));
    }
}

TEST_F(RecoveryFrameTest, FaultInNestedFrameIsCaughtThereAndOuterFrameGoesOn) {
    bool outerWentOn = false;
    bool completed = CMRecoveryFrame::closing("OUTERUNT", "outer", [&] {
        EXPECT_FALSE(CMRecoveryFrame::closing("INNERUNT", "inner", [] { executeTrap(); }));
        CMRecoverableThread* self = CMConfigEnvironment::getActiveThread();
        ASSERT_NE(self, nullptr);
        EXPECT_EQ(self->getRecoveryDepth(), 1);
        EXPECT_STREQ(self->getCurrentRecoveryElement()->getUnit(), "OUTERUNT");
        outerWentOn = true;
    });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(outerWentOn);
}

TEST_F(RecoveryFrameTest, AdoptedThreadLeavesTheTableWithItsOutermostFrame) {
    std::thread worker([&] {
        int before = env_.getThreadTable().count();
        CMRecoverableThread* inside = nullptr;
        CMThreadRecoveryEnvironmentElement* firstInner = nullptr;
        CMRecoveryFrame::closing("ADOPTUNT", "outer", [&] {
            inside = CMConfigEnvironment::getActiveThread();
            EXPECT_EQ(env_.getThreadTable().count(), before + 1);
            CMRecoveryFrame::closing("ADOPTUNT", "first", [&] {
                firstInner = inside->getCurrentRecoveryElement();
                firstInner->setException(CMException(CMReturnCode::ZYN_RC_OutOfStorage, 1, 0));
            });
            CMRecoveryFrame::closing("OTHERUNT", "second", [&] {
                // The element at that depth is reused, renamed and emptied.
                CMThreadRecoveryEnvironmentElement* e = inside->getCurrentRecoveryElement();
                EXPECT_EQ(e, firstInner);
                EXPECT_STREQ(e->getUnit(), "OTHERUNT");
                EXPECT_EQ(static_cast<unsigned int>(*e->getCurrentException()), 0u);
            });
        });
        EXPECT_NE(inside, nullptr);
        EXPECT_EQ(env_.getThreadTable().count(), before);
        EXPECT_EQ(CMConfigEnvironment::getActiveThread(), nullptr);
    });
    worker.join();
}

TEST_F(RecoveryFrameTest, DisplayOfAnExceptionAlreadyDisplayedWritesNothing) {
    CMRecoveryFrame::closing("DISPUNIT", "display", [&] {
        CMThreadRecoveryEnvironmentElement* e = env_.getCurrentRecoveryElement();
        e->setException(CMException(CMReturnCode::ZYN_RC_OutOfStorage, 1, 0));
        env_.displayException("DISPUNIT", "display");
        EXPECT_EQ(countLines(capture_, "ZYNCM037E"), 1);
        EXPECT_GT(countLines(capture_, "Dump of all registered threads follows"), 0);
        capture_.clear();
        env_.displayException("DISPUNIT", "display");
        EXPECT_TRUE(capture_.texts().empty());
    });
}

}  // namespace
