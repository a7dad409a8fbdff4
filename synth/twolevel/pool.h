// The memory pool of prime and negate: free lists of 8-byte units in 32 size classes and a
// first-fit list of larger blocks, over the arena's break. Nothing in the two programs takes
// from it; its area and used bytes are the "memory" line of prime's statistics report, and its
// exhaustion (SIGUSR1) is their lack-of-memory exit. Also the polled CPU-time limit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velquor::twolevel {

void* mem_init2();
void* mem_alloc2(std::size_t size);
int mem_free2(void* block, std::size_t size);
std::size_t mem_inq_area2();
void* mem_inq_base2();
std::size_t mem_inq_used2();

using PoolHandler = void (*)();
PoolHandler mem_set_memory_handler(PoolHandler fn);
PoolHandler mem_set_timer_handler(PoolHandler fn);

// Test support: forget every block and start again from the current break.
void mem_reset2();

// The polled limit, in whole seconds of processor time.
void pctimer_init(long limit);
int pctimer_poll();
int pctimer_inhibit();
int pctimer_allow();

}  // namespace velquor::twolevel
