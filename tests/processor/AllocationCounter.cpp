/*
 * Replaces the global new and delete operators so that each allocation goes through malloc and,
 * while its thread is counting, raises a thread-local tally. start zeroes the tally and turns
 * counting on; stop turns it off and returns the tally. One count therefore covers only the
 * allocations the calling thread makes between its own start and stop.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Only the counting thread's: JUCE's timer thread posts messages meanwhile.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;

    // A zero-byte request asks malloc for one byte, so that new of size zero does not get null
    // back and throw.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void allocation_counter::start() noexcept
{
    allocations = 0;
    counting = true;
}

std::size_t allocation_counter::stop() noexcept
{
    counting = false;
    return allocations;
}

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
