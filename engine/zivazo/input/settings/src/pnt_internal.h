#pragma once
// Pieces shared by the reading and the generation branch of PNTFILE.

#include <string>

#include "settings/pntfile.h"

namespace zivazo {

struct QMesh {
    kmesh::MeshReduction red;
};

std::string pnt_file_name(const PntContext& ctx);
QMesh build_q_mesh(const std::array<int, 3>& m, const std::array<Vec3, 3>& cell, const Vec3& shift, const PntContext& ctx);
void install_fine(QPointRecord& rec, const QMesh& m);
void install_coarse(QPointRecord& rec, const QMesh& m);
void read_pnt_file(QPointRecord& rec, const PntContext& ctx);
void generate_pnt_file(QPointRecord& rec, const PntContext& ctx);

}  // namespace zivazo
