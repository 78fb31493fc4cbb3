// Counts heap allocations while a test asks it to. The test programs that use
// it link tests/support/alloc_counter.cpp, which replaces operator new.
#pragma once

namespace drune::testing {

// Starts counting from zero.
void StartCountingAllocations();
// Stops counting; the allocations made since the start.
long StopCountingAllocations();

}  // namespace drune::testing
