#pragma once
// The topology drivers of the LMTO bands: the Berry-field pass of the
// schemes chern, z2inv and trims (LMT_TOPFLD) and the link pass of the
// scheme weyls (LMT_TOPLNK).  They share the band window, the surfaces and
// the mesh, the link routines and the TOPFILE writer with the tight-binding
// drivers; the overlaps of the LMTO states at the two ends of a link come
// from the polarizability pieces with the plane wave exp(i q r) of the link
// vector q as the perturbation: its matrix between the states at k + q
// (rows) and at k (columns) is the overlap of their periodic parts.

#include "topology/lmto_links.h"
#include "topology/topfile_writer.h"

#include <functional>
#include <utility>
#include <vector>

namespace topology {

// The two ends of the current link as the overlap chain sees them: the
// k-vectors (units 2 pi / a) of the first end and of the second, k + q.
struct LinkEnds {
    Vec3 k{}, kq{};
};

// The band-pair matrix the chain leaves: M(b', b), b' a state at k + q, b
// one at k, both nspin (band - 1) + spin; side n, row fastest.
struct LinkBandMatrix {
    int n = 0;
    std::vector<cplx> v;
    cplx operator()(int r, int c) const { return v[static_cast<std::size_t>((r - 1) + n * (c - 1))]; }
};

// The polarizability and response pieces the drivers call, bound to the
// band pass of the run.
struct LmtoOverlapChain {
    // PLWCRD: the perturbation set of the link vector q; returns its count.
    std::function<int(const Vec3& q)> plane_wave_set;
    // PLZ_PLWMAT, PLZ_PLWSET and PLZ_BLOCHSUM of member j of the set: the
    // radial file, the interstitial table and the Bloch-sum file.
    std::function<void(int j)> set_up;
    // PLZ_GETVEC, LRT_OVRKQ, PLZ_PHASES and PLZ_WFPROD on the coefficients
    // of the two ends (the task's COEF1, COEF2 and the third-block sets).
    std::function<LinkBandMatrix(const TopologyTask& task, const LmtoLinkCoefficients& x, const LinkEnds& ends)> link;
    // Closes the radial file and the Bloch-sum file with status DELETE.
    std::function<void()> close_scratch;
    // LRT_GETCOEF for the link pass: the coefficients of mesh point k (group
    // element g) and of its neighbour k1 (g1) into the task's arrays; returns
    // the k-vectors of the two ends.
    std::function<LinkEnds(TopologyTask& task, LmtoLinkCoefficients& x, int k, int g, int k1, int g1)> read_coefficients;
};

struct LmtoTopologyRun {
    TopologyTask* task = nullptr;
    LmtoLinkModel model;
    LmtoLinkCoefficients coefficients;
    LmtoOverlapChain chain;
    TopfileInputs file;
    bool topfile = false;  // TOPFILE present
    int hub_scheme = 0;    // HUBFILE scheme code
    // The mesh tables of the task's k-points (signed irreducible point and
    // group entry of mesh point (i1, i2, i3); for the surfaces i3 is the
    // surface number from 0), and whether a vector is a reciprocal-lattice
    // vector (a plaquette spanned by two of them is a closed torus).
    std::function<int(int, int, int)> kmeshidx;
    std::function<int(int, int, int)> kmeshgrp;
    std::function<bool(const Vec3&)> lattice_vector;
    // The run's k-point list: the Berry-field pass writes the two ends of
    // each link into its first two columns and restores them.
    std::vector<Vec3>* kpoints = nullptr;
    // The run's q-point list, set aside while the task works.
    std::vector<Vec3>* run_qvec = nullptr;
    // Run-wide values the drivers set: the response stage indicator and the
    // polarizability settings plzshl and plzmax.
    int* stage = nullptr;
    int* plzshl = nullptr;
    int* plzmax = nullptr;
    // BND_POTPAR (panel): the potential parameters of the panel.
    std::function<void(int panel)> potential_parameters;
};

// What a driver asks of the caller: nothing (it returned at once), the end
// of a bands-only run, or the end of the run whatever its level (trims).
enum class TaskEnd { none, ran, stop };

TaskEnd LMT_TOPFLD(LmtoTopologyRun& run);
TaskEnd LMT_TOPLNK(LmtoTopologyRun& run);

}  // namespace topology
