#pragma once
// What the q-resolved steps of the flex mode's tight-binding pass share,
// built once per run after the band step: the channel table of the
// correlated shells, the work arrays with their record files, the group
// tables of the averages and of the eigenvector carry, the carry itself
// (reading the band step's eigenvector records), the band energies with
// their tetrahedron meshes, and per q-point the k + q tables and the
// weights meshes.

#include "bandmode/ftb_band_step.h"
#include "bandmode/lmto_optics.h"
#include "chiq/chi_ovrpar.h"
#include "chiq/magpar_file.h"
#include "bandmode/optics_run.h"
#include "flex/chi_ftbvec.h"
#include "flex/chi_text_files.h"
#include "flex/flx_flxtet.h"
#include "flex/flx_transfer.h"
#include "flex/flx_ftbflx.h"
#include "flex/setchi.h"
#include "flexmode/chi_setup.h"
#include "kmesh/qpoint_tables.h"
#include "lrt_chi/chitet.h"
#include "scfsetup/setup_inputs.h"
#include "tbmodel/model_basis.h"
#include "susceptibility/chi_arrays.h"
#include "susceptibility/chi_channels.h"
#include "susceptibility/chi_makchi.h"
#include "susceptibility/chi_record_files.h"
#include "susceptibility/chi_sums.h"
#include "susceptibility/magpar_records.h"
#include "tetrahedra/fine_in_coarse.h"

#include <memory>
#include <string>
#include <vector>

namespace flexmode {

// Scratch units of the four record kinds in the per-q scratch name table.
inline constexpr int CHI_RECORD_UNIT = 31;  // chi0; spfl, wint, chii follow

// The FLEX step's meshes, the same for every q-point of a run: where the
// tetrahedra of the weights mesh lie in those of the band mesh, and the
// tables that find the momentum transfer q - k' on the band mesh (the
// irreducible point and the element that generate every node 0..ndiv-1).
struct FlexMeshes {
    tetrahedra::FineInCoarse geometry;
    std::vector<int> point, element;
    std::vector<flex::Vec3> kpoints;
    flex::TransferMesh transfer;
};

struct ChiRunContext {
    bool tight_binding = true;  // the channels lie in HOPFILE's basis (else the LMTO basis)
    tbmodel::ModelBasis model;  // the tight-binding basis of HOPFILE
    susceptibility::ChiChannels channels;
    susceptibility::ChiFlags flags;
    susceptibility::ChiArrays arrays;
    susceptibility::ChiBasis basis;            // the tight-binding basis flags (one tail energy)
    susceptibility::ChiGroup group;            // the averages' tables
    susceptibility::CoefficientGroup carry_group;
    flex::FtbvecInput vectors;
    std::unique_ptr<susceptibility::ChiRecordFiles> records;
    flex::ChiTextSetup text;
    // The band step's energies: on the irreducible points of the tetrahedron
    // mesh (ENEKPT, the band table) and on the weights mesh.
    bandmode::OpticsBands bands;
    bandmode::TaskMesh mesh;
    kmesh::KMeshInput kin;
    std::vector<std::string> sort_names;  // per atom
    int nkirr = 0;
    // The FLEX step's meshes, made when that step first needs them.
    std::unique_ptr<FlexMeshes> flex_meshes;
    // The LMTO basis: tail energies of the valence panel, the largest l of
    // the one-centre expansions, and the radial overlaps of the heads and
    // tails of the band pass's potential (CHI_OVRPAR).
    int nkap = 1, lmxt = -1;
    chiq::OverlapParameters overlaps;
    // The exchange tasks on LMTO bands: the magnetic one-centre matrices of
    // every atom's sphere (the scratch file of unit 41, its kind 3 from the
    // spin-dependent sphere potential of the pass written at attach_lmto_pass,
    // kinds 1 and 2 from the local field once the arrays are made) and what
    // their contraction with the band coefficients needs.
    std::unique_ptr<chiq::MagparFile> magpar;
    susceptibility::MagparInput magpar_in;
    // The arrays' sizes for a window of `nbw` bands.
    susceptibility::ChiDims dims(int nbw, int nomgchi) const;
};

// Everything but the bands, from the set-up and the SetChi step's names
// (the local sums need no bands).  The channels lie in the tight-binding
// basis of HOPFILE for the tight-binding method, else in the LMTO basis of
// INIFILE's valence panel.  Stops naming `routine` when HUBFILE names no
// correlated shell in that basis.
std::unique_ptr<ChiRunContext> make_chi_context(zivazo::RunState& run, const FlexRun& f,
                                                const flex::SetchiResult& setchi, const char* routine);
// The bands of the FTBands step and its eigenvector records (the band step
// keeps them when the run's task asks for a q-resolved step).
void attach_band_step(ChiRunContext& c, const FlexRun& f, bandmode::FtbBandStep& step,
                      const char* routine = "CHI_FTBCHI");

// The bands and coefficient records of the LMTO band pass the Bands step
// kept, the carry of its coefficients of every band (heads and tails) and
// the overlaps of its heads and tails; the pass's potential parameters of
// the valence panel are made again for them and put back afterwards.  With
// an exchange task the magnetic-parameter file is made as well and its
// records of the sphere potential (MAGPAR) written.
void attach_lmto_pass(ChiRunContext& c, zivazo::RunState& run, const FlexRun& f, const bandmode::LmtoOpticsInput& in,
                      const char* routine);

// The tables of one q-point: BZMESH and DELMSW, the element of every member
// of its star, the weights meshes of CHITET, and the q set-up of the carry
// and of the averages in the context.
struct ChiQPoint {
    int iq = 0;
    kmesh::Vec3 q{};
    kmesh::QTables t;
    std::vector<int> star_ops;
    lrt_chi::ChiMeshes meshes;
    int nkq() const { return t.NSTAR; }
    // The pair (star member c, irreducible point j) takes part.
    bool pair(int c, int j) const { return t.kstar(c, j) >= 0; }
    // The partner of irreducible point j under star member c.
    int partner(int c, int j) const;
};
ChiQPoint prepare_q_point(const FlexRun& f, ChiRunContext& c, int iq);

// The FLEX step's meshes for the context's band mesh (after
// attach_band_step); a band mesh the weights mesh does not refine, or a
// node the k-mesh tables leave without a point, stops the run.
std::unique_ptr<FlexMeshes> make_flex_meshes(const FlexRun& f, const ChiRunContext& c);
// The tetrahedron tables of FLX_FLXTET at q-point p: the band mesh with the
// star member that claims each of its points as the class, and the band
// energies on both meshes.
flex::FlexTetMesh flex_tet_mesh(const ChiRunContext& c, const FlexMeshes& m, const ChiQPoint& p);

}  // namespace flexmode
