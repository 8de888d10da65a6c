// The crystal group that the engine's group task leaves in the group file:
// the rotational system, the count of elements and each element's
// operation, Kovalev number, axis, angle, inversion and shift; and which
// picture shows an element's operation.
#pragma once

#include <string>
#include <vector>

namespace nalbora::views {

struct GroupElement {
    std::string oper, ikov, axis, angle, inv, shift;
};

struct GroupFile {
    std::string system = "Unknown";  // "Cubic", "Hexagonal" or "Unknown"
    std::string count = "undefined";  // the element count as text, or "undefined"
    std::vector<GroupElement> elements;
    std::string message;  // empty when the file was read whole
    bool recognized = false;  // a group file was found and its head read
};

// The largest group the engine writes.
inline constexpr int kMaxGroupElements = 48;

GroupFile read_group_file(const std::string& path);

// The picture of operation k (the "ikov" value; 0 for none selected) of a
// rotational system: the number of its image, 0 when there is none.
int operation_picture(const std::string& system, int k);

}  // namespace nalbora::views
