// PNTFILE generation: the irreducible points of the k-mesh as q-points, the
// star of each, and the file a later run reads back.

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "keyinput/read_char.h"
#include "keyinput/records.h"
#include "pnt_internal.h"
#include "keyinput/settings_rewrites.h"

namespace zivazo {

namespace {

using kernels::format_I;

// A real in a field of width w with d decimals: fixed point when it fits,
// the exponent form otherwise; both read back.
std::string real_field(double v, int w, int d) {
    // With w = 14 and d = 7, 123456.0 just fills the field, while 1234567.0 would need 15
    // characters; the asterisks of that overflow select the exponent form.
    std::string s = kernels::format_F(v, w, d);
    if (s.find('*') != std::string::npos) s = kernels::format_E(v, w, d);
    return s;
}

// Multiplies by the transpose without forming it: the row index j of m runs in the sum. For a
// symmetric m the result equals the plain product.
Vec3 transpose_times(const Mat3& m, const Vec3& v) {
    Vec3 out{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) out[i] += m[j][i] * v[j];
    return out;
}

// Rescales y by btoa and z by ctoa and leaves x alone. The vector is taken by value, so the
// caller's coordinates keep the run's own frame.
Vec3 file_frame(Vec3 v, const StructureRecord& str) {
    v[1] *= str.btoa;
    v[2] *= str.ctoa;
    return v;
}

std::string divisions(const std::array<int, 3>& n) {
    std::string s;
    for (int d : n) s += format_I(d, 2) + " ";
    return s;
}

std::string vector_line(const Vec3& v) {
    return " " + real_field(v[0], 14, 7) + " , " + real_field(v[1], 14, 7) + " , " + real_field(v[2], 14, 7);
}

}  // namespace

// Applies each operation to q, expresses the image as whole numbers along kdual, and groups the
// operations whose triples agree. The number of groups is the size of the star, nSgq, and the size
// of the last group is nGeq; 48 operations giving 6 different images in equal groups yield nSgq =
// 6 and nGeq = 8. Triples are compared as they are, so images that differ by a reciprocal lattice
// vector count as different.
QStar INI_READPNT_SYMQ(const Vec3& q, const kmesh::Mat3& kdual, const kmesh::GroupOps& ops, std::string_view routine) {
    QStar star;
    std::vector<std::array<long, 3>> m;
    for (int g = 1; g <= ops.count(); ++g) {
        const Vec3 qr = ops.image(g, q);
        std::array<long, 3> c{};
        for (std::size_t a = 0; a < 3; ++a) {
            const double x = lattice::dot(kdual[a], qr);
            c[a] = lattice::nint(x);
            // The check must come before the grouping: off the mesh, rounding could give two
            // different images the same triple and merge them.
            if (std::abs(x - static_cast<double>(c[a])) >= 1e-3)
                engine::stop_in(routine,
                                {"The q-point" + vector_line(q) + " of the q-point list is no point of the run's k-mesh",
                                 "ndiv(:) of the INIFILE: the q-mesh nqdiv(:) of the PNTFILE must divide the k-mesh in "
                                 "each direction."},
                                "<" + std::string(routine) + ">: Q-COORDINATES ARE NOT INTEGER");
        }
        m.push_back(c);
    }
    std::vector<bool> used(m.size(), false);
    for (std::size_t h = 0; h < m.size(); ++h) {
        if (used[h]) continue;
        std::vector<int> cls;
        // Starting at h makes the first free operation the head of its own class, and the used
        // marks put each operation in exactly one class.
        for (std::size_t g = h; g < m.size(); ++g)
            if (!used[g] && m[g] == m[h]) {
                used[g] = true;
                // Operations are numbered from 1, as in ops.image, while m is indexed from 0.
                cls.push_back(static_cast<int>(g) + 1);
            }
        star.classes.push_back(cls);
    }
    star.nSgq = static_cast<int>(star.classes.size());
    // Without operations there are no classes, and back() must not be called on an empty list.
    star.nGeq = star.classes.empty() ? 0 : static_cast<int>(star.classes.back().size());
    return star;
}

// Reduces the run's k-mesh to its irreducible points, stores them in rec as the q-points, and
// writes the same data to the file. An existing file stops the run before rec is touched, so a
// list already there is not overwritten.
void generate_pnt_file(QPointRecord& rec, const PntContext& ctx) {
    const std::string name = pnt_file_name(ctx);
    if (std::filesystem::exists(name)) engine::stop_in("READPNT", {"Q-points file PNTFILE already exist!"});
    const StructureRecord& str = *ctx.str;
    rec.nqdiv = ctx.ndiv;
    const kmesh::Mat3 rlat{str.rlat[0], str.rlat[1], str.rlat[2]};
    // Reads rec.nqdiv, which therefore has to be set first.
    const kmesh::MeshReduction red = kmesh::MAKETTR_REDUCE(rec.nqdiv, rlat, ctx.ksteps, ctx.kdual, *ctx.ops);
    rec.nqpnt = red.count();
    rec.qpnt = red.XKRED;
    // The coarse mesh of a generated file is the fine one, so that the file
    // reads back with the divisions it was written with.
    rec.ncdiv = rec.nqdiv;
    rec.ncpnt = rec.nqpnt;

    std::vector<std::string> lines;
    lines.push_back("<FILE=PNTFILE,INPUT=MODERN>");
    lines.push_back(std::string(50, '*'));
    lines.push_back("<SECTION=CTRL> ! CONTROL DATA");
    lines.push_back(" Nqdiv(:)=" + divisions(rec.nqdiv) + " ! BZ-divisions for q-mesh");
    lines.push_back(" Nqpnt   =" + format_I(rec.nqpnt, 4) + " " + " ! # of q-points" + std::string(10, ' '));
    lines.push_back(" Ncdiv(:)=" + divisions(rec.ncdiv) + " ! BZ-divisions for coarse mesh");
    lines.push_back(" Ncpnt   =" + format_I(rec.ncpnt, 4) + " " + " ! # of coarse q-points" + std::string(8, ' '));
    lines.push_back("<SECTION=QCUB>" + std::string(14, ' ') + "! Q-BRILLOUIN ZONE:");
    // The basis vectors and the cube point pass through the transposed strn before the axis
    // scaling; the q-points below get the axis scaling only.
    for (const Vec3& k : str.kbas) lines.push_back(vector_line(file_frame(transpose_times(str.strn, k), str)));
    lines.push_back(vector_line(file_frame(transpose_times(str.strn, ctx.cube_point), str)));
    lines.push_back("<SECTION=QPNT> ! Q-POINT LIST");
    for (int i = 1; i <= rec.nqpnt; ++i) {
        const Vec3& q = rec.qpnt[static_cast<std::size_t>(i - 1)];
        // The star is worked out from q in the run's frame, because the projection on kdual
        // expects that frame; only the printed copy f is rescaled.
        const QStar star = INI_READPNT_SYMQ(q, ctx.kdual, *ctx.ops);
        const Vec3 f = file_frame(q, str);
        lines.push_back("***** Q-point data");
        lines.push_back(" iQpnt   =" + format_I(i, 4));
        lines.push_back(" Qpnt(:) = " + real_field(f[0], 21, 14) + " " + real_field(f[1], 21, 14) + " " + real_field(f[2], 21, 14));
        // The file carries half of the reduction's weight, so WKRED = 0.5 is written as 0.25.
        lines.push_back(" Qwgt    = " + real_field(red.WKRED[static_cast<std::size_t>(i - 1)] / 2.0, 14, 7) + " ; nGeq = " +
                        format_I(star.nGeq, 2) + " ; nSgq = " + format_I(star.nSgq, 2));
    }
    // The k-point list repeats the q-points in the same order, without weights or star data.
    lines.push_back("<SECTION=KLST> ! K-POINT LIST");
    lines.push_back(" " + format_I(rec.nqpnt, 7) + " ! # of points");
    for (const Vec3& q : rec.qpnt) {
        const Vec3 f = file_frame(q, str);
        lines.push_back(" " + real_field(f[0], 21, 14) + " " + real_field(f[1], 21, 14) + " " + real_field(f[2], 21, 14));
    }
    std::vector<Record> records;
    for (const auto& l : lines) records.push_back(make_record(l));
    // The file is written only once all lines exist. A stop inside the star search thus leaves no
    // partial file behind, which the existence check would refuse on the next run.
    REWRITE_SETTINGS(name, records);
}

}  // namespace zivazo
