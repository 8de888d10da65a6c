#pragma once
// The transport kernel of a frequency pair: per k-point the band pairs'
// products of two resonances (tetrahedron pair weights inside the
// selection, a tetrahedron and a point resonance in the mixed cases, two
// point resonances outside) times the velocity products, and after the
// k loop the point-group average.

#include "transport/transport_task.h"

#include "optics/optics_task.h"

namespace transport {

// TRA_TRAINT: the contribution of point ik with its weight kweight (the
// band pass's integration weight, summing to 2 over the zone).
void TRA_TRAINT(TransportTask& task, int ik, int i, int j, cplx w1, cplx w2, double kweight);
// TRA_TRAACC: the group average of the pair's kernel, times -4.
void TRA_TRAACC(TransportTask& task, int i, int j, const optics::PointGroup& group);

}  // namespace transport
