// A small Btrfs (or XFS) image on a loop device, mounted for the life of a test: a file system
// that can clone files, where the machine lets a test make one.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace dopplix::test_support {

class ReflinkFileSystem {
public:
    // Makes the image in `scratch` and mounts it on the existing folder `at`. mounted() says
    // whether it worked, reason() why not.
    ReflinkFileSystem(const std::string& scratch, std::string at) : at_(std::move(at)) {
        const std::string image = scratch + "/reflink.img";
        std::string make;
        // Btrfs needs about 114 MiB, XFS 300 MiB; the image is sparse either way.
        if (::access("/usr/sbin/mkfs.btrfs", X_OK) == 0 || ::access("/sbin/mkfs.btrfs", X_OK) == 0)
            make = "truncate -s 128M '" + image + "' && mkfs.btrfs -q '" + image + "'";
        else if (::access("/usr/sbin/mkfs.xfs", X_OK) == 0 || ::access("/sbin/mkfs.xfs", X_OK) == 0)
            make = "truncate -s 320M '" + image + "' && mkfs.xfs -q '" + image + "'";
        if (make.empty()) {
            reason_ = "neither mkfs.btrfs nor mkfs.xfs is installed (btrfs-progs, xfsprogs)";
            return;
        }
        if (std::system((make + " >/dev/null 2>&1").c_str()) != 0) {
            reason_ = "the file system image could not be made";
            return;
        }
        mounted_ = std::system(("mount -o loop '" + image + "' '" + at_ + "' >/dev/null 2>&1").c_str()) == 0;
        if (!mounted_) reason_ = "mounting an image on a loop device is refused here";
    }
    ~ReflinkFileSystem() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    ReflinkFileSystem(const ReflinkFileSystem&) = delete;
    ReflinkFileSystem& operator=(const ReflinkFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

private:
    std::string at_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace dopplix::test_support
