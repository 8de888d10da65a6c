#pragma once
// PNTFILE as the older engine reads and makes it: the q-mesh divisions and
// the list of q-points of the susceptibility tasks.  The points land in the
// newer engine's q-point record (nqdiv, nqpnt, qpnt; qwgt when the file is
// made), which the response tasks read; the older file has no coarse mesh,
// no cell section and no "overwrite=false".

#include <array>
#include <string>

#include "engine/memory_book.h"
#include "kmesh/group_ops.h"
#include "settings/pntfile.h"
#include "structure/structure_record.h"

namespace devuzu6 {

struct OlderPntContext {
    std::string inpinfo;   // input codes of the control file: "pnt" reads the file
    std::string runmode;   // output codes: "pnt" (and no input "pnt") makes it
    std::string path;      // project + ".pnt"
    const zivazo::StructureRecord* str = nullptr;  // rlat, btoa, ctoa
    std::array<int, 3> ndiv{};                     // the INIFILE's "ndiv(:)"
    const kmesh::GroupOps* ops = nullptr;          // the group's operations
    engine::MemoryBook* memory = nullptr;
};

// READPNT: reads PNTFILE when INPINFO lists "pnt", makes it from the
// irreducible points of the q-mesh "ndiv(:)" when only RUNMODE does, and
// otherwise leaves the record untouched.  Either way the file is written
// anew with its comments aligned.
void older_READPNT(zivazo::QPointRecord& rec, const OlderPntContext& ctx);

// SYMQVEC: the classes of operations that carry q to one mesh point of the
// mesh whose dual vectors are `mesh` (rows); images differing by a
// reciprocal vector are distinct.  Stops when an image is not a mesh point.
zivazo::QStar SYMQVEC(const zivazo::Vec3& q, const kmesh::Mat3& mesh, const kmesh::GroupOps& ops);

}  // namespace devuzu6
