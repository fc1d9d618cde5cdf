// A folder bound at a second place for the life of a test, as `mount --bind` does, in a mount
// namespace of the test's own: nothing outside the test process sees it, and nothing stays mounted
// however the test ends.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace dopplix::test_support {

class BindMount {
public:
    // Binds `source` at the existing folder `target`; mounted() says whether the kernel let us,
    // refusal() why not. The namespace is the calling thread's from then on, and that of the
    // threads and processes it starts (the file operations of a test run on its thread).
    BindMount(const std::string& source, std::string target) : target_(std::move(target)) {
        if (!PrivateNamespace(refusal_)) return;
        mounted_ = ::mount(source.c_str(), target_.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (!mounted_) refusal_ = std::string("mount --bind: ") + std::strerror(errno);
    }
    ~BindMount() {
        if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& refusal() const { return refusal_; }

private:
    // Once per thread: a copy of the mount tree, with no mount made in it passed on to the
    // system's.
    static bool PrivateNamespace(std::string& refusal) {
        thread_local std::string failure = [] {
            if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return std::string("private mounts: ") + std::strerror(errno);
            return std::string();
        }();
        refusal = failure;
        return failure.empty();
    }

    std::string target_;
    bool mounted_ = false;
    std::string refusal_;
};

}  // namespace dopplix::test_support
