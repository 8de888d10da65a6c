/*
 * Runs the susceptibility task from the Fermi level to the printed tables. FTB_CHIRUN gathers the
 * tight-binding bands and an eigenvector step and hands them to CHI_TASK, which does not itself
 * depend on where the vectors come from. For each q the star tables are built once; for each
 * frequency the weights are made, checked, summed into the records, symmetrised and listed, in
 * that order, since each stage reads what the one before it left.
 */
#include "chi_tb/chi_run.h"

#include "chi_tb/chi_checks.h"
#include "chi_tb/chi_symmetry.h"
#include "densities/band_window.h"
#include "engine/run_stop.h"

#include <algorithm>
#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// Copies the main-mesh energies into the form BAND_COUNTS takes and keeps the first and last band
// it finds for the window around ef. Bands below the first are treated as filled everywhere, and
// bands above the last as empty.
ChiWindow chi_band_window(const ChiBands& bands, double ef, double window) {
    MainPanelBands main;
    main.nband = bands.nbnd;
    main.nspin = bands.nspin;
    main.norbs = bands.norbs;
    main.nkpt = bands.points(MESH_MAIN);
    // The max keeps a negative point count from becoming a huge unsigned size.
    main.ebnd.reserve(static_cast<std::size_t>(main.rows()) * static_cast<std::size_t>(std::max(main.nkpt, 0)));
    for (int ik = 1; ik <= main.nkpt; ++ik)
        for (int row = 1; row <= main.rows(); ++row) main.ebnd.push_back(bands.energy(row, ik, MESH_MAIN));
    const BandCounts c = BAND_COUNTS(ef, window, main);
    ChiWindow w;
    w.nspin = bands.nspin;
    w.norbs = bands.norbs;
    w.nfirst = c.first;
    w.nlast = c.last;
    return w;
}

ChiTaskResult CHI_TASK(const ChiBands& bands, const TbIntegration& in, const TbChiSettings& s, double electrons,
                       double ef_start, int nrad, const ChiVectorStep& step, engine::MemoryBook* memory) {
    if (s.qpoints.empty())
        engine::stop_in(s.routine, {"The susceptibility task runs on the q-points of PNTFILE:",
                                    "name pnt in the control file's INPINFO or RUNMODE."});
    ChiTaskResult result;
    tetrahedra::BandWeights at_ef;
    // This call also supplies at_ef, the weights DELTET later compares with, so window, weights
    // and checks rest on the same ef.
    const double ef = fermi_level(ef_start, electrons, in, bands.bands, at_ef, memory);
    result.efermi = ef;
    const ChiWindow win = chi_band_window(bands, ef, s.window);
    engine::write_line(" Bands below the window:" + std::to_string(win.nfirst - 1) +
                       " ; bands in the window:" + std::to_string(win.nwin()));
    const ChiPairs pairs = chi_pairs(*bands.basis);
    // Frequencies are numbered from 0, so nomg is the last number and not the count.
    const int nomg = static_cast<int>(s.omega.size()) - 1;
    ChiRecords rec(win.nspin, nomg, pairs.npair, nrad);

    for (int iq = 1; iq <= static_cast<int>(s.qpoints.size()); ++iq) {
        const Vec3 q = s.qpoints[at(iq - 1)];
        kmesh::QTables t = kmesh::BZMESH(*s.kmesh, s.reciprocal, s.bzshift, *s.group, {q[0], q[1], q[2]}, 1);
        // DELMSW works on the tables BZMESH has just made, and must come before any use of t at
        // this q.
        kmesh::DELMSW(t, *s.kmesh, s.reciprocal, s.bzshift, *s.group, 1);
        for (int iw = 0; iw <= nomg; ++iw) {
            const double omega = s.omega[at(iw)];
            ChiWeightInput wi;
            wi.bands = &bands;
            wi.integration = &in;
            wi.q = &t;
            wi.weight_operations = &s.kmesh->IOPW;
            wi.window = win;
            wi.broad = s.broad;
            wi.efermi = ef;
            const ChiWeights w = CHITET(wi, q, omega);
            ChiCheckInput ci;
            ci.bands = &bands;
            ci.q = &t;
            ci.window = win;
            ci.broad = s.broad;
            ci.omega = omega;
            ci.point_weights = s.point_weights;
            ci.at_fermi_level = &at_ef;
            DELTET(ci, w);
            // INTCHI adds to its blocks, so they have to be cleared before the first point.
            INTCHI_SETUP(rec, win.nspin, iq, iw);
            ChiSumInput si;
            si.bands = &bands;
            si.pairs = &pairs;
            si.window = win;
            si.broad = s.broad;
            si.omega = omega;
            si.efermi = ef;
            si.nbnd = bands.nbnd;
            for (int j = 1; j <= t.NSTAR; ++j)
                for (int ik = 1; ik <= t.nkp; ++ik)
                    if (t.kstar(j, ik) >= 0) INTCHI(rec, si, w, t, step(t, ik, j), ik, j, iq, iw);
            // The band sums ran over the classes of the star: the average
            // over the operations that keep q completes them.
            ChiSymmetrisation sy{&pairs, bands.basis, &s.operations, t.ISTAR.front(), q, win.nspin, win.norbs};
            CHI_BLOCHQ(rec, sy, iq, iw);
            ChiListingInput li;
            li.records = &rec;
            li.pairs = &pairs;
            li.basis = bands.basis;
            li.nspin = win.nspin;
            li.norbs = win.norbs;
            li.sort_name = s.sort_name;
            li.nprinc = s.nprinc;
            li.frames = s.frames;
            // Totals are stored with the frequency running fastest: for nomg = 2, the second q at
            // iw = 1 is entry 3 + 1 = 4, counted from 0.
            result.totals.push_back(CHI_WRICHI(li, iq, iw, q, omega));
        }
    }
    return result;
}

double FTB_CHIRUN(const TbBandPass& pass, const TbIntegration& in, const TbChiSettings& s, double ef_start) {
    // Bands below first_band would be projected as zeros by FTBVEC, and the filled bands would
    // drop out of the sums without a message.
    if (pass.first_band() != 1)
        engine::stop_in("FTB_CHIRUN", {"The susceptibility task needs the eigenvectors of every band from band 1."});
    const ChiBands bands = chi_bands(pass, in);
    // The step holds references to locals and arguments, which is sound because CHI_TASK uses it
    // before returning.
    const ChiVectorStep step = [&](const kmesh::QTables& t, int ik, int j) { return FTBVEC(pass, t, s.operations, ik, j); };
    // One radial function per orbital is enough here, hence nrad = 1. Just the Fermi level is
    // handed on; the totals end with this call.
    return CHI_TASK(bands, in, s, pass.model().fill, ef_start, 1, step, pass.settings().memory).efermi;
}

}  // namespace devuzu6
