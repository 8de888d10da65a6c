#pragma once
// PNTFILE, the run's q-points: read with the fine and coarse q-meshes it
// describes, or generated from the k-mesh and written for a later run.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kmesh/makettr.h"
#include "structure/structure_record.h"

namespace zivazo {

struct QPointRecord {
    std::array<int, 3> nqdiv{}, ncdiv{};
    std::array<Vec3, 3> qcell{};
    Vec3 qshift{};
    int nqpnt = 0, ncpnt = 0;
    std::vector<Vec3> qpnt, cpnt;
    std::vector<double> qwgt, cwgt;
    kmesh::GridIndex qmap, qops, cmap, cops;
    kmesh::TetraTable qtetra{}, ctetra{};
};

struct PntContext {
    std::string inpinfo;             // INPINFO of the control file
    std::string runmode;             // RUNMODE of the control file
    std::string project;             // project string: the file is project + "." + identifier
    std::string identifier = "pnt";
    const StructureRecord* str = nullptr;
    std::array<int, 3> ndiv{};       // k-mesh divisions of the main settings
    kmesh::Mat3 ksteps{}, kdual{};   // the k-mesh's step and dual vectors (columns)
    const kmesh::GroupOps* ops = nullptr;
    Vec3 cube_point{};               // the point of the task grid cube
};

// READPNT: reads PNTFILE when INPINFO names it, generates it when only
// RUNMODE does, and otherwise leaves the record unchanged.
void READPNT(QPointRecord& rec, const PntContext& ctx);

// INI_READPNT_SYMQ: the classes of operations that carry q to the same mesh
// point; nGeq (size of the last class) and nSgq (number of classes).
struct QStar {
    int nGeq = 0, nSgq = 0;
    std::vector<std::vector<int>> classes;
};
QStar INI_READPNT_SYMQ(const Vec3& q, const kmesh::Mat3& kdual, const kmesh::GroupOps& ops,
                       std::string_view routine = "INI_READPNT_SYMQ");

}  // namespace zivazo
