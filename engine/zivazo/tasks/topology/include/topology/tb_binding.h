#pragma once
// The tight-binding band step as the topology task reads it: the model's
// basis, its eigenvector records and its overlap matrix at any k, and the
// band window over its band energies.

#include "topology/tb_links.h"

#include <utility>

namespace tbmodel {
struct FtbRun;
}

namespace topology {

// The run must have written its band-mesh eigenvectors of every band
// (window 1..nbnd) and keeps its model matrices for the overlaps.
TbLinkModel tb_link_model(tbmodel::FtbRun& run);

// GET_BAND_WINDOW over the run's band-mesh energies.
std::pair<int, int> tb_band_window(const tbmodel::FtbRun& run, double centre, double lo, double hi);

}  // namespace topology
