/** @file
  RunCatchingFaults: a SIGSEGV or SIGBUS handler, on a stack of its own (the
  fault may be a stack overflow), that jumps back to the body's caller.
**/
#include "FaultGuard.h"

#include <gtest/gtest.h>

#include <setjmp.h>
#include <signal.h>

#include <csignal>

namespace CxlTest {

namespace {

sigjmp_buf                 mReturn;
volatile std::sig_atomic_t mArmed = 0;
volatile int               mSignal;
void *volatile mAddress;
alignas (16) unsigned char mStack[64 * 1024];

void
OnFault (int Signal, siginfo_t *Info, void *)
{
  if (mArmed == 0) {
    // Not ours: end the process as the signal would have.
    std::signal (Signal, SIG_DFL);
    std::raise (Signal);
    return;
  }

  mArmed   = 0;
  mSignal  = Signal;
  mAddress = Info->si_addr;
  siglongjmp (mReturn, 1);
}

}  // namespace

bool
RunCatchingFaults (
  const char                   *What,
  const std::function<void ()> &Body
)
{
  stack_t Stack = {};
  stack_t OldStack;
  Stack.ss_sp   = mStack;
  Stack.ss_size = sizeof (mStack);
  sigaltstack (&Stack, &OldStack);

  struct sigaction Action = {};
  struct sigaction OldSegv;
  struct sigaction OldBus;
  Action.sa_sigaction = OnFault;
  Action.sa_flags     = SA_SIGINFO | SA_ONSTACK;
  sigemptyset (&Action.sa_mask);
  sigaction (SIGSEGV, &Action, &OldSegv);
  sigaction (SIGBUS, &Action, &OldBus);

  bool Faulted = false;
  // The mask is saved too: the jump leaves the handler with the signal blocked.
  if (sigsetjmp (mReturn, 1) == 0) {
    mArmed = 1;
    Body ();
    mArmed = 0;
  } else {
    Faulted = true;
  }

  sigaction (SIGSEGV, &OldSegv, nullptr);
  sigaction (SIGBUS, &OldBus, nullptr);
  sigaltstack (&OldStack, nullptr);
  if (Faulted) {
    ADD_FAILURE () << What << " faulted: " << ((mSignal == SIGBUS) ? "SIGBUS" : "SIGSEGV") << " at address " << mAddress;
  }

  return !Faulted;
}

}  // namespace CxlTest
