/*
 * Dot and cross products of three-component vectors, used in reading structures for determinants,
 * the inverse strain and the reciprocal lattice.
 */
#include "structure/structure_record.h"

namespace zivazo {

double dot(const Vec3& u, const Vec3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

Vec3 cross(const Vec3& u, const Vec3& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// The product is complete before it is assigned, so result may be the same object as u or v.
void STR_VECPRD(Vec3& result, const Vec3& u, const Vec3& v) { result = cross(u, v); }

}  // namespace zivazo
