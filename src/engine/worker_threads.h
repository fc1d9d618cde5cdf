// Work that a search run spreads over the machine's cores.
#pragma once

#include <cstddef>
#include <functional>

#include "engine/run_control.h"

namespace dopplix {

// Threads a run may keep busy, the run's own included: the machine's cores unless a test set it.
unsigned WorkerThreads();
// 0 goes back to the machine's cores.
void SetWorkerThreadsForTesting(unsigned count);

// Calls work(begin, end) for consecutive ranges of at most `chunk` indices covering [0, count),
// on control.contentWorkers threads (WorkerThreads() when it is 0). The run's own thread takes ranges
// too, and between its ranges lets the host breathe and asks the cancel question; `work` must not
// touch the host. Each range is handed to one thread only. False when the run was cancelled (some
// ranges are then left out). An exception thrown by `work` on any thread, or by the host on the
// run's own, stops every thread at its next range and is thrown again here, on the caller's thread;
// the first one wins.
bool ParallelRanges(RunControl& control, std::size_t count, std::size_t chunk,
                    const std::function<void(std::size_t begin, std::size_t end)>& work);

}  // namespace dopplix
