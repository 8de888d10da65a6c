#pragma once
// TRA_TTRTRA: the tetrahedron weights of one frequency pair: per pair of
// selected states and kinds of the two Green functions (advanced,
// retarded) the weight of the integral of a quantity over
// (w1 - a1(k))(w2 - a2(k)), and per state and frequency that of one
// resolvent, handed from the weights-mesh tetrahedra to the corners of the
// integration mesh's tetrahedra.  The tetrahedra of every point are found
// once from the mesh.

#include "transport/transport_task.h"

#include "tetrahedra/band_pass.h"
#include "tetrahedra/fine_in_coarse.h"

namespace transport {

class TransportWeights {
public:
    explicit TransportWeights(const tetrahedra::BandPassMeshes& meshes);
    void weights(TransportTask& task, int i, int jj, cplx w1, cplx w2) const;

private:
    tetrahedra::FineInCoarse placement_;
};

}  // namespace transport
