/*
 * Checks the tables of q and the reach of the rotation data first, then turns each operation of
 * the first star member into its image data.
 */
#include "bandmode/images_of_q.h"

#include "engine/run_stop.h"
#include "kmesh/qpoint_tables.h"
#include "scfsetup/space_group_setup.h"

#include <string>

namespace bandmode {

std::vector<lrt_kernel::ImageOperation> images_of_q(const scfsetup::GroupSetup& group, const kmesh::QTables& q, int lmax,
                                                    const char* piece, const char* rotated) {
    if (q.ISTAR.empty() || q.ISTAR[0].empty())
        engine::TERMINATE(std::string("<") + piece + ">:: the tables of q hold no group of q.");
    if (group.rot.lrotg < lmax)
        engine::TERMINATE(std::string("<") + piece + ">:: the rotation data of the space group reach l = " +
                          std::to_string(group.rot.lrotg) + "; the " + rotated + " is rotated up to l = " + std::to_string(lmax) + ".");
    std::vector<lrt_kernel::ImageOperation> images;
    // The images keep the order of ISTAR[0]; average_over_group_of_q looks up each element's
    // translation by the same index.
    for (int e : q.ISTAR[0]) images.push_back(lrt_kernel::image_operation(group.group, group.rot, e));
    return images;
}

}  // namespace bandmode
