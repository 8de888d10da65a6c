#pragma once
// The older engine's correlated-electron input (its HUBFILE dialect): what
// the readers take from the run, and the settings, correlated shells, local
// matrices and transformation matrices they leave for the rest of the run.

#include <array>
#include <complex>
#include <string>
#include <vector>

#include "dmftmesh/frequency_mesh.h"
#include "engine/memory_book.h"

namespace devuzu6::hub {

using cplx = std::complex<double>;
using Vec3 = std::array<double, 3>;

inline constexpr int SCHEME_LDA = 0, SCHEME_LDAC = 1, SCHEME_LDAU = 2, SCHEME_IMA = 3, SCHEME_RAT = 4, SCHEME_SGM = 5;

// What the readers need of the run: INIFILE values, the file-name table's
// roles and paths, and the memory book.
struct OlderHubInputs {
    int natom = 0, nspin = 1, norbs = 1;
    int lsd = 1;                        // INIFILE "lsd": 0 none
    std::vector<int> sort_of_atom;      // per atom (index atom - 1): sort index from 0
    std::vector<int> lmaxb;             // per sort
    std::vector<Vec3> axmag;            // per sort
    std::vector<std::string> sort_name; // per sort
    double temp = 0.0;                  // Ry
    double efermi = 0.0;                // Ry
    int hub_flag = 0;                   // 2 when INPINFO lists "hub"
    int hbr_flag = 0;                   // 2 when RUNMODE lists "hbr"
    std::string hubfile, hbrfile;
    engine::MemoryBook* memory = nullptr;
    // The real-axis meshes of the run's tasks, on which lda+sgm prepares
    // its self-energy when HUBFILE has no section sgmp: the Green-function
    // task's energies (RUNMODE "grf") and the odf task's frequencies (Ry).
    bool grf = false, odf = false;
    std::vector<double> grf_energies, odf_frequencies;

    int lmax() const;            // the largest lmaxb of the sorts
    int lmaxb_of(int atom) const;
    int packed_length() const;   // sum of (2l+1)^2 over l = 0..lmax
};

// The codes of the words the readers accept.
struct CtrlCodes {
    int scheme = SCHEME_LDA;
    int yharm = 2;   // harmonics of what the engine writes: 1 cubic, 2 spherical
    int ncrl = 0;
    int format = 2;  // 1 real, 2 complex
};

// The representation of one file's matrices, set by its ctrl section.
struct Representation {
    int rorbs = 1, rspin = 1, iharm = 2;
};

struct DmftSettings {
    int nmsb = 2, nmsb_impurity = 2, nmsl = 1024, ndit = 20;
    double obnd = 1.0, temp = 0.0;
    bool broy = true;
    int mixfun = 1;  // 1 delta, 2 sigma
    double mixing = 0.35, admix1 = 1.0, efermi = 0.0;
    int kfermi = 0;  // 0 auto, 1 band, 2 keep
    double zbands = 0.0, epsdmf = 1e-5, brddmf = 0.0;
    // The linear Matsubara frequencies, the logarithmic mesh and its
    // summation weights (wmsl, wmsb, smsb).
    dmftmesh::FrequencyMeshes meshes;
};

// A coordinate system: rotation by `angle` about `axis`, then the inversion
// when `inv` is 1.
struct ShellFrame {
    Vec3 axis{0.0, 0.0, 1.0};
    double angle = 0.0;
    int inv = 0;
};

// One slot (atom, l) of the correlated-shell table.
struct CorrSlot {
    int nprinc = 0;
    int section = 0;  // the ordinal (from 1) of the corr section that filled the slot last
    ShellFrame inp, out;
    std::string outsys_text, outaxis_text, outangle_text, outinv_text;
    int ispl = 0;
    std::string ispl_note;
    double split = 0.0;
    std::string split_note;
    Vec3 axmag{0.0, 0.0, 1.0};
    std::string axmag_text;
    std::vector<double> slater_f, slater_g;  // F^(2j), G^(2j), j = 0..l
    int solver = 0, dcount = 0, crdsys = 1;
    double aconst = 0.5;
    int imprun = 1, npol = 0, impinf = 1;
    std::vector<std::vector<int>> kstates;   // per run, 4l+2 entries
    std::vector<std::string> info;           // the impurity information lines (ninfo of them)
};

// A local matrix set: l-blocked element, atom, spin slot, orbit set.  Orbit
// set 2 holds the up-down block times sqrt 2 in slot 1 and the down-up block
// times -sqrt 2 in slot 2.
struct LocalSet {
    int n1 = 0, natom = 0, nspin = 1, norbs = 1;
    std::vector<cplx> v;
    void allocate(int n1_, int natom_, int nspin_, int norbs_);
    // element from 0, atom from 1, slot and set from 1
    cplx& at(int e, int atom, int s, int k);
    const cplx& at(int e, int atom, int s, int k) const;
};

// The local-matrix sections in their order: the section code is index + 1.
inline constexpr int NMATS = 8;
inline constexpr std::array<const char*, NMATS> kMatSections{"dhub", "vhub", "vdbc", "vcns", "oinv", "eimp", "eloc", "bmas"};

struct OlderHubState {
    CtrlCodes ctrl;
    Representation rep;  // of the file last read
    DmftSettings dmft;
    std::vector<int> coratom;           // per atom: 1 correlated
    int lmax = 0;                       // slots per atom: l = 0..lmax
    std::vector<CorrSlot> slots;        // atom-major: slot(atom, l)
    int npolmax = 1;
    std::array<LocalSet, NMATS> mats;   // dhub .. bmas
    // Arrays of the same shape that the frequency sections and the DMFT
    // cycle fill later: zero after reading.
    LocalSet sigw, delw, sigw0, siginf, delinf, scrw3, levset1, levset2;
    LocalSet csys, csysinv;
    // The self-energy and the hybridisation function of the DMFT schemes at
    // every point of the logarithmic Matsubara mesh (index 0 .. nmsb), in
    // the engine's representation.
    std::vector<LocalSet> sigw_mesh, delw_mesh;
    // lda+sgm: the self-energy at the real frequencies wmse.
    std::vector<double> wmse;
    std::vector<LocalSet> sgmp_points;
    // The rational self-energy: Sigma(z) = siginf + sum over the poles of
    // V (z O - P)^-1 W^T, one set per pole (npolmax of them).
    std::vector<LocalSet> ratv, ratw, ratp, rato;
    bool read = false;                  // a HUBFILE was read

    CorrSlot& slot(int atom, int l) { return slots[static_cast<std::size_t>((atom - 1) * (lmax + 1) + l)]; }
    const CorrSlot& slot(int atom, int l) const { return slots[static_cast<std::size_t>((atom - 1) * (lmax + 1) + l)]; }
};

// A correlated shell: atom with coratom 1, l up to the sort's lmaxb, nprinc
// not 0; in atom order, l ascending within an atom.
struct Shell {
    int atom = 0, l = 0;
};
std::vector<Shell> correlated_shells(const OlderHubInputs& in, const OlderHubState& st);

// The start of block l in an l-blocked set and element (r, c) inside it.
inline int lblock_start(int l) { return l * (2 * l - 1) * (2 * l + 1) / 3; }
inline int lblock_element(int l, int r, int c) { return lblock_start(l) + r + c * (2 * l + 1); }

}  // namespace devuzu6::hub
