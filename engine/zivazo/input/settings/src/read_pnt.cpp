// PNTFILE reading branch and the q-mesh construction shared with the
// generation branch.

#include "settings/pntfile.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "calc/engine_calc.h"
#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "kernels/fortran_format.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "pnt_internal.h"
#include "keyinput/input_file.h"
#include "keyinput/settings_rewrites.h"

namespace zivazo {

namespace {

Vec3 transpose_times(const Mat3& m, const Vec3& v) {
    Vec3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[static_cast<std::size_t>(i)] += m[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] * v[static_cast<std::size_t>(j)];
    return out;
}

[[noreturn]] void pnt_stop(std::initializer_list<std::string> lines) {
    engine::write_line("Terminated in <ReadPNT>::");
    for (const auto& l : lines) engine::write_line(l);
    engine::TERMINATE(" ");
}

std::string divisions_text(const std::array<int, 3>& n) {
    return std::to_string(n[0]) + " " + std::to_string(n[1]) + " " + std::to_string(n[2]);
}

// The line the read gives, then which mesh fails to divide which: the read
// goes on, and a q-point off the finer mesh stops the run that needs it.
void report_not_multiple(const std::array<int, 3>& big, const std::array<int, 3>& small, const char* text,
                         const std::string& detail) {
    for (const std::size_t i : {0u, 1u, 2u}) {
        const int d = small[i];
        if (d == 0) continue;
        if (std::abs(std::fmod(static_cast<double>(big[i]), static_cast<double>(d))) > 1e-10) {
            engine::write_line(text);
            engine::write_line(" " + detail + " (" + std::to_string(d) + " does not divide " + std::to_string(big[i]) +
                               "): a q-point off the finer mesh stops a run that needs it.");
            return;
        }
    }
}

}  // namespace

std::string pnt_file_name(const PntContext& ctx) {
    return trimmed(ctx.project) + "." + trimmed(ctx.identifier);
}

QMesh build_q_mesh(const std::array<int, 3>& m, const std::array<Vec3, 3>& cell, const Vec3& shift, const PntContext& ctx) {
    const StructureRecord& str = *ctx.str;
    kmesh::Mat3 steps{}, dual{};
    const bool all = m[0] != 0 && m[1] != 0 && m[2] != 0;
    for (int i = 0; i < 3; ++i)
        if (m[static_cast<std::size_t>(i)] != 0) steps[static_cast<std::size_t>(i)] = lattice::operator*(1.0 / m[static_cast<std::size_t>(i)], cell[static_cast<std::size_t>(i)]);
    if (all) {
        dual = kmesh::mesh_dual(steps);
        for (const Vec3& d : steps) {
            bool ok = true;
            for (const Vec3& e : ctx.kdual) {
                const double c = lattice::dot(d, e);
                if (std::abs(c - std::round(c)) > 1e-4) ok = false;
            }
            if (!ok) engine::write_line(" K-GRID AND Q-GRID ARE INCOMMENSURATE!");
        }
    }
    bool standard = all;
    for (int i = 0; i < 3 && standard; ++i)
        for (int k = 0; k < 3; ++k)
            if (std::abs(cell[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] - str.rlat[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]) > 1e-6)
                standard = false;
    const kmesh::Mat3 rlat{str.rlat[0], str.rlat[1], str.rlat[2]};
    QMesh q;
    q.red = standard ? kmesh::MAKETTR_REDUCE(m, rlat, steps, dual, *ctx.ops)
                     : kmesh::MAKETTR_REDUCE_SHIFT(m, rlat, steps, dual, shift, *ctx.ops);
    return q;
}

void read_pnt_file(QPointRecord& rec, const PntContext& ctx) {
    const std::string name = pnt_file_name(ctx);
    if (!std::filesystem::exists(name))
        pnt_stop({"Q-points file PNTFILE " + name, "cannot be found!"});
    const InputFileScope scope(name);
    std::vector<Record> records = read_records(name);
    if (records.empty() || !header_flag(records[0], "input=modern", false)) engine::TERMINATE("<PNTFILE> format not recognized!");
    const bool write_back = !header_flag(records[0], "overwrite=false");
    const StructureRecord& str = *ctx.str;

    int list_count = 0;
    {
        Section s = open_section(records, "ctrl");
        put_header_label(s, "! CONTROL DATA:");
        rec.nqdiv = ctx.ndiv;
        READ_CHAR(s, "nqdiv(:)", std::span<int>(rec.nqdiv), label40("! BZ divisions for q-mesh"), ItemMode::update);
        report_not_multiple(ctx.ndiv, rec.nqdiv, "k-point and q-point grids incommensurate",
                            "PNTFILE " + name + ": the q-mesh nqdiv(:) = " + divisions_text(rec.nqdiv) +
                                " does not divide the k-mesh ndiv(:) = " + divisions_text(ctx.ndiv) +
                                " of the INIFILE in each direction");
        rec.ncdiv = rec.nqdiv;
        READ_CHAR(s, "ncdiv(:)", std::span<int>(rec.ncdiv), label40("! BZ divisions for coarse q-mesh"), ItemMode::update);
        report_not_multiple(rec.nqdiv, rec.ncdiv, "q-point grid incommensurates with coarse grid",
                            "PNTFILE " + name + ": the coarse q-mesh ncdiv(:) = " + divisions_text(rec.ncdiv) +
                                " does not divide the q-mesh nqdiv(:) = " + divisions_text(rec.nqdiv) +
                                " in each direction");
        READ_CHAR(s, "nqpnt", list_count, label40("! # of q-points avaiable"), ItemMode::update);
        for (int d : rec.nqdiv)
            if (d < 0) pnt_stop({"Q-points file PNTFILE " + name, "holds negative q-mesh divisions."});
        for (int d : rec.ncdiv)
            if (d < 0) pnt_stop({"Q-points file PNTFILE " + name, "holds negative coarse q-mesh divisions."});
        if (list_count < 0)
            pnt_stop({"Q-points file PNTFILE " + name, "gives a negative number of q-points: nqpnt =" + std::to_string(list_count)});
        // A zero division leaves the mesh without points along that axis:
        // its points lie in the plane through Gamma.
        if (rec.nqdiv[0] == 0 || rec.nqdiv[1] == 0 || rec.nqdiv[2] == 0)
            engine::warning_from("ReadPNT", {"Q-points file PNTFILE " + name + ": nqdiv(:) = " + std::to_string(rec.nqdiv[0]) +
                                                 " " + std::to_string(rec.nqdiv[1]) + " " + std::to_string(rec.nqdiv[2]) +
                                                 " holds a zero division:",
                                             "the q-mesh has no points along that axis beyond Gamma."});
        // The meshes' tables and the list, before any is made.  A mesh's
        // reduction holds on each of its (n1+1)(n2+1)(n3+1) corners its point
        // and operation index and six tetrahedron classes, and up to one
        // irreducible point with its weight (64 bytes), which the record then
        // takes over and the growing lists double for a while: a reader of
        // a PNTFILE on a cell without symmetry was measured at 110 to 210
        // bytes a corner (a 200^3 and a 100^3 mesh), so 200 are counted.
        for (const auto& [key, divisions] : {std::pair{"nqdiv(:)", rec.nqdiv}, std::pair{"ncdiv(:)", rec.ncdiv}})
            engine::require_memory("READPNT", "PNTFILE " + name, key, engine::mesh_text(divisions),
                                   200.0 * (divisions[0] + 1.0) * (divisions[1] + 1.0) * (divisions[2] + 1.0));
        // The list and what replaces the meshes by it: three coordinates
        // of each listed point, moved into the fine points and copied into
        // the coarse ones, and the two weights.
        engine::require_memory("READPNT", "PNTFILE " + name, "nqpnt", std::to_string(list_count),
                               64.0 * static_cast<double>(list_count));
    }
    {
        Section s = open_section(records, "qcub");
        if (s.present() && s.nsec > 1) {
            // The four lines after the header: three cell vectors and the shift.
            const auto first = static_cast<std::size_t>(s.istart);
            if (first + 4 > records.size())
                pnt_stop({"Q-points file PNTFILE " + name,
                                              "ends before the four lines of section qcub (three cell vectors and a shift)."});
            std::array<Vec3, 4> v{};
            for (std::size_t k = 0; k < 4; ++k) {
                CALC(std::string_view(records[first + k]).substr(0, 80), std::span<double>(v[k]));
                v[k][1] /= str.btoa;
                v[k][2] /= str.ctoa;
            }
            for (std::size_t i = 0; i < 3; ++i) rec.qcell[i] = transpose_times(str.strninv, v[i]);
            rec.qshift = transpose_times(str.strninv, v[3]);
        } else {
            rec.qcell = str.kbas;
            rec.qshift = {0, 0, 0};
        }
    }
    const QMesh fine = build_q_mesh(rec.nqdiv, rec.qcell, rec.qshift, ctx);
    install_fine(rec, fine);
    engine::write_line(" Q-points generated using nQdiv divisions  :" + kernels::format_I(rec.nqpnt, 5));
    engine::write_line(" Q-points to be read from PntFile          :" + kernels::format_I(list_count, 5));
    const QMesh coarse = build_q_mesh(rec.ncdiv, rec.qcell, rec.qshift, ctx);
    install_coarse(rec, coarse);
    engine::write_line(" Q-points generated using nCdiv divisions  :" + kernels::format_I(rec.ncpnt, 5));

    std::vector<Vec3> listed;
    {
        Section s = open_section(records, "qpnt");
        put_header_label(s, "! Q-POINT LIST:");
        // Each read takes the next item in file order and blanks it: once a
        // point is missing, so are all after it, and they are filled at once
        // rather than searched for one by one (a count of 1e8 over a list of
        // two took minutes).
        for (int i = 0; i < list_count; ++i) {
            int number = 0;
            READ_CHAR(s, "iqpnt", number, label40("! q-point number"));
            Vec3 p{0, 0, 0};
            if (!READ_CHAR(s, "qpnt(:)", std::span<double>(p), label40("! q-point coordinates")).set) break;
            p[1] /= str.btoa;
            p[2] /= str.ctoa;
            listed.push_back(p);
        }
        const int found = static_cast<int>(listed.size());
        listed.resize(static_cast<std::size_t>(list_count), Vec3{0, 0, 0});
        // Points the list does not hold stay (0, 0, 0): the run would take
        // Gamma for them.
        if (found < list_count)
            engine::warning_from("ReadPNT", {"Q-points file PNTFILE " + name + ": nqpnt = " + std::to_string(list_count) +
                                                 " but its list holds " + std::to_string(found) + " q-points (qpnt(:) items);",
                                             "q-points " + std::to_string(found + 1) + " to " + std::to_string(list_count) +
                                                 " are taken as (0, 0, 0), the Gamma point."});
    }
    if (write_back) REWRITE_SETTINGS(name, records);

    if (list_count == 0) return;
    if (list_count == rec.nqpnt) {
        rec.qpnt = std::move(listed);
        return;
    }
    rec.nqpnt = rec.ncpnt = list_count;
    rec.qwgt.assign(listed.size(), 0.0);
    rec.cwgt.assign(listed.size(), 0.0);
    rec.cpnt = listed;
    rec.qpnt = std::move(listed);
    rec.qmap = rec.qops = rec.cmap = rec.cops = {};
}

void install_fine(QPointRecord& rec, const QMesh& m) {
    rec.nqpnt = m.red.count();
    rec.qpnt = m.red.XKRED;
    rec.qwgt = m.red.WKRED;
    rec.qmap = m.red.IRED;
    rec.qops = m.red.IOPRED;
    rec.qtetra = m.red.ITETRED;
}

void install_coarse(QPointRecord& rec, const QMesh& m) {
    rec.ncpnt = m.red.count();
    rec.cpnt = m.red.XKRED;
    rec.cwgt = m.red.WKRED;
    rec.cmap = m.red.IRED;
    rec.cops = m.red.IOPRED;
    rec.ctetra = m.red.ITETRED;
}

void READPNT(QPointRecord& rec, const PntContext& ctx) {
    const std::string id = trimmed(ctx.identifier);
    if (ctx.inpinfo.find(id) != std::string::npos)
        read_pnt_file(rec, ctx);
    else if (ctx.runmode.find(id) != std::string::npos)
        generate_pnt_file(rec, ctx);
}

}  // namespace zivazo
