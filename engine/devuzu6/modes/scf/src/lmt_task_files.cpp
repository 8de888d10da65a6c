/*
 * Writes the fat, dos and frs result files from a finished band pass. LMT_TASK_FILES reads the
 * task switches, gathers bands and channels once, and for fat or dos first stores the orbital
 * characters in a scratch file whose path travels in ResultBands. The dos callbacks go back into
 * the band pass for the weights at an energy, so the pass object changes while that file is made.
 * The scratch file is removed when the function is left.
 */
#include "scf/lmt_task_files.h"

#include "bands/fatfile_writer.h"
#include "engine/run_stop.h"
#include "kmesh/tetra_grid.h"
#include "lrt_chi/record_stream.h"
#include "results/dos_file.h"
#include "results/fat_file.h"
#include "results/frs_file.h"

#include <algorithm>
#include <system_error>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The scratch file goes however the writers end.
struct RemovedAfter {
    std::filesystem::path file;
    ~RemovedAfter() {
        std::error_code ignored;
        // The error_code form reports failure without throwing, which matters in a destructor that
        // may run during unwinding; a file that was never written is no error either.
        std::filesystem::remove(file, ignored);
    }
};

}  // namespace

ResultChannels lmto_result_channels(const bands::WriterStructure& s) {
    ResultChannels c;
    for (int a = 1; a <= s.natom; ++a) {
        c.flag.push_back(s.lsel[at(a - 1)]);
        c.nprinc.push_back(s.nprinc[at(a - 1)]);
    }
    return c;
}

ResultBands lmto_result_bands(const OlderBandRun& d, const bandmode::BandPassWork& work,
                              const bandmode::BandTaskOutputs& outputs, const std::filesystem::path& projections) {
    const bands::BandTable table = work.panel1_bands();
    ResultBands b;
    b.nspin = table.nspin;
    b.norbs = outputs.structure().norbs;
    b.nb = table.nband;
    // The window is clipped to bands that exist: nbfirst 0 gives 1, and nblast 999 with 40 bands
    // gives 40.
    b.first = std::max(1, d.window.nbfirst);
    b.last = std::min(table.nband, d.window.nblast);
    b.nk = table.nk;
    // Captured by value, because the local table ends with this function.
    b.energy = [table](int j, int k) { return table(j, k); };
    const std::vector<Vec3>* kpt = &outputs.kpoints().kpt;
    // Only a pointer to the k-point list is kept, so outputs must outlive the returned
    // ResultBands; k counts from 1.
    b.kpoint = [kpt](int k) { return (*kpt)[at(k - 1)]; };
    b.projections = projections;
    return b;
}

void write_lmto_projections(const bands::WriterStructure& s, const ResultChannels& c, const bands::FatRecords& fat,
                            int nband, int nk, const std::filesystem::path& file) {
    bands::FatBlocks blocks(s, nband);
    lrt_chi::RecordWriter out;
    for (int k = 1; k <= nk; ++k) {
        blocks.load(fat, k);
        for (int i = 1; i <= s.norbs; ++i)
            for (int a = 1; a <= s.natom; ++a)
                for (int l = 0; l <= s.lmaxb_of_atom(a); ++l) {
                    // A channel that is off leaves no record at all, so reading the file back
                    // means stepping through k, orbital, atom and l with the same channels.
                    if (!c.on(a, l)) continue;
                    const int dd = (2 * l + 1) * (2 * l + 1);
                    // One record holds all bands and spins of a channel, with e running fastest,
                    // then band, then spin. For l = 1 and 10 bands dd is 9, and e = 3, b = 2, sp =
                    // 2 lands at 3 + 9 * (1 + 10) = 102.
                    std::vector<cplx> rec(at(dd * nband * s.nspin));
                    for (int sp = 1; sp <= s.nspin; ++sp)
                        for (int b = 1; b <= nband; ++b)
                            for (int e = 0; e < dd; ++e)
                                rec[at(e + dd * ((b - 1) + nband * (sp - 1)))] = blocks.value(a, l, e, i, b, sp);
                    out.record(std::span<const cplx>(rec));
                }
    }
    out.save(file);
}

FatFileSettings lmto_fat_settings(const OlderBandRun& d, const bands::WriterStructure& ws, const ResultChannels& c, double ef) {
    FatFileSettings s;
    s.file = d.files.path("fat");
    s.ndivdir = d.task.ndivdir;
    s.dirs = d.task.dirs;
    s.efermi = ef;
    s.structure = &ws;
    s.channels = c;
    return s;
}

DosFileSettings lmto_dos_settings(const OlderBandRun& d, const bands::WriterStructure& ws, const ResultChannels& c, double ef) {
    const bandmode::BandTaskSettings& t = d.task;
    DosFileSettings s;
    s.file = d.files.path("dos");
    s.nenrdos = t.nenrdos;
    // nenrdos is used as the index of the last energy, not as a count: 400 needs 401 entries in
    // edos. With a shorter list emin and emax keep their defaults.
    if (t.nenrdos >= 0 && static_cast<int>(t.edos.size()) > t.nenrdos) {
        s.emin = t.edos.front();
        s.emax = t.edos[at(t.nenrdos)];
    }
    s.ndiv = d.kmesh.NDIV;
    s.ndiw = d.kmesh.NDIW;
    s.efermi = ef;
    s.structure = &ws;
    s.channels = c;
    s.group = &d.group.group;
    s.rotations = &d.group.rot;
    return s;
}

FrsFileSettings lmto_frs_settings(const OlderBandRun& d, const bands::WriterStructure& ws, double ef) {
    FrsFileSettings s;
    s.file = d.files.path("frs");
    s.ndiv = d.kmesh.NDIV;
    s.ndiw = d.kmesh.NDIW;
    s.efermi = ef;
    s.cube = d.task.cubevec;
    s.mesh = kmesh::point_meshes(d.kmesh, d.ini.par).coarse;
    s.alat = d.ini.par;
    s.structure = &ws;
    return s;
}

void LMT_TASK_FILES(const OlderBandRun& d, bandmode::BandPassWork& work, const bandmode::BandTaskOutputs& outputs,
                    double ef, const std::filesystem::path& scratch) {
    const bandmode::BandTaskSettings& t = d.task;
    const bool fat = t.tasks.fat >= 1, dos = t.tasks.dos >= 1, frs = t.tasks.frs >= 1;
    if (!fat && !dos && !frs) return;
    const bands::WriterStructure& ws = outputs.structure();
    const ResultChannels channels = lmto_result_channels(ws);
    const ResultBands bands = lmto_result_bands(d, work, outputs, scratch);
    // Declared after the early return, so a run without these tasks never touches the scratch
    // path.
    const RemovedAfter scratch_file{scratch};
    if (fat || dos) {
        if (!outputs.characters())
            engine::TERMINATE("internal error: LMT_TASK_FILES was reached without the orbital characters of the band pass.");
        write_lmto_projections(ws, channels, *outputs.characters(), bands.nb, bands.nk, scratch);
    }
    if (fat) write_fat_file(lmto_fat_settings(d, ws, channels, ef), bands);
    if (dos) {
        DosWeights w;
        // Each energy rebuilds the pass's band weights: the count with its
        // " EF,TOS,DOS==" line, then the silent per-spin totals.
        w.totals = [&work](double e, std::vector<double>& tos, std::vector<double>& dens) {
            (void)work.count(e);
            const bands::TtrvelResult r = work.occupations(e, 1);
            for (std::size_t sp = 0; sp < tos.size(); ++sp) {
                tos[sp] = r.toss[sp];
                dens[sp] = r.doss[sp];
            }
        };
        // Reads the weights left by the latest totals call, so totals must run for an energy
        // before weight is asked for it.
        w.weight = [&work](int j, int k) { return work.weights().dos(j, k); };
        write_dos_file(lmto_dos_settings(d, ws, channels, ef), bands, w);
    }
    if (frs) write_frs_file(lmto_frs_settings(d, ws, ef), bands);
}

}  // namespace devuzu6
