#pragma once

#include <cstddef>

/** Counts the allocations that the thread which started counting makes until it stops. */
namespace allocation_counter
{
void start() noexcept;
std::size_t stop() noexcept;
} // namespace allocation_counter
