/*
 * Writes the fat-band text from a ResultBands view: control lines, the symmetry lines, the
 * structure lists, then per k-point the energies and the projection records. The projection file
 * is read once, in step with the output, so the loops over k-point, block, atom and l must keep
 * the order of its records. The text replaces the old file after the last record has been read.
 */
#include "results/fat_file.h"

#include "kernels/fortran_format.h"
#include "lrt_chi/record_stream.h"

#include <string>

namespace devuzu6 {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }

std::string label2(char c) { return std::string(" ") + c; }

}  // namespace

void write_fat_file(const FatFileSettings& s, const ResultBands& bands) {
    const bands::WriterStructure& ws = *s.structure;
    const std::filesystem::path& projections = bands.projections;
    require_projection_file(projections);
    const int nspin = bands.nspin, norbs = bands.norbs, nb = bands.nb;
    const int ndir = static_cast<int>(s.dirs.size());

    std::string out;
    append_result_header(out, "FATFILE");
    bands::append_line(out, control_int_line("nDivDir=", s.ndivdir, 3, 19, "! # of divisions"));
    bands::append_line(out, bands::section_line("<SECTION=DIRS>", "! HIGH-SYMMETRY LINES:"));
    bands::append_line(out, " " + std::string(7, ' ') + kernels::format_I(ndir, 3) + std::string(15, ' ') + " ! # of directions in BZ");
    for (const auto& d : s.dirs) {
        bands::append_line(out, std::string(" ") + d.start_label + "-" + d.end_label);
        const Vec3 a = bands::to_task_representation(d.start, ws), b = bands::to_task_representation(d.end, ws);
        std::string line = " ";
        // Six numbers on one line: the first three are the start of the direction, the last three
        // its end.
        for (int i = 0; i < 6; ++i) {
            if (i > 0) line += ",";
            line += kernels::format_E(i < 3 ? a[at(i)] : b[at(i - 3)], 12, 5);
        }
        bands::append_line(out, line);
    }
    bands::append_line(out, bands::section_line("<SECTION=DATA>", "! FAT BANDS DATA:", 14));
    {
        bands::FreeRecord r(out);
        put_structure_prefix(r, ws);
        // The last band comes before the first here. The window is just recorded: the energies and
        // projections below cover bands 1..nb.
        r << ws.nkapp1 << bands.last << bands.first << nb << bands.nk << ndir << s.ndivdir
          << s.efermi;
    }
    bands::append_sort_names(out, ws);
    {
        // Twenty one-character fields to a line, ten k-lines.
        std::string line;
        for (int d = 0; d < ndir; ++d) {
            line += label2(s.dirs[at(d)].start_label) + label2(s.dirs[at(d)].end_label);
            if (d % 10 == 9) {
                bands::append_line(out, line);
                line.clear();
            }
        }
        // Writes the unfinished line: 12 directions give lines of ten and two, while exactly ten
        // leave nothing over. Without directions an empty line still holds the record's place.
        if (!line.empty() || ndir == 0) bands::append_line(out, line);
    }
    append_channel_records(out, ws, s.channels);

    lrt_chi::RecordReader file(projections, "WRIFAT");
    for (int ik = 1; ik <= bands.nk; ++ik) {
        {
            bands::FreeRecord r(out);
            const Vec3 k = bands.kpoint(ik);
            r << k[0] << k[1] << k[2];
            // Spin runs fastest: with nspin = 2 the order is band 1 spin 1, band 1 spin 2, band 2
            // spin 1.
            for (int j = 1; j <= nspin * nb; ++j) r << bands.energy(j, ik);
        }
        for (int i = 1; i <= norbs; ++i)
            for (int a = 1; a <= ws.natom; ++a)
                for (int l = 0; l <= ws.lmaxb_of_atom(a); ++l) {
                    // A channel that is off has no record in the projection file; reading one here
                    // would shift those that follow.
                    if (!s.channels.on(a, l)) continue;
                    std::vector<cplx> rec(at(bands.projection_values(l)));
                    file.record(std::span<cplx>(rec), "projections of k-point " + std::to_string(ik));
                    bands::FreeRecord r(out);
                    for (const cplx& x : rec) r << x;
                }
    }
    bands::replace_task_file(s.file, out);
}

void WRIFAT(const FatFileSettings& s, const TbBandPass& pass) { write_fat_file(s, result_bands(pass)); }

}  // namespace devuzu6
