// A tiny tmpfs mounted for the life of a test, so that writes meet a full disk.
#pragma once

#include <sys/mount.h>

#include <string>

namespace dopplix::test_support {

class SmallFileSystem {
public:
    // Mounts 64 KiB on the existing folder `at`; mounted() says whether the kernel let us.
    explicit SmallFileSystem(std::string at) : at_(std::move(at)) {
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::string at_;
    bool mounted_ = false;
};

}  // namespace dopplix::test_support
