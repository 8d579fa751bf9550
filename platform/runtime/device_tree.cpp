/*
 * Holds the one process-wide device tree, built with its defaults on first use and replaced by
 * swapping.
 */
#include "platform/runtime/device_tree.h"

#include <utility>

namespace platform {

namespace {
DeviceTree& Tree() {
    static DeviceTree tree;
    return tree;
}
} // namespace

const DeviceTree& CurrentDeviceTree() {
    return Tree();
}

DeviceTree SetDeviceTree(DeviceTree tree) {
    std::swap(Tree(), tree);
    return tree;
}

} // namespace platform
