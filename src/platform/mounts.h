// What the mounted file systems are, as the kernel's mount table tells.
#pragma once

#include <string>

namespace platform {

// True when the folder `path`, or its nearest existing parent, lies on an
// optical disc: on a file system of type iso9660 or udf, or on one mounted
// from a /dev/sr device. False when the path has no existing part.
bool IsOnOpticalMedia(const std::string& path);

// Tests give the mount table (in the form of /proc/self/mountinfo) through a
// function of their own; nullptr restores the kernel's.
using MountTableReader = std::string (*)();
void setMountTableReader(MountTableReader reader);

}  // namespace platform
