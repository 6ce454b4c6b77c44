// SPDX-License-Identifier: MIT
#include "tests/engine/allocation_faults.h"

// The thread sanitizer's runtime defines operator new and delete itself.
#if defined(__SANITIZE_THREAD__)
#define VARNOK_REPLACE_NEW 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARNOK_REPLACE_NEW 0
#endif
#endif
#ifndef VARNOK_REPLACE_NEW
// Reached only when neither check above detected the thread sanitizer; both of those branches
// define 0.
#define VARNOK_REPLACE_NEW 1
#endif

#include <atomic>
#include <cstdlib>
#include <new>

namespace allocfaults {
namespace {

std::atomic<bool> armed{false};
std::atomic<std::uint64_t> counted{0};
std::atomic<std::uint64_t> failed{0};
std::atomic<std::uint64_t> failAt{0};
std::atomic<bool> persistent{false};
// A per-thread count rather than a flag, so nested Suspend objects keep allocations unaffected
// until the outermost one is destroyed.
thread_local int suspended = 0;

// Whether this allocation is to fail.
bool Fails() {
    if (!armed.load(std::memory_order_relaxed) || suspended > 0)
        return false;
    // n numbers this allocation from 1. With Arm(3,false), allocations 1 and 2 pass, 3 fails and 4
    // onward pass; with Arm(3,true), 3 onward all fail.
    const std::uint64_t n = counted.fetch_add(1) + 1;
    const std::uint64_t at = failAt.load();
    // at == 0 means allocations are only counted, never failed.
    if (at == 0 || n < at || (n > at && !persistent.load()))
        return false;
    failed.fetch_add(1);
    return true;
}

void* Allocate(std::size_t size) {
    if (Fails())
        throw std::bad_alloc();
    // malloc(0) may return null, which the next check would take for failure, so at least one byte
    // is asked for.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (Fails())
        throw std::bad_alloc();
    std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment. For example, size 10 with
    // alignment 16 becomes 16, and size 0 becomes 0, which is then replaced by one alignment.
    std::size_t rounded = (size + align - 1) / align * align;
    void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded);
    if (!p)
        throw std::bad_alloc();
    return p;
}

}  // namespace

bool Available() {
    return VARNOK_REPLACE_NEW != 0;
}

void Arm(std::uint64_t at, bool fromThenOn) {
    // The counters and settings are set before armed, so no allocation is counted against the
    // previous run's failAt.
    counted = 0;
    failed = 0;
    failAt = at;
    persistent = fromThenOn;
    armed = true;
}

void Disarm() {
    armed = false;
}

std::uint64_t Count() {
    return counted.load();
}

std::uint64_t Failures() {
    return failed.load();
}

Suspend::Suspend() {
    ++suspended;
}

Suspend::~Suspend() {
    --suspended;
}

}  // namespace allocfaults

#if VARNOK_REPLACE_NEW
// The program's allocation functions. The nothrow forms answer nullptr where the others throw.
void* operator new(std::size_t size) {
    return allocfaults::Allocate(size);
}
void* operator new[](std::size_t size) {
    return allocfaults::Allocate(size);
}
// The nothrow forms turn the bad_alloc from Allocate, whether from Fails or from malloc, into
// nullptr.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocfaults::Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocfaults::Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocfaults::AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocfaults::AllocateAligned(size, alignment);
}
void operator delete(void* p) noexcept {
    // Both malloc and aligned_alloc memory is released by std::free, so every delete form below
    // does the same.
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
#endif
