// Process-wide test hooks, each set for one scope: the guard puts its hook back to rest when it
// goes, also when a failed assertion ends the test early, so that no hook leaks into later tests.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>

#include "engine/batched_lookups.h"
#include "engine/file_access.h"
#include "engine/worker_threads.h"

namespace dopplix::test_support {

// Any hook set through a function: `set(value)` now, `set(resting)` when the guard goes. The
// guards below name the engine's; hooks of the layers above use this one directly.
template <typename Value>
class HookGuard {
public:
    using Setter = void (*)(Value);
    HookGuard(Setter set, Value value, Value resting) : set_(set), resting_(std::move(resting)) { set_(std::move(value)); }
    ~HookGuard() { set_(std::move(resting_)); }
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;

private:
    Setter set_;
    Value resting_;
};

// Opens of the paths that `failWhen` picks, or of the paths given, fail as if access were denied.
// Declare it after whatever `failWhen` refers to, so that it goes first.
class OpenFailureGuard : HookGuard<std::function<bool(const std::string&)>> {
public:
    explicit OpenFailureGuard(std::function<bool(const std::string&)> failWhen)
        : HookGuard(SetOpenFailureForTesting, std::move(failWhen), {}) {}
    explicit OpenFailureGuard(std::set<std::string> paths)
        : OpenFailureGuard([paths = std::move(paths)](const std::string& p) { return paths.count(p) != 0; }) {}
};

// Runs spread their work over `count` threads, the run's own included.
class WorkerThreadsGuard : HookGuard<unsigned> {
public:
    explicit WorkerThreadsGuard(unsigned count) : HookGuard(SetWorkerThreadsForTesting, count, 0) {}
};

// Size lookups go to the kernel in batches, or one by one when `enabled` is false.
class BatchedLookupsGuard : HookGuard<bool> {
public:
    explicit BatchedLookupsGuard(bool enabled) : HookGuard(SetBatchedLookupsForTesting, enabled, true) {}
};

}  // namespace dopplix::test_support
