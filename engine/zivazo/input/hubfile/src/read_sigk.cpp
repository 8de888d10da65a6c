// The sigk section: a k-dependent self-energy read from self-energy files,
// one per point of a self-energy k-mesh (interpolated over its tetrahedra)
// or one per band k-point, summed into the band k-points' scratch records.

#include "hub_internal.h"
#include "hubfile/read_hub.h"
#include "matrix_blocks.h"

#include "engine/memory_book.h"
#include "engine/output_file.h"
#include "engine/run_stop.h"
#include "harmonics/lblock.h"
#include "harmonics/rotation_data.h"
#include "kmesh/group_ops.h"
#include "kmesh/makettr.h"
#include "kmesh/reduce.h"
#include "numkernels/space_group.h"
#include "numtext/numtext.h"
#include "tetrahedra/point_location.h"

#include <filesystem>

namespace zivazo::hub {

namespace {

// INT_TO_CHARZ fills a blank 12-character buffer and reports in len how much of it is used; only
// that part is returned. Callers pass the last number of their series as `largest`, the same value
// for every member.
std::string zero_padded(int value, int largest) {
    std::string text(12, ' ');
    int len = 0;
    INT_TO_CHARZ(text, 12, value, largest, len);
    return text.substr(0, static_cast<std::size_t>(len));
}

// The shells with their input and output frames, in the order of every
// self-energy block.
// The self-energy files are named by input text: they must stay inside the
// working folder, the folder of HUBFILE, whatever the text says.
void check_sigfile_name(const HubRunInputs& in, const std::string& name) {
    namespace fs = std::filesystem;
    // The test works on path text alone and needs no file on disk. With HUBFILE in /w, "sub/sig"
    // becomes /w/sub/sig and then "sub/sig" relative to /w, which is accepted, while "../sig"
    // becomes /sig and then "../sig", whose first element ".." stops the run. A HUBFILE given
    // without a folder leaves `folder` empty; relative names still pass, and an absolute name
    // yields an empty relative path and is refused.
    const fs::path folder = fs::path(in.hubfile).parent_path().lexically_normal();
    fs::path p(name);
    if (p.is_relative()) p = folder / p;
    const fs::path inside = p.lexically_normal().lexically_relative(folder);
    // An empty name needs its own test, because joined to the folder it would just give the folder
    // itself. Wildcard characters are refused as well.
    const bool escapes = name.empty() || inside.empty() || *inside.begin() == ".." || name.find_first_of("*?") != std::string::npos;
    if (escapes)
        engine::stop_in("HUB_READHUB", {"HUBFILE, <SECTION=SIGK>: sigfile = " + name,
                                        "names a file outside the working folder " + folder.string() + "."},
                        "<HUB_READHUB>:: WRONG SIGFILE NAME");
}

// A correlated state's label in SIGFILE is ten characters wide: a longer
// one would be cut, and the file would not read back.
void check_state_label(const dmftmesh::SigmaShell& s) {
    // Sort "Fe", atom 3, n = 3, l = 2 gives "Fe@3::3d", 8 characters. Atom 123 gives exactly 10
    // and still fits, atom 1234 gives 11 and stops the run. The letter is looked up in "spdf", so
    // l must lie in 0 to 3.
    const std::string label = trimmed(s.sort_name) + "@" + std::to_string(s.atom) + "::" + std::to_string(s.n) + "spdf"[s.l];
    if (label.size() > 10)
        engine::stop_in("HUB_READHUB", {"HUBFILE, <SECTION=SIGK>: the correlated state " + label + " has more than 10 characters,",
                                        "which SIGFILE cannot hold; shorten the sort name."},
                        "<HUB_READHUB>:: STATE LABEL TOO LONG FOR SIGFILE");
}

// Every atom maps onto itself with no lattice shift, and each l block is the unit matrix: the
// zero-filled array gets 1 only where both m indices agree. The translation and the spin matrix
// are not set here and keep the defaults of SigmaOperation.
dmftmesh::SigmaOperation identity_operation(const HubRunInputs& in) {
    dmftmesh::SigmaOperation op;
    for (int a = 1; a <= in.natom; ++a) op.atom_image.push_back(a);
    op.shift.assign(static_cast<std::size_t>(in.natom), dmftmesh::Vec3{});
    op.rot.assign(static_cast<std::size_t>(harmonics::lblock_length(in.lmax())), cplx{});
    for (int l = 0; l <= in.lmax(); ++l)
        for (int m = -l; m <= l; ++m) op.rot[static_cast<std::size_t>(harmonics::lblock_index(l, m, m))] = 1.0;
    return op;
}

// The space group's elements as the self-energy reader applies them.
std::vector<dmftmesh::SigmaOperation> group_operations(const HubRunInputs& in, const KSpaceInputs& k) {
    // Both pointers are dereferenced unchecked. HUB_READHUB_SIGK calls this for k.kgrid == 0 only,
    // after its mesh step has stopped any such run without group or rotation data.
    const auto& g = *k.group;
    const auto& rot = *k.rotation;
    if (rot.lrotg < in.lmax() || rot.U.empty())
        engine::stop_in("HUB_READHUB_SIGK",
                        {"The rotation data hold blocks up to l = " + std::to_string(rot.lrotg) + ",",
                         "the correlated shells need l = " + std::to_string(in.lmax()) + "."},
                        "<HUB_READHUB_SIGK>:: ROTATION DATA TOO SHORT");
    // The list keeps the group's numbering, element e at position e - 1. Operation numbers handed
    // to HUB_READSIG count into this list from 1, so no element may be skipped or reordered.
    std::vector<dmftmesh::SigmaOperation> ops;
    for (int e = 1; e <= g.NGRP; ++e) {
        dmftmesh::SigmaOperation op;
        for (int a = 1; a <= in.natom; ++a) {
            op.atom_image.push_back(g.ipatom(a, e));
            op.shift.push_back(g.rdc(a, e));
        }
        op.tau = g.taugrp(e);
        // The 2 x 2 spin matrix is stored column by column: element (1,2) goes to position 2,
        // element (2,1) to position 1.
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) op.spin[static_cast<std::size_t>((i - 1) + 2 * (j - 1))] = g.uspingrp(i, j, e);
        // The rotation blocks are looked up by the element's rotation number irgrp(e), not by e
        // itself.
        const auto u = rot.u(g.irgrp(e));
        op.rot.assign(u.begin(), u.end());
        ops.push_back(std::move(op));
    }
    return ops;
}

}  // namespace

// Builds one entry per correlated shell, in the order correlated_shells gives. That order fixes
// the layout of the self-energy blocks, so other users of these files must take their shells from
// the same source.
std::vector<dmftmesh::SigmaShell> sigma_shells(const HubRunInputs& in, const HubState& st) {
    const int nlm = module_nlm(in);
    const int L = in.lmax();
    const int lm_count = (L + 1) * (L + 1);
    std::vector<dmftmesh::SigmaShell> shells;
    for (const auto& sh : correlated_shells(in, st.corr)) {
        dmftmesh::SigmaShell s;
        s.atom = sh.atom;
        s.l = sh.l;
        s.n = sh.n;
        s.sort_name = in.sort_name[static_cast<std::size_t>(in.sort_of_atom[static_cast<std::size_t>(sh.atom - 1)])];
        // coridx is laid out by lm inside each atom, and l * l is the 0-based place of the shell's
        // first m. For lmax = 3 an atom takes 16 places, so the d shell of atom 2 starts at 4 + 16
        // = 20.
        s.first = st.corr.coridx[static_cast<std::size_t>(sh.l * sh.l + lm_count * (sh.atom - 1))];
        // The input frame is the one the files are read in, the output frame the one they are
        // rewritten in. Each consists of an orbital rotation and a spin rotation, and both pairs
        // travel with the shell.
        const ShellRotation inp = frame_rotation(st.corr.inp(sh.l, sh.atom), sh.l, nlm);
        const ShellRotation out = frame_rotation(st.corr.out(sh.l, sh.atom), sh.l, nlm);
        s.inp_rot = inp.rotl;
        s.out_rot = out.rotl;
        s.inp_spin = inp.usp;
        s.out_spin = out.usp;
        check_state_label(s);
        shells.push_back(std::move(s));
    }
    return shells;
}

// Runs in a fixed order: settings, self-energy mesh, scratch names, file names, then one
// HUB_READSIG call per band k-point. The mesh step must come before the file names, because for an
// interpolated mesh it determines how many files there are.
void HUB_READHUB_SIGK(std::vector<Record>& records, const HubRunInputs& in, HubState& st) {
    if (in.run_mode == 8) return;  // the flex mode writes these files itself
    Section s = open_hub_section(records, "sigk", "! SELF-ENERGY FILES");
    std::string w;
    read_word(s, "sigmak", w, "auto", "! Sigma(k,w) scheme");
    const std::string word = word_of(w);
    // Both "none" and "auto" give 0, and the routine then returns without touching st.sigk.
    st.sigmak = word == "none" || word == "auto" ? 0 : word == "read" ? 1 : -1;
    if (st.sigmak == 0) return;

    SigkSettings& k = st.sigk;
    read_word(s, "k-grid", w, "auto", "! Gbas/Klst grid of k-points");
    const std::string grid = prefix_of(w, 4);
    // Only the first four letters count. "gbas" and "auto" give 0, the interpolated mesh, and
    // "klst" gives 3, one file per band k-point. "cube" and "dirs" are recognised so that they
    // stop with a message of their own.
    k.kgrid = grid == "gbas" || grid == "auto" ? 0 : grid == "cube" ? 1 : grid == "dirs" ? 2 : grid == "klst" ? 3 : -1;
    if (k.kgrid < 0) engine::TERMINATE("Keyword KGRID is not recognized in <HUBFILE>");
    if (k.kgrid == 1 || k.kgrid == 2) engine::TERMINATE("KGRID=CUBE/DIRS is not available");
    // Zeros stand for "not given": for the interpolated mesh the run stops below if the three
    // divisions still add up to zero.
    k.ndivsig = {0, 0, 0};
    READ_CHAR(s, "ndivsig(:)", std::span<int>(k.ndivsig), label40("! divisions for self-energy grid"), REWRITE);
    if (k.kgrid == 0 && k.ndivsig[0] + k.ndivsig[1] + k.ndivsig[2] == 0)
        engine::TERMINATE("NDIVSIG must be specified in <HUBFILE>");
    // The number read here matters for k.kgrid == 3, where it must equal the number of band
    // k-points. For the interpolated mesh it is replaced by the count of irreducible points.
    k.npntsig = 0;
    READ_CHAR(s, "npntsig", k.npntsig, label40("! # of self-energy k-points"), REWRITE);
    if (k.kgrid == 3 && k.npntsig == 0) engine::TERMINATE("NPNTSIG must be specified in <HUBFILE>");

    if (!in.kspace)
        engine::stop_in("HUB_READHUB_SIGK", {"HUBFILE, <SECTION=SIGK>: sigmak = " + trimmed(w) + " needs the band k-mesh,",
                                             "which this run does not set up."},
                        "<HUB_READHUB_SIGK>:: NO K-MESH FOR SIGMA(K)");
    const KSpaceInputs& ks = *in.kspace;
    const int npnt = static_cast<int>(ks.kpoints.size());
    const int ncororb = st.corr.ncororb;
    // One ncororb x ncororb complex matrix per spin and orbit set: 5 orbitals with nspin = 2 and
    // norbs = 1 make 50 elements, booked at 16 bytes each. The leading cast makes the whole
    // product run in size_t rather than int.
    k.sigkmat.assign(static_cast<std::size_t>(ncororb) * ncororb * in.nspin * in.norbs, cplx{});
    book_memory(in, st, engine::MemoryBook::megabytes(16.0 * static_cast<double>(k.sigkmat.size())), "HUB_READHUB");

    // The self-energy mesh.
    kmesh::MeshReduction reduction;
    if (k.kgrid == 3) {
        if (k.npntsig != npnt) engine::TERMINATE("NPNTSIG must be equal to NPNT in <HUBFILE>");
    } else {
        // The interpolation takes the zone vectors as the mesh generators, so each component must
        // agree with the reciprocal lattice vectors to within 0.000001.
        for (int i = 0; i < 3; ++i)
            for (int x = 0; x < 3; ++x)
                if (std::abs(ks.bzvec[static_cast<std::size_t>(i)][static_cast<std::size_t>(x)] -
                             ks.b[static_cast<std::size_t>(i)][static_cast<std::size_t>(x)]) > 0.000001)
                    engine::TERMINATE("HUB_READHUB_SIGK WORKS FOR BZ=RECIPROCAL LATTICE");
        if (!ks.group || !ks.rotation)
            engine::stop_in("HUB_READHUB_SIGK", {"The interpolation over the self-energy mesh needs the space group."},
                            "<HUB_READHUB_SIGK>:: NO SPACE GROUP FOR SIGMA(K)");
        // The group operations reduce the full ndivsig mesh to its irreducible points. Self-energy
        // files are needed for those points alone, hence the count taken from the reduction.
        const kmesh::Mat3 steps = kmesh::mesh_steps(ks.bzvec, k.ndivsig);
        reduction = kmesh::MAKETTR_REDUCE(k.ndivsig, ks.b, steps, kmesh::mesh_dual(steps),
                                          kmesh::group_ops(*ks.rotation, *ks.group));
        k.npntsig = reduction.count();
    }

    // Scratch names, and the stale files of an earlier run under them.
    if (!k.scpfile.empty()) engine::TERMINATE("<HUB_READHUB_SIGK>: SCPFILE ALREADY ALLOCATED!");
    // Ninety-nine names per k-point, k-point outermost: name c of k-point q sits at (c - 1) + 99 *
    // (q - 1). The unit50 list further down relies on this layout.
    k.scpfile.reserve(static_cast<std::size_t>(99 * npnt));
    for (int q = 1; q <= npnt; ++q)
        for (int c = 1; c <= 99; ++c) {
            k.scpfile.push_back(trimmed(ks.scratch_dir) + trimmed(ks.project) + ".scr" + zero_padded(c, 99) + "k" +
                                zero_padded(q, npnt));
            if (in.scratch_names) in.scratch_names->add(2, k.scpfile.back());
        }
    // Scratch files an earlier run left; one that cannot be deleted stops
    // the run rather than being listed as deleted and kept.
    for (const auto& name : k.scpfile) engine::delete_earlier_file(name, "HUB_READHUB_SIGK", 0);

    // The self-energy files, all of which must be there.
    std::string base = padded("sig", 130);
    READ_CHAR(s, "sigfile", base, 130, label40("! Self-energy files"), REWRITE);
    k.sigfile = without_blanks(base);
    check_sigfile_name(in, k.sigfile);
    dmftmesh::SigmaFiles& f = k.files;
    // Starting from an empty record matters because names, kpoints and the other lists are filled
    // by appending.
    f = dmftmesh::SigmaFiles{};
    f.shells = sigma_shells(in, st);
    // Position p - 1 holds the file of self-energy point p. The point numbers passed to
    // HUB_READSIG refer to this numbering.
    for (int p = 1; p <= k.npntsig; ++p) f.names.push_back(k.sigfile + zero_padded(p, k.npntsig));
    for (const auto& name : f.names)
        if (!std::filesystem::exists(name))
            engine::stop_in("HUB_READHUB", {"HUBFILE, <SECTION=SIGK>: the self-energy file " + name, "is missing."},
                            "<HUB_READHUB>:: SIGFILE SHOULD EXIST   !");

    f.nspin = in.nspin;
    f.norbs = in.norbs;
    f.iharm = st.ctrl.iharm;
    f.yharm = st.ctrl.yharm;
    f.format = st.ctrl.format;
    f.womg = st.meshes.womg;
    // Without a frequency table the mesh becomes nomg + 1 zeros, so that f.womg still has an entry
    // for each index from 0 to nomg.
    if (f.womg.empty()) f.womg.assign(static_cast<std::size_t>(st.mesh.nomg + 1), 0.0);
    std::vector<std::string> unit50;
    // Picks scratch name 50 of each k-point: for q = 2 the index is 49 + 99 = 148. The k-points'
    // summed self-energies go to these records.
    for (int q = 1; q <= npnt; ++q) unit50.push_back(k.scpfile[static_cast<std::size_t>(49 + 99 * (q - 1))]);
    f.records = dmftmesh::SigmaRecords(std::move(unit50), 1, ncororb, in.nspin, in.norbs);
    for (const auto& kp : ks.kpoints) f.kpoints.push_back(kp);
    // The per-point branch passes operation number 1, which is the single identity in its list;
    // the interpolated branch needs the whole group.
    f.operations = k.kgrid == 0 ? group_operations(in, ks) : std::vector<dmftmesh::SigmaOperation>{identity_operation(in)};

    // The self-energy of every band k-point; with its own file per point the
    // file is rewritten in the output representation, but only when HUBFILE
    // is rewritten too, so that the next run reads both alike.
    const bool rewrite_files = k.kgrid == 3 && st.rewrites_hubfile &&
                               (st.ctrl.yharm != st.ctrl.iharm || st.corr.reorient == 1);
    tetrahedra::ReciprocalGrid mesh;
    if (k.kgrid == 0) {
        mesh.b = ks.b;
        mesh.generators = ks.bzvec;
        mesh.n = k.ndivsig;
        mesh.t1 = reduction.IRED.v;
        mesh.t2 = reduction.IOPRED.v;
        mesh.corners = reduction.ITETRED;
    }
    for (int q = 1; q <= npnt; ++q) {
        if (k.kgrid == 0) {
            // TTR_INTPNT locates the band k-point in the mesh's tetrahedra. Its three results are,
            // corner by corner, the irreducible self-energy point, the group operation to apply
            // and the weight, and HUB_READSIG forms the weighted sum from them.
            const auto corner = tetrahedra::TTR_INTPNT(ks.kpoints[static_cast<std::size_t>(q - 1)], mesh);
            dmftmesh::HUB_READSIG(f, q, corner.c1, corner.c2, corner.w);
        } else {
            // With one file per k-point the same call is used with a single corner: file q, the
            // identity, weight 1.
            const int point = q, op = 1;
            const double weight = 1.0;
            dmftmesh::HUB_READSIG(f, q, {&point, 1}, {&op, 1}, {&weight, 1});
            if (rewrite_files) dmftmesh::HUB_WRITESIG(f, q);
        }
    }
    READ_ERRR(s, "SIGK");
}

}  // namespace zivazo::hub
