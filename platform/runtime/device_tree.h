#pragma once
// Where this machine's serial devices are looked for: the device folder ("/dev", with udev's
// serial/by-id and serial/by-path links below it) and sysfs ("/sys"). Tests and benchmarks point
// both at folders of their own (symbolic links to pseudo-terminals, a fake sysfs) before any port,
// selector or window exists; the program keeps the defaults.
//
// Threading: set while no other thread looks; read from any thread.

#include <string>

namespace platform {

struct DeviceTree {
    std::string devFolder = "/dev";
    std::string sysfsRoot = "/sys";

    bool IsMachines() const { return devFolder == "/dev" && sysfsRoot == "/sys"; }
};

const DeviceTree& CurrentDeviceTree();
// Returns the tree used until now.
DeviceTree SetDeviceTree(DeviceTree tree);

} // namespace platform
