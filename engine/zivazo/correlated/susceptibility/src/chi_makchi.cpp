/*
 * Symmetrises the pair-channel matrices of one q index and frequency by averaging them over the
 * operations listed for that q. CHI_MAKCHI selects the array by task word, operations() supplies
 * the list, and average() applies channel transforms and atom phases shell by shell, sums into a
 * separate array and overwrites the input with the mean. The plain matrices then go to their
 * record file and have diagonal elements printed, spfl is written without printing, and jmat has
 * its own averaging with 3 by 3 rotations. The arrays must already hold the values for in.iq and
 * in.j, since they are replaced in place.
 */
#include "susceptibility/chi_makchi.h"

#include "engine/run_stop.h"
#include "numtext/numtext.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace susceptibility {

namespace {

std::size_t at(long long i) { return static_cast<std::size_t>(i); }

// The channels of one shell (atom, l) in the order s1, s2, m1, m2 (m2
// fastest) and the spin-orbital labels of each.
struct ShellChannels {
    std::vector<int> c;
    std::vector<Channel> label;
};

// Walks the same nested loops for whichever atom is given, so position i means the same (s1, s2,
// m1, m2) on an atom and on its image. average() relies on this to pair rows with rimg and cols
// with cimg. A shell with l = 2 gives 4 * 25 = 100 entries for nspin = 2 and 25 for nspin = 1.
ShellChannels shell_channels(const ChiChannels& ch, int atom, int l, const std::string& routine) {
    ShellChannels s;
    const int ns = ch.shells().nspin;
    for (int s1 = 1; s1 <= ns; ++s1)
        for (int s2 = 1; s2 <= ns; ++s2)
            for (int m1 = -l; m1 <= l; ++m1)
                for (int m2 = -l; m2 <= l; ++m2) {
                    const int c = ch(l, m1, m2, atom, s1, s2);
                    // Channel numbers start at 1 and 0 means no channel. Callers subtract 1 to
                    // index a matrix, so a 0 passed on would wrap to a huge unsigned index.
                    if (c == 0)
                        engine::stop_in(routine, {"An operation maps a correlated shell onto atom " + std::to_string(atom) +
                                                      ", whose shell l = " + std::to_string(l) + " carries no channels."});
                    s.c.push_back(c);
                    s.label.push_back({atom, l, m1, m2, s1, s2});
                }
    return s;
}

// The operations averaged over.
std::vector<int> operations(const MakchiInput& in, const ChiGroup& G, const std::string& task) {
    std::vector<int> ops;
    // q index 0 takes the whole group, 1 to ngrp; other indices take the list in kclsop.
    if (in.iq != 0)
        ops = G.kclsop;
    else
        for (int g = 1; g <= G.ngrp; ++g) ops.push_back(g);
    // The averages divide by the number of operations, so an empty list has to be caught here.
    if (ops.empty())
        engine::stop_in("CHI_MAKCHI", {"No symmetry operation to average the " + task + " matrices of q index " +
                                           std::to_string(in.iq) + " over."});
    // The averaging loops index rotidx with g - 1 and do not test g again.
    for (int g : ops)
        if (g < 1 || g > G.ngrp || at(g) > G.rotidx.size())
            engine::stop_in("CHI_MAKCHI", {"Operation " + std::to_string(g) + " of the group of q index " +
                                               std::to_string(in.iq) + " is not in the space group."});
    return ops;
}

// The phase vector of the average: q, or nothing at q index 0.
Vec3 phase_vector(const MakchiInput& in) { return in.iq == 0 ? Vec3{} : in.q; }

// Angle 2 pi q.(p + t) of atom k under operation g, with pos stored atoms fastest. Callers use
// only the difference between two atoms under the same g, so t cancels there and a pair on one
// atom gets the factor 1.
double phase(const Vec3& q, const ChiGroup& G, int k, int g) {
    const Vec3& p = G.pos[at((k - 1) + G.natom * (g - 1))];
    const Vec3& t = G.trans[at(g - 1)];
    double s = 0.0;
    for (int c = 0; c < 3; ++c) s += q[at(c)] * (p[at(c)] + t[at(c)]);
    return 2.0 * std::numbers::pi * s;
}

int image(const ChiGroup& G, int k, int g) { return G.atmap[at((k - 1) + G.natom * (g - 1))]; }

// T(I, I') of one shell under g, row I over the shell's channels, I' over
// those of the image shell (same order).
std::vector<cplx> channel_transform(const ShellChannels& sh, const ChiGroup& G, int g) {
    const std::size_t n = sh.c.size();
    std::vector<cplx> T(n * n);
    const auto& U = G.rots[at(g - 1)];
    auto u = [&U](int s, int sp) { return U[at((s - 1) + 2 * (sp - 1))]; };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t ip = 0; ip < n; ++ip) {
            const Channel& a = sh.label[i];
            const Channel& b = sh.label[ip];
            // The first index pair (m1, s1) turns with the conjugate and the second (m2, s2)
            // without it. Where D and u are unit matrices, T is 1 for i = ip and 0 elsewhere.
            T[i + n * ip] = std::conj(G.D(a.l, a.m1, b.m1, g) * u(a.s1, b.s1)) * G.D(a.l, a.m2, b.m2, g) * u(a.s2, b.s2);
        }
    return T;
}

std::string spin_label(int s) { return s == 1 ? "up" : "dn"; }

void print_diagonal(const std::string& heading, std::vector<cplx>& X, const ChiChannels& ch, const MakchiInput& in) {
    const int nchi = ch.nchi(), ns = ch.shells().nspin;
    engine::write_line(" " + heading);
    for (const Channel& sh : ch.shell_list()) {
        std::string name = at(sh.atom - 1) < in.sort_names.size() ? in.sort_names[at(sh.atom - 1)] : std::string();
        // For a name of blanks alone find_last_not_of gives npos, npos + 1 wraps to 0 and the name
        // becomes empty; the next line then pads it to ten blanks.
        name = name.substr(0, name.find_last_not_of(' ') + 1);
        if (name.size() < 10) name.insert(0, 10 - name.size(), ' ');
        const std::string shell = std::string("L = ") + "spdf"[sh.l] + " Atom = " + name;
        for (int s1 = 1; s1 <= ns; ++s1)
            for (int s2 = 1; s2 <= ns; ++s2) {
                if (ns == 1) engine::write_line(" " + shell);
                if (ns == 2) engine::write_line(" " + spin_label(s1) + "-" + spin_label(s2) + " " + shell);
                for (int m = -sh.l; m <= sh.l; ++m) {
                    // Only channels with m1 = m2 = m are printed, 2l + 1 for each spin pair; the
                    // diagonal elements of channels with m1 != m2 do not appear.
                    const int d = ch(sh.l, m, m, sh.atom, s1, s2);
                    char mm[16];
                    std::snprintf(mm, sizeof mm, "%2d", m);
                    engine::write_line(std::string(" m = ") + mm +
                                       zivazo::CMPL_TO_CHAR(X[at((d - 1) + static_cast<long long>(nchi) * (d - 1))], 1e-7));
                }
            }
    }
}

// The average of the matrices X(., ., t), t = 0..nt - 1 (nt = 1 for the
// plain matrices).  `harm` carries the pairing-harmonic rotation of spfl.
void average(std::vector<cplx>& X, int nt, const std::vector<int>& ops, const Vec3& q, std::span<const cplx> harmonics,
             const ChiChannels& ch, const ChiGroup& G, int lwave) {
    // The sum is built in A while X stays untouched, because every operation reads X at image
    // channels that belong to other targets as well.
    const std::size_t nchi = std::size_t(ch.nchi()), nn = nchi * nchi;
    std::vector<cplx> A(nn * std::size_t(nt), cplx{});
    // Number of (lam, a, b) triples, the sum of (2 lam + 1)^2 up to lwave: lwave = 1 gives 2 * 3 *
    // 5 / 3 = 10 = 1 + 9, and lwave = 2 gives 35. A column of the harmonics table has nh + 1
    // entries, as slot 0 stands apart from the lam blocks.
    const int nh = lwave < 0 ? 0 : (lwave + 1) * (2 * lwave + 1) * (2 * lwave + 3) / 3;
    for (const int g : ops) {
        std::vector<cplx> R;
        if (nt > 1) {
            // Operations that share a rotation number share a column. With nh = 10, rotation 3
            // takes entries 22 to 32 of the table.
            const int u = G.rotidx[at(g - 1)];
            if (harmonics.size() < std::size_t(nh + 1) * std::size_t(u))
                engine::stop_in("CHI_MAKCHI", {"The pairing-harmonic rotation table has no column " + std::to_string(u) + "."});
            R.assign(harmonics.begin() + std::ptrdiff_t(std::size_t(nh + 1) * std::size_t(u - 1)),
                     harmonics.begin() + std::ptrdiff_t(std::size_t(nh + 1) * std::size_t(u)));
        }
        for (const Channel& rs : ch.shell_list()) {
            const int k = rs.atom, kk = image(G, k, g);
            const ShellChannels rows = shell_channels(ch, k, rs.l, "CHI_MAKCHI");
            const ShellChannels rimg = shell_channels(ch, kk, rs.l, "CHI_MAKCHI");
            const std::vector<cplx> Tr = channel_transform(rows, G, g);
            const double phik = phase(q, G, k, g);
            for (const Channel& cs : ch.shell_list()) {
                const int p = cs.atom, pp = image(G, p, g);
                const ShellChannels cols = shell_channels(ch, p, cs.l, "CHI_MAKCHI");
                const ShellChannels cimg = shell_channels(ch, pp, cs.l, "CHI_MAKCHI");
                const std::vector<cplx> Tc = channel_transform(cols, G, g);
                // Relative phase of the row and column atoms. It enters once, in the column step,
                // so the row step must not apply it again.
                const cplx P = std::polar(1.0, phik - phase(q, G, p, g));
                const std::size_t nr = rows.c.size(), nc = cols.c.size();
                std::vector<cplx> B(nr * nc * std::size_t(nt));
                // Column channels first ...
                for (int t = 0; t < nt; ++t)
                    for (std::size_t r = 0; r < nr; ++r)
                        for (std::size_t J = 0; J < nc; ++J) {
                            // X is read at image channels while T is indexed by position within
                            // the shell. Doing columns and rows in two steps takes nr * nc * (nr +
                            // nc) products instead of (nr * nc)^2: for two shells of 25 channels,
                            // 31250 against 390625.
                            cplx s{};
                            for (std::size_t Jp = 0; Jp < nc; ++Jp)
                                s += Tc[J + nc * Jp] * X[at(rimg.c[r] - 1) + nchi * at(cimg.c[Jp] - 1) + nn * std::size_t(t)];
                            B[r + nr * (J + nc * std::size_t(t))] = P * s;
                        }
                // ... then the rows, with the harmonics of spfl.
                auto row_sum = [&](std::size_t I, std::size_t J, int t) {
                    cplx s{};
                    for (std::size_t Ip = 0; Ip < nr; ++Ip) s += Tr[I + nr * Ip] * B[Ip + nr * (J + nc * std::size_t(t))];
                    return s;
                };
                std::vector<cplx> Y(static_cast<std::size_t>(nt));
                for (std::size_t I = 0; I < nr; ++I)
                    for (std::size_t J = 0; J < nc; ++J) {
                        const std::size_t e = at(rows.c[I] - 1) + nchi * at(cols.c[J] - 1);
                        // R is empty for a single matrix, so this case has to leave before R[0] is
                        // read.
                        if (nt == 1) {
                            A[e] += row_sum(I, J, 0);
                            continue;
                        }
                        // All nt values of the element are needed before mixing, since a harmonic
                        // result draws on every (ap, bp) of its lam.
                        for (int t = 0; t < nt; ++t) Y[at(t)] = row_sum(I, J, t);
                        // Slot 0 is only scaled by |R(0)|^2, so a phase of R(0) drops out.
                        A[e] += std::norm(R[0]) * Y[0];
                        for (int lam = 0; lam <= lwave; ++lam)
                            for (int a = -lam; a <= lam; ++a)
                                for (int b = -lam; b <= lam; ++b) {
                                    cplx s{};
                                    // Different lam never mix: the 9 slots of lam = 1 combine
                                    // among themselves, with the conjugate on the first index.
                                    for (int ap = -lam; ap <= lam; ++ap)
                                        for (int bp = -lam; bp <= lam; ++bp)
                                            s += std::conj(R[at(lblock_slot(lam, a, ap))]) * R[at(lblock_slot(lam, b, bp))] *
                                                 Y[at(lblock_slot(lam, ap, bp))];
                                    A[e + nn * at(lblock_slot(lam, a, b))] += s;
                                }
                    }
            }
        }
    }
    const double inv = 1.0 / static_cast<double>(ops.size());
    for (std::size_t i = 0; i < A.size(); ++i) X[i] = A[i] * inv;
}

void average_jmat(ChiArrays& arr, const MakchiInput& in, const ChiGroup& G) {
    const ChiDims& d = arr.dims();
    const std::vector<int> ops = operations(in, G, "jmat");
    // jeyq holds one slice per frequency index; only the slice of in.j is read and replaced.
    const std::size_t slice = arr.jey_slice(), base = slice * at(in.j);
    if (in.j < 0 || in.j > d.nomgchi)
        engine::stop_in("CHI_MAKCHI", {"Frequency index " + std::to_string(in.j) + " lies outside the chi mesh."});
    std::vector<cplx> W(slice, cplx{});
    auto J = [&](int mu, int k, int nu, int p, int a, int b) { return arr.jeyq[base + arr.jey_at(mu, k, nu, p, a, b)]; };
    for (const int g : ops) {
        const int ax = G.rotax[at(G.rotidx[at(g - 1)] - 1)];
        auto Q = [&](int x, int y) { return G.rotl[at((lblock_slot(1, x, y) - 1) + G.nlbk * (ax - 1))]; };
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b)
                for (int k = 1; k <= d.natom; ++k)
                    for (int p = 1; p <= d.natom; ++p) {
                        const int kk = image(G, k, g), pp = image(G, p, g);
                        const cplx P = std::polar(1.0, phase(phase_vector(in), G, k, g) - phase(phase_vector(in), G, p, g));
                        // An orbital index is rotated when norbs is 2 or its own value is 2.
                        // Otherwise it is carried over with factor 1, the loops keeping mp = mu or
                        // np = nu alone. With norbs = 1, a = 2 and b = 1, three terms remain, one
                        // for each mp.
                        const bool turn1 = d.norbs == 2 || a == 2, turn2 = d.norbs == 2 || b == 2;
                        for (int mu = -1; mu <= 1; ++mu)
                            for (int nu = -1; nu <= 1; ++nu) {
                                cplx s{};
                                for (int mp = -1; mp <= 1; ++mp) {
                                    if (!turn1 && mp != mu) continue;
                                    for (int np = -1; np <= 1; ++np) {
                                        if (!turn2 && np != nu) continue;
                                        const cplx f1 = turn1 ? std::conj(Q(mu, mp)) : cplx{1.0};
                                        const cplx f2 = turn2 ? std::conj(Q(nu, np)) : cplx{1.0};
                                        s += f1 * f2 * J(mp, kk, np, pp, a, b);
                                    }
                                }
                                // The source sits on the image atoms and the target on k and p, so
                                // the sums stay in W until the last operation has read jeyq.
                                W[arr.jey_at(mu, k, nu, p, a, b)] += P * s;
                            }
                    }
    }
    const double n = static_cast<double>(ops.size());
    for (std::size_t i = 0; i < slice; ++i) arr.jeyq[base + i] = W[i] / n;
}

}  // namespace

// Runs average() with a list of one operation, so the mean is the rotated matrix itself, and k
// takes the place of q in the atom phases. The range test is made here because operations() is not
// called on this path. X is overwritten.
void rotate_pair_matrix(std::vector<cplx>& X, const ChiChannels& channels, const ChiGroup& group, int g, const Vec3& k) {
    if (g < 1 || g > group.ngrp || at(g) > group.rotidx.size())
        engine::stop_in("CHI_MAKCHI", {"Operation " + std::to_string(g) + " is not in the space group."});
    average(X, 1, {g}, k, {}, channels, group, -1);
}

// rotl stores nlbk entries per rotation, found through the 1-based rotidx: an operation whose
// rotation number is 3 starts at 2 * nlbk.
cplx ChiGroup::D(int l, int m, int mp, int g) const {
    return rotl[at((lblock_slot(l, m, mp) - 1) + static_cast<long long>(nlbk) * (rotidx[at(g - 1)] - 1))];
}

// Tasks whose flag is off return without touching array or file, and an unknown task word falls
// through the same way.
void CHI_MAKCHI(const std::string& task, const MakchiInput& in, ChiArrays& arrays, const ChiChannels& channels,
                const ChiGroup& group, const ChiRecordFiles& files) {
    const ChiFlags& f = arrays.flags();
    struct Plain {
        const char* word;
        int flag;
        std::vector<cplx>* X;
        RecordKind kind;
        const char* heading;
    };
    const Plain plain[] = {{"chi0", f.tchi0, &arrays.chi0q, RecordKind::chi0, "Susceptibility, Diagonal elements:"},
                           {"wint", f.twint, &arrays.wintq, RecordKind::wint, "Interaction, Diagonal elements:"},
                           {"chii", f.tchii, &arrays.chiiq, RecordKind::chii, "Int.susceptibility, Diagonal elements:"}};
    for (const Plain& p : plain)
        if (task == p.word) {
            if (p.flag < 1) return;
            // The average has to come first, so that the record and the printed diagonal both hold
            // the symmetrised matrix.
            average(*p.X, 1, operations(in, group, task), phase_vector(in), {}, channels, group, -1);
            files.transfer(p.kind, in.iq, in.j, 'W', arrays);
            print_diagonal(p.heading, *p.X, channels, in);
            return;
        }
    if (task == "spfl") {
        if (f.tspfl < 1) return;
        const int lw = arrays.dims().lwave;
        // The harmonic slots plus slot 0 make nlbkw() + 1 matrices, averaged together because the
        // rotation mixes them.
        average(arrays.spflq, arrays.dims().nlbkw() + 1, operations(in, group, task), phase_vector(in), in.harmonics,
                channels, group, lw);
        files.CHI_SPFFILES(in.iq, in.j, 'W', arrays);
        return;
    }
    // The averaged jmat stays in memory; no record is written for it here.
    if (task == "jmat" && f.tjey == 1) average_jmat(arrays, in, group);
}

}  // namespace susceptibility
