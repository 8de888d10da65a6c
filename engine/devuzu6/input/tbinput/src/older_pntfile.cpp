// PNTFILE of the older engine: reading the listed q-points, or making the
// file from the irreducible points of the q-mesh.

#include "tbinput/older_pntfile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/run_stop.h"
#include "engine/size_check.h"
#include "kernels/fortran_format.h"
#include "keyinput/input_file.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "keyinput/section.h"
#include "kmesh/makettr.h"
#include "kmesh/reduce.h"
#include "keyinput/settings_rewrites.h"

namespace devuzu6 {

namespace {

using zivazo::Record;
using zivazo::Vec3;

// An integer in w columns; a value too wide for them keeps all its digits
// behind one blank, so the record still reads back.
std::string int_field(long long v, int w) {
    // The fixed-width edit gives asterisks when the digits do not fit, and these could not be read
    // back as a number. With w = 2, 8 becomes " 8", while 100 overflows and comes out as " 100",
    // one column wider than a fitted field.
    std::string s = kernels::format_I(v, w);
    if (s.find('*') != std::string::npos) s = " " + std::to_string(v);
    return s;
}

// Books three 8-byte doubles per point, so 1000 points count as 24000 bytes. Weights are not part
// of this sum, and a null ledger or a count of zero or less books nothing.
void charge_points(const OlderPntContext& ctx, int n) {
    if (ctx.memory != nullptr && n > 0) ctx.memory->add_quietly(engine::MemoryBook::megabytes(3.0 * 8.0 * n));
}

// Fills the record from an existing file, then writes the records back under the same name. The
// weights are left empty in this mode.
void read_mode(zivazo::QPointRecord& rec, const OlderPntContext& ctx) {
    const std::string& name = ctx.path;
    if (!std::filesystem::exists(name)) {
        engine::write_line("Terminated in <ReadPNT>::");
        engine::write_line("Q-points file PNTFILE " + name);
        engine::write_line("cannot be found!");
        engine::TERMINATE(" ");
    }
    const zivazo::InputFileScope scope(name);
    std::vector<Record> records = zivazo::read_records(name);
    // The empty test must come first, since the header test looks at records[0].
    if (records.empty() || !zivazo::header_flag(records[0], "input=modern", false))
        engine::stop_in("READPNT", {"Q-points file PNTFILE is not recoginized.", "Check its format."});

    // The run's own divisions go in first, so they are the values nqdiv holds when the item is
    // looked up.
    rec.nqdiv = ctx.ndiv;
    int count = 0;
    {
        zivazo::Section s = zivazo::open_section(records, "ctrl");
        if (s.present()) zivazo::put_header_label(s, "! CONTROL DATA:");
        zivazo::READ_CHAR(s, "nqdiv(:)", std::span<int>(rec.nqdiv), zivazo::label40("! BZ divisions for q-mesh"),
                          zivazo::ItemMode::update);
        zivazo::READ_CHAR(s, "nqpnt", count, zivazo::label40("! # of q-points avaiable"), zivazo::ItemMode::update);
    }
    // The list and its weights, before they are made.
    engine::require_memory("READPNT", "PNTFILE " + name, "nqpnt", std::to_string(count),
                           48.0 * static_cast<double>(std::max(count, 0)));
    rec.nqpnt = count;
    // A negative count is clamped here because the cast to size_t would turn it into a huge
    // length. rec.nqpnt keeps the number as it was read.
    rec.qpnt.assign(static_cast<std::size_t>(count > 0 ? count : 0), Vec3{0, 0, 0});
    rec.qwgt.clear();
    charge_points(ctx, count);
    {
        zivazo::Section s = zivazo::open_section(records, "qpnt");
        if (s.present()) zivazo::put_header_label(s, "! Q-POINT LIST:");
        int found = 0;
        for (Vec3& p : rec.qpnt) {
            // The number read for iqpnt is not used further: a point's index follows from the
            // order of the loop.
            int number = 0;
            zivazo::READ_CHAR(s, "iqpnt", number, "");
            if (zivazo::READ_CHAR(s, "qpnt(:)", std::span<double>(p), "").set) ++found;
            // The file holds the second and third components multiplied by btoa and ctoa, as
            // make_mode writes them. With btoa = 2, a stored 0.5 becomes 0.25 here. Both places
            // must change together.
            p[1] /= ctx.str->btoa;
            p[2] /= ctx.str->ctoa;
        }
        // Points the list does not hold stay (0, 0, 0): the run takes Gamma
        // for them, as the newer engine warns.
        if (found < count)
            engine::warning_from("ReadPNT", {"Q-points file PNTFILE " + name + ": nqpnt = " + std::to_string(count) +
                                                 " but its list holds " + std::to_string(found) + " q-points (qpnt(:) items);",
                                             "q-points " + std::to_string(found + 1) + " to " + std::to_string(count) +
                                                 " are taken as (0, 0, 0), the Gamma point."});
    }
    zivazo::REWRITE_SETTINGS(name, records);
}

// Builds the points by reducing the mesh, keeps them in the record and writes them out as text. An
// existing file stops the run before anything is computed, so it is not overwritten.
void make_mode(zivazo::QPointRecord& rec, const OlderPntContext& ctx) {
    const std::string& name = ctx.path;
    if (std::filesystem::exists(name)) engine::stop_in("READPNT", {"Q-points file PNTFILE already exist!"});
    const zivazo::StructureRecord& str = *ctx.str;
    rec.nqdiv = ctx.ndiv;
    const kmesh::Mat3 rlat{str.rlat[0], str.rlat[1], str.rlat[2]};
    // The order matters: the dual is made from the steps, and the reduction takes both. The dual
    // is used again below for the star of each point.
    const kmesh::Mat3 steps = kmesh::mesh_steps(rlat, rec.nqdiv);
    const kmesh::Mat3 dual = kmesh::mesh_dual(steps);
    const kmesh::MeshReduction red = kmesh::MAKETTR_REDUCE(rec.nqdiv, rlat, steps, dual, *ctx.ops);
    rec.nqpnt = red.count();
    rec.qpnt = red.XKRED;
    // The record keeps the weights as the reduction gives them, whereas the file gets half of
    // each: 0.25 here is printed as 0.125.
    rec.qwgt = red.WKRED;
    charge_points(ctx, rec.nqpnt);

    std::vector<std::string> lines;
    lines.push_back("<FILE=PNTFILE,INPUT=MODERN>");
    lines.push_back(std::string(50, '*'));
    lines.push_back("<SECTION=CTRL> ! CONTROL DATA");
    std::string div = " Nqdiv(:)=";
    for (int d : rec.nqdiv) div += int_field(d, 2) + " ";
    lines.push_back(div + " ! BZ-divisions for q-mesh");
    lines.push_back(" Nqpnt   =" + int_field(rec.nqpnt, 4) + " " + " ! # of q-points" + std::string(10, ' '));
    lines.push_back("<SECTION=QPNT> ! Q-POINT LIST");
    // Points are numbered from 1 in the file, hence the i - 1 on each array access.
    for (int i = 1; i <= rec.nqpnt; ++i) {
        const Vec3& q = rec.qpnt[static_cast<std::size_t>(i - 1)];
        const zivazo::QStar star = SYMQVEC(q, dual, *ctx.ops);
        lines.push_back("***** Q-point data");
        lines.push_back(" iQpnt   =" + int_field(i, 4));
        lines.push_back(" Qpnt(:) = " + kernels::format_E(q[0], 21, 14) + " " + kernels::format_E(q[1] * str.btoa, 21, 14) + " " +
                        kernels::format_E(q[2] * str.ctoa, 21, 14));
        lines.push_back(" Qwgt    = " + kernels::format_E(red.WKRED[static_cast<std::size_t>(i - 1)] / 2.0, 14, 7) + " ; nGeq = " +
                        int_field(star.nGeq, 2) + " ; nSgq = " + int_field(star.nSgq, 2));
    }
    std::vector<Record> records;
    for (const auto& l : lines) records.push_back(zivazo::make_record(l));
    zivazo::REWRITE_SETTINGS(name, records);
}

}  // namespace

// The star counts come from the shared routine; the last argument passes this function's name
// along.
zivazo::QStar SYMQVEC(const Vec3& q, const kmesh::Mat3& mesh, const kmesh::GroupOps& ops) {
    return zivazo::INI_READPNT_SYMQ(q, mesh, ops, "SYMQVEC");
}

// Reading takes precedence when both strings contain "pnt". The match is a case-sensitive
// substring search, and if neither string has it the record is left untouched.
void older_READPNT(zivazo::QPointRecord& rec, const OlderPntContext& ctx) {
    if (ctx.inpinfo.find("pnt") != std::string::npos)
        read_mode(rec, ctx);
    else if (ctx.runmode.find("pnt") != std::string::npos)
        make_mode(rec, ctx);
}

}  // namespace devuzu6
