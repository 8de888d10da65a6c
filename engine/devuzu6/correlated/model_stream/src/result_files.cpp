/*
 * Turns the functions of a ModelStream into the text of the imaginary-axis and real-axis result
 * files, and rebuilds the real-axis mesh from an earlier real-axis file. Both writers share
 * result_text, which lays out a keyed header, a record of counts and the data, while a FileForm
 * supplies the wording of each file. MDL_READREW looks up the same grid keys that rew_text writes,
 * so the two must change together. The imw and rew flags of the stream decide whether anything is
 * written or read.
 */
#include "model_stream/result_files.h"

#include "kernels/fortran_format.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace devuzu6 {

namespace {

using kernels::format_G;
using kernels::format_I;

std::string g14(double x) { return format_G(x, 14, 7); }

// Free-form numbers on one record.
std::string list_record(const std::vector<std::string>& items) {
    std::string r;
    for (const auto& i : items) r += " " + i;
    return r + "\n";
}

std::string integer(long long v) { return std::to_string(v); }
// The shortest text that reads back as the same number.
std::string real(double v) {
    // The shortest form of a double takes at most 24 characters, so the buffer cannot overflow and
    // the error code needs no test.
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// The members are views and own no text. The two forms below are built from string literals, which
// live as long as the program.
struct FileForm {
    std::string_view header, size_key, min_key, max_key, size_label, min_label, max_label, data_label;
};

std::string result_text(const ModelStream& st, const FileForm& f, const std::vector<double>& mesh, const RepMesh& gff,
                        const RepMesh& gcc, const RepMesh& del, const RepMesh& sig, bool band_width) {
    const OlderMdlSettings& m = st.m;
    // The index of the last point, thus one less than the number of points. An empty mesh gives
    // -1, which is written as the size, and the data loop then does not run.
    const int last = static_cast<int>(mesh.size()) - 1;
    const double lo = mesh.empty() ? 0.0 : mesh.front(), hi = mesh.empty() ? 0.0 : mesh.back();
    std::string out;
    out += " " + std::string(f.header) + "\n";
    out += std::string(52, '*') + "\n";
    out += " <SECTION=CTRL>" + std::string(15, ' ') + "! CONTROL PARAMETERS:\n";
    // The blanks line up the labels: an eight-character key gives 1 + 8 + 5 + 16 = 30 characters
    // before the label, as do the section lines and the two bounds. The shorter keys of the
    // real-axis file start their labels further left.
    out += " " + std::string(f.size_key) + format_I(last, 5) + std::string(16, ' ') + zivazo::label40(f.size_label) + "\n";
    out += " " + std::string(f.min_key) + g14(lo) + std::string(7, ' ') + zivazo::label40(f.min_label) + "\n";
    out += " " + std::string(f.max_key) + g14(hi) + std::string(7, ' ') + zivazo::label40(f.max_label) + "\n";
    out += " <SECTION=DATA>" + std::string(15, ' ') + std::string(f.data_label) + "\n";
    // The bounds are written a second time here because g14 keeps only seven digits in the header,
    // whereas real loses nothing.
    std::vector<std::string> counts{integer(m.nrep), integer(m.nspin), integer(last), real(lo), real(hi)};
    if (band_width) {
        double w = 0.0;
        // tpar is a quarter of the bandwidth, so values of 0.25 and 0.5 give a widest band of 2.
        for (double t : m.tpar) w = std::max(w, 4.0 * t);
        counts.push_back(real(w));
    }
    out += list_record(counts);
    std::vector<std::string> lrep;
    for (int v : m.lrep) lrep.push_back(integer(v));
    out += list_record(lrep);
    for (int j = 0; j <= last; ++j) {
        std::vector<double> v{mesh[static_cast<std::size_t>(j)]};
        for (int s = 1; s <= m.nspin; ++s)
            for (int l = 1; l <= m.nrep; ++l)
                for (const RepMesh* a : {&gff, &gcc, &del, &sig}) {
                    v.push_back((*a)(j, l, s).real());
                    v.push_back((*a)(j, l, s).imag());
                }
        // A point has 1 + 8 * nrep * nspin numbers, nine to a line: one level with two spins gives
        // 17, broken into 9 and 8. One joint condition ends the line, so a count that is a
        // multiple of nine gets no blank line after it.
        for (std::size_t i = 0; i < v.size(); ++i) {
            out += " " + g14(v[i]);
            if (i % 9 == 8 || i + 1 == v.size()) out += "\n";
        }
    }
    return out;
}

}  // namespace

std::string imw_text(const ModelStream& st) {
    static const FileForm f{"<FILE=IMWFILE,INPUT=MODERN>", "nOmgIMW=", "WminIMW=", "WmaxIMW=", "! Imaginary Axis Grid",
                            "! Min.Frequency for IMW", "! Max.Frequency for IMW", "! IMW DATA:"};
    return result_text(st, f, st.wmsb, st.gff, st.gcc, st.del, st.sig, true);
}

std::string rew_text(const ModelStream& st) {
    static const FileForm f{"<FILE=REWFILE,INPUT=MODERN>", "Nmse=", "Wmin=", "Wmax=", "! Real axis grid",
                            "! Min.Frequency for ReW", "! Max.Frequency for ReW", "! REW DATA:"};
    return result_text(st, f, st.womg, st.gffR, st.gccR, st.delR, st.sigR, false);
}

void MDL_IMWGRID(const ModelStream& st) {
    if (st.imw) platform::replace_file_atomically(st.imwfile, imw_text(st));
}

void MDL_REWGRID(const ModelStream& st) {
    if (st.rew) platform::replace_file_atomically(st.rewfile, rew_text(st));
}

// Replaces the real-axis mesh and all four real-axis arrays, so it has to run before those arrays
// are filled. The bounds in st.m stay as the settings gave them, and only womg carries the bounds
// of the file.
void MDL_READREW(ModelStream& st) {
    if (!st.rew || !std::filesystem::exists(st.rewfile)) return;
    std::vector<zivazo::Record> records;
    {
        std::ifstream in(st.rewfile);
        std::string line;
        while (records.size() < 100 && std::getline(in, line)) records.push_back(zivazo::make_record(line));
    }
    // The hundredth record is read but not searched.
    if (records.size() > 99) records.resize(99);
    zivazo::Section s = zivazo::open_section(records, "ctrl");
    // These presets apply to keys the header lacks and differ from those of read_dmft: with no
    // keys at all the mesh has 101 points from 0 to 1.
    int nmse = 100;
    double wmin = 0.0, wmax = 1.0;
    zivazo::READ_CHAR(s, "nmse", nmse, zivazo::label40("! Real axis grid"));
    zivazo::READ_CHAR(s, "wmin", wmin, zivazo::label40("! Min.Energy"));
    zivazo::READ_CHAR(s, "wmax", wmax, zivazo::label40("! Max.Energy"));
    // nmse = 4 from -2 to 2 gives five points with step 1. Zero gives one point at wmin, without a
    // division by zero, and a negative count gives an empty mesh.
    const int points = std::max(nmse + 1, 0);
    const double step = nmse == 0 ? 0.0 : (wmax - wmin) / nmse;
    st.womg.assign(static_cast<std::size_t>(points), 0.0);
    for (int k = 0; k < points; ++k) st.womg[static_cast<std::size_t>(k)] = wmin + k * step;
    // The real-axis arrays follow the mesh, so that every point has its values.
    st.m.nmse = std::max(nmse, -1);
    st.gffR = st.gccR = st.delR = st.sigR = RepMesh(std::max(nmse, 0), st.m.nrep, st.m.nspin);
}

}  // namespace devuzu6
