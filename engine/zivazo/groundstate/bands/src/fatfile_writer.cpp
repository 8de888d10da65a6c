/*
 * Writes band energies and their partial characters, k-point by k-point, for a window of bands.
 * BND_WRIFAT assembles header, window and data in one string and passes it to replace_task_file at
 * the end. FatBlocks holds the orbital record of one k-point at a time, so value() refers to the
 * k-point of the latest load().
 */
#include "bands/fatfile_writer.h"

#include "bands/band_window.h"
#include "engine/run_stop.h"
#include "keyinput/records.h"

namespace bands {

FatBlocks::FatBlocks(const WriterStructure& s, int nband)
    : s_(s), nband_(nband), nfat_(fat_block_count(s)),
      record_(static_cast<std::size_t>(nfat_) * static_cast<std::size_t>(s.norbs * s.norbs) *
              static_cast<std::size_t>(nband) * static_cast<std::size_t>(s.nspin)) {}

void FatBlocks::load(const FatRecords& fat, int ik) { fat.read_orbital(ik, record_); }

cplx FatBlocks::value(int atom, int l, int e, int pair, int band, int spin) const {
    // Blocks that the record does not hold, by l or by a negative offset, read as zero, so callers
    // can loop over each atom's full l range.
    if (l > kFatLmax) return {0.0, 0.0};
    const int off = fat_block_offset(s_, atom, l);
    if (off < 0) return {0.0, 0.0};
    const std::size_t npair = static_cast<std::size_t>(s_.norbs * s_.norbs);
    // Elements run fastest, then pair, band and spin. With nfat_ = 10, one pair and off = 1,
    // element 2 of band 3, spin 1 is at 3 + 10 * 2 = 23.
    const std::size_t at = static_cast<std::size_t>(off + e) +
                           static_cast<std::size_t>(nfat_) *
                               (static_cast<std::size_t>(pair - 1) +
                                npair * (static_cast<std::size_t>(band - 1) +
                                         static_cast<std::size_t>(nband_) * static_cast<std::size_t>(spin - 1)));
    return record_[at];
}

namespace {

// Mode 1 writes one record per pair, atom and selected l; mode 2 writes one record for the whole
// k-point. Other modes add nothing, leaving only the energies.
void append_fat_data(std::string& out, const FatFileInputs& in, int ik, int nblo, int nbhi, FatBlocks& blocks,
                     std::vector<double>& atom_record) {
    const WriterStructure& s = *in.structure;
    const int fatdata = in.task->fatdata;
    if (fatdata == 1) {
        blocks.load(*in.fat, ik);
        for (int p = 1; p <= s.norbs * s.norbs; ++p)
            for (int a = 1; a <= s.natom; ++a)
                for (int l = 0; l <= s.lmaxb_of_atom(a); ++l) {
                    if (s.lsel[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(l)] == 0) continue;
                    FreeRecord r(out);
                    for (int sp = 1; sp <= s.nspin; ++sp)
                        for (int b = nblo; b <= nbhi; ++b)
                            for (int e = 0; e < (2 * l + 1) * (2 * l + 1); ++e) r << blocks.value(a, l, e, p, b, sp);
                }
    } else if (fatdata == 2) {
        in.fat->read_atom(ik, atom_record);
        FreeRecord r(out);
        for (int sp = 1; sp <= s.nspin; ++sp)
            for (int b = nblo; b <= nbhi; ++b)
                for (int a = 1; a <= s.natom; ++a)
                    r << atom_record[static_cast<std::size_t>((a - 1) + s.natom * ((b - 1) + in.ebnd.nband * (sp - 1)))];
    }
}

}  // namespace

void BND_WRIFAT(const FatFileInputs& in) {
    const bandmode::BandTaskSettings& t = *in.task;
    if (t.tasks.fat < 1) return;
    const WriterStructure& s = *in.structure;
    const WriterKPoints& k = *in.kpoints;
    // Modes 1 and 2 both read through in.fat in append_fat_data, so both need it.
    if ((t.fatdata == 1 || t.fatdata == 2) && in.fat == nullptr)
        engine::stop_in("BND_WRIFAT", {" The fat-band records are missing."}, "<BND_WRIFAT>: NO FAT-BAND RECORDS");

    std::string out;
    append_line(out, " <FILE=FATFILE,INPUT=MODERN>");
    append_line(out, std::string(52, '*'));
    append_line(out, section_line("<SECTION=CTRL>", "! CONTROL PARAMETERS:"));
    append_kgrid_lines(out, t, k, true);
    static constexpr const char* fat_words[] = {"none", "true", "atom"};
    if (t.fatdata >= 0 && t.fatdata <= 2)
        append_line(out, std::string(" FatData= ") + fat_words[t.fatdata] + std::string(16, ' ') +
                             zivazo::label40("! store partial characters(true/none)"));
    append_window_lines(out, t);
    append_file_sections(out, t, s);

    BandWindow w;
    if (in.own_range) {
        // A range set by the caller is inclusive at both ends: bands 3 to 7 give nwin = 5.
        w.nbot = in.first_band;
        w.ntop = in.last_band;
        w.nwin = in.last_band - in.first_band + 1;
    } else {
        // winbot is negated on the way in, so a positive setting gives a negative lower limit.
        w = GET_BAND_WINDOW(in.ebnd, in.efermi, -t.winbot, t.wintop);
    }
    const int nblo = w.nbot;
    const int nbhi = w.ntop;

    append_line(out, section_line("<SECTION=DATA>", "! FAT BANDS DATA:", 14));
    {
        FreeRecord r(out);
        r << s.natom << s.nsort << s.nspin << s.norbs;
        for (int v : s.is) r << v;
        for (int v : s.lmaxb) r << v;
        for (int v : s.natsort) r << v;
        r << s.nkapp1 << w.nwin << 1 << w.nwin << k.nk() << static_cast<int>(t.dirs.size()) << t.ndivdir << in.efermi;
    }
    append_sort_names(out, s);
    {
        std::string line;
        for (std::size_t d = 0; d < t.dirs.size(); ++d) {
            line += std::string(" ") + t.dirs[d].start_label + " " + t.dirs[d].end_label;
            // Ten label pairs go on a line: 12 directions give lines of 10 and 2, and exactly 10
            // leave no blank line behind. With no directions one empty line is still written,
            // keeping the line's place in the layout.
            if ((d + 1) % 10 == 0) {
                append_line(out, line);
                line.clear();
            }
        }
        if (!line.empty() || t.dirs.empty()) append_line(out, line);
    }
    append_l_lists(out, s);

    FatBlocks blocks(s, in.ebnd.nband);
    std::vector<double> atom_record(static_cast<std::size_t>(s.natom * in.ebnd.nband * s.nspin));
    auto block = [&](int ik) {
        {
            // The coordinates and energies form a record of their own, ended by the braces before
            // the partial characters are appended.
            FreeRecord r(out);
            for (double c : k.kpt[static_cast<std::size_t>(ik - 1)]) r << c;
            for (int sp = 1; sp <= s.nspin; ++sp)
                for (int b = nblo; b <= nbhi; ++b) r << in.ebnd.band(b, sp, ik);
        }
        append_fat_data(out, in, ik, nblo, nbhi, blocks, atom_record);
    };
    if (t.kgrid == bandmode::KGRID_CUBE) {
        const auto& d = k.mesh.div;
        // Both end planes are included, with i1 fastest, so divisions of 2, 2, 2 write 27 blocks.
        // mapped() supplies the k-point index for each node, and block() reloads the records each
        // time.
        for (int i3 = 0; i3 <= d[2]; ++i3)
            for (int i2 = 0; i2 <= d[1]; ++i2)
                for (int i1 = 0; i1 <= d[0]; ++i1) block(k.mapped(i1, i2, i3, "BND_WRIFAT"));
    } else {
        for (int ik = 1; ik <= k.nk(); ++ik) block(ik);
    }
    replace_task_file(in.file, out);
}

}  // namespace bands
