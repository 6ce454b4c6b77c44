// SPDX-License-Identifier: MIT
// Allocation faults for tests: the test program's operator new counts the allocations made
// while it is armed and makes the one a test picks fail (or every one from it on) by throwing
// std::bad_alloc, as an exhausted heap does. Allocations made by the test's own code while
// the engine calls it (its callback, its error box) are not counted: a host's callback is C
// and cannot throw into the engine. The counters are shared by all threads; arming and
// disarming belong to the test's thread.
#pragma once

#include <cstdint>

namespace allocfaults {

// Whether this program's allocations can be made to fail: not under the thread sanitizer,
// whose runtime keeps operator new for itself.
bool Available();

// Counts from 1 the allocations from now on; the `failAt`-th fails, and with `persistent`
// every later one too. 0: none fails, they are only counted.
void Arm(std::uint64_t failAt, bool persistent);
// Stops counting and failing.
void Disarm();
// Allocations counted since Arm.
std::uint64_t Count();
// Allocations made to fail since Arm.
std::uint64_t Failures();

// While one exists on a thread, that thread's allocations are neither counted nor failed.
class Suspend {
  public:
    Suspend();
    ~Suspend();
    Suspend(const Suspend&) = delete;
    Suspend& operator=(const Suspend&) = delete;
};

}  // namespace allocfaults
