/*
 * Fills the band-energy arrays from band files when enrmode is 2, and leaves them untouched
 * otherwise. The run's settings are copied into the form the shared band-file reader takes, which
 * both the file listing and the reading use.
 */
#include "bands/enrfile_reader.h"

#include "bands/band_file_reader.h"

namespace bands {
namespace {

BandFileRun file_run(const EnrRun& run) {
    BandFileRun f;
    f.routine = "BND_GETENR";
    f.label = "ENRFILE";
    f.value = run.enrname;
    f.project = run.project;
    f.identifier = run.enr_identifier;
    f.folder = run.folder;
    f.natom = run.natom;
    f.nsort = run.nsort;
    f.nspin = run.nspin;
    f.norbs = run.norbs;
    f.is = run.is;
    f.lmaxb = run.lmaxb;
    f.natsort = run.natsort;
    f.nkapp1 = run.nkapp1;
    f.nband = run.nband1;
    f.kptw = run.kptw;
    return f;
}

}  // namespace

std::vector<std::string> enr_file_list(const EnrRun& run) { return band_file_list(file_run(run)); }

void BND_GETENR(const EnrRun& run, const EnrTargets& out) {
    if (run.enrmode != 2) return;
    const int nb = run.nband1, ns = run.nspin;
    read_band_files(file_run(run), {}, [&](const BandRecord& r) {
        for (int s = 1; s <= ns; ++s)
            for (int b = 1; b <= nb; ++b) {
                // A record counts bands fastest, the targets spins fastest. With nb = 10 and ns =
                // 2, band 3 of spin 2 moves from 12 to 5. ld and ldj are strides per k-point.
                const double e = r.values[static_cast<std::size_t>((b - 1) + nb * (s - 1))];
                const std::size_t i = static_cast<std::size_t>((b - 1) * ns + s - 1);
                out.ebndw[i + static_cast<std::size_t>(out.ld) * static_cast<std::size_t>(r.point - 1)] = e;
                out.ebndjw[i + static_cast<std::size_t>(out.ldj) * static_cast<std::size_t>(r.point - 1)] = e;
            }
    });
}

}  // namespace bands
