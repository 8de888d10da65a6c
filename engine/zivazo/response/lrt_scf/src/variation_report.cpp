/*
 * Prints how the potential, density, charge and magnetic moment change for one pair (ipol, iatom),
 * atom by atom and then for the whole cell, and keeps the low sphere moments and selected
 * plane-wave coefficients in stores. LRT_PRTVAR does the sums, spin3 turns spin channels into x, y
 * and z, and Printer gives the lines a common shape. The Coulomb moments and the spherical
 * boundary potential are read rather than computed, so DELVZERO and the step that makes the
 * moments must have run for the pair. Cell totals build up during the atom loop and are printed
 * after it.
 */
#include "lrt_scf/variation_report.h"

#include "engine/run_stop.h"
#include "kernels/charconv.h"
#include "kernels/fortran_format.h"

#include <cmath>
#include <tuple>

namespace lrt_scf {

namespace {

constexpr double SQRT2 = 1.4142135623730951;
constexpr double CUT = 1e-7;
constexpr cplx I{0.0, 1.0};

// The three spin components of a quantity from its first (F) and last (L)
// spin channel: z from the first components, x and y from the second.
struct Spin3 {
    cplx x, y, z;
};
// With f2 = 1 and l2 = -1 the result is x = sqrt(2) and y = 0; with f2 = l2 = 1 it is x = 0 and y
// = -i sqrt(2). Passing zeros for the second pair leaves the z part alone.
Spin3 spin3(cplx f1, cplx l1, cplx f2, cplx l2) { return {(f2 - l2) / SQRT2, -I * (f2 + l2) / SQRT2, f1 - l1}; }

// Holds the pair's two numbers so that each value line ends with them after its tag.
class Printer {
public:
    Printer(int ipol, int iatom) : ipol_(ipol), iatom_(iatom) {}
    // Labels end with an open bracket, which is closed here after the imaginary part. An atom of 0
    // means a cell quantity, and no atom number is added. cut = false is for values that must not
    // go through CMP_CUT again.
    void value(const std::string& label, cplx z, const std::string& tag, int atom = 0, bool cut = true) const {
        if (cut) z = kernels::CMP_CUT(z, CUT);
        std::string line = " " + label + kernels::format_E(z.real(), 14, 7) + "," + kernels::format_E(z.imag(), 14, 7) +
                           ")" + tag + kernels::format_I(ipol_, 2) + " " + kernels::format_I(iatom_, 2);
        if (atom > 0) line += " " + kernels::format_I(atom, 2);
        engine::write_line(line);
    }
    void text(const std::string& t) const { engine::write_line(" " + t); }

private:
    int ipol_, iatom_;
};

}  // namespace

// iptb is read as an atom number, counted from one, in the phonon scheme alone; that is where its
// sort and name are looked up. The band response has a fixed title that ignores iptb and letter.
std::string pair_header(int iptb, const ResponseGeometry& geo, const std::vector<std::string>& sort_name, char letter) {
    const std::string quote = "\"";
    if (geo.scheme == kBandResponse) return "Linear Response Self-Consistency Accelerator";
    if (geo.scheme == kPhonons)
        return "Atom " + kernels::format_I(iptb, 2) + " Movement::  polarization  " + quote + std::string(1, letter) + quote +
               " " + kernels::format_A(sort_name[static_cast<std::size_t>(geo.sort_of(iptb - 1))], 10);
    return "Perturbation Index " + kernels::format_I(iptb, 3) + " ; Polarization  " + quote + std::string(1, letter) + quote +
           " ";
}

void LRT_PRTVAR(int ipol, int iatom, const lattice::Vec3& q, const VariationInputs& in, const FirstOrderFields& f,
                VariationStores& stores) {
    const ResponseGeometry& geo = *in.geo;
    // Lsp is the last spin channel. Without spin it equals the first, so sums over "first and
    // last" count that channel twice and the factor 0.5 corrects this.
    const int NS = geo.nspin, NO = geo.norbs, Lsp = NS - 1;
    const bool phonon = geo.scheme == kPhonons;
    const CoulombState& cs = *in.coulomb;
    const PairCoulomb& pc = cs.pair(ipol, iatom);
    const Printer out(ipol, iatom);

    out.text(pair_header(iatom, geo, in.sort_name, in.letter));

    // Cell sums.
    const bool waves = geo.nplw() >= 0;
    cplx zint{}, pcell{};
    if (waves) {
        // NS * 0.5 makes one formula serve both cases: one spin gives 0.5 * 2 rho = rho, two spins
        // give 1.0 * (rho1 + rho2). Coefficient 0 times the cell volume is the integral over the
        // whole cell; the atom loop then takes the spheres' plane-wave share out of zint.
        zint = NS * 0.5 * (f.rho_pw(0, 0, 0) + f.rho_pw(0, Lsp, 0)) * geo.vcell;
        for (int s : {0, Lsp}) pcell += f.rho_pw(0, s, 0) + f.aux(0, s, 0) + f.aux(0, s, 1);
        pcell *= NS * 0.5 * geo.vcell;
    }
    cplx dip[3]{}, zmts{}, pmts{}, mag[3]{}, msmts{}, mpmts{};
    cplx magF[3]{}, magL[3]{}, msF{}, msL{}, mpF{}, mpL{};

    // The stores of this pair.
    const int nlm = cs.nlm();
    std::vector<cplx>& sph = stores.sphere[{ipol, iatom}];
    // assign clears whatever an earlier call stored for the pair, so elements not written below
    // are zero.
    sph.assign(static_cast<std::size_t>(nlm * geo.natom * NS * NO), cplx{});
    std::vector<cplx>& plz = stores.plz[{ipol, iatom}];
    plz.assign(in.iplz.size() * static_cast<std::size_t>(NS * NO), cplx{});
    if (waves)
        for (std::size_t j = 0; j < in.iplz.size(); ++j) {
            const int g = in.iplz[j];
            // A listed wave outside the current set keeps its zero, and the other entries keep
            // their positions.
            if (g < 0 || g > geo.nplw()) continue;
            for (int o = 0; o < NO; ++o)
                for (int s = 0; s < NS; ++s)
                    plz[j + in.iplz.size() * static_cast<std::size_t>(s + NS * o)] =
                        f.rho_pw(g, s, o) + (o == 0 ? f.aux(g, s, 0) + f.aux(g, s, 1) : cplx{});
        }

    const double c2pi = TWO_PI / geo.par;
    for (int a = 0; a < geo.natom; ++a) {
        const int t = geo.sort_of(a), nr = geo.nrad_of(a), L = geo.ilsv_of(a);
        const double S = geo.smt_of(a);
        const std::string name = in.sort_name[static_cast<std::size_t>(t)];
        out.text("Data  variation ::  atom position " + kernels::format_I(a + 1, 2) + "  " + kernels::format_A(name, 10));

        // True moment of the sphere, with lm counted from one. Atoms with a negative L, or lm
        // beyond (L + 1)^2, give zero instead of a look-up: for L = 2 the last real one is lm = 9.
        auto TM = [&](int lm, int s, int o) { return L >= 0 && lm <= (L + 1) * (L + 1) ? pc.true_moments[cs.at(lm, a, s, o)] : cplx{}; };
        // Moment of the plane-wave density inside the sphere, for auxiliary part c. It has no
        // upper check on lm and is called here with lm = 1.
        auto PM = [&](int c, int lm, int s, int o = 0) {
            return L >= 0 ? pc.pw_moments[static_cast<std::size_t>(c)][cs.at(lm, a, s, o)] : cplx{};
        };
        for (int o = 0; o < NO; ++o)
            for (int s = 0; s < NS; ++s)
                for (int lm = 1; lm <= std::min(9, nlm); ++lm)
                    sph[static_cast<std::size_t>(lm - 1 + nlm * (a + geo.natom * (s + NS * o)))] = TM(lm, s, o);
        for (int s = 0; s < NS; ++s) {
            // k = 0, 1, 2 picks lm = 4, 3, 2, which are printed further down as the M, 0 and P
            // components. The magnetic sums below use the same order.
            for (int k = 0; k < 3; ++k) dip[k] += TM(4 - k, s, 0);
            zmts += TM(1, s, 0);
            const cplx p = PM(0, 1, s) + PM(1, 1, s);
            pmts += p;
            // Removes the plane-wave charge inside this sphere, so that zint ends as the
            // interstitial charge once all atoms are done.
            zint -= p;
        }
        if (NS == 2) {
            for (int k = 0; k < 3; ++k) mag[k] += TM(4 - k, 0, 0) - TM(4 - k, 1, 0);
            msmts += TM(1, 0, 0) - TM(1, 1, 0);
            mpmts += (PM(0, 1, 0) + PM(1, 1, 0)) - (PM(0, 1, 1) + PM(1, 1, 1));
            if (NO == 2) {
                // First and last spin of the second orbital channel are summed apart, because x
                // needs their difference and y their sum; they are combined when the totals are
                // printed.
                for (int k = 0; k < 3; ++k) {
                    magF[k] += TM(4 - k, 0, 1);
                    magL[k] += TM(4 - k, 1, 1);
                }
                msF += TM(1, 0, 1);
                msL += TM(1, 1, 1);
                mpF += PM(0, 1, 0, 1) + PM(1, 1, 0, 1);
                mpL += PM(0, 1, 1, 1) + PM(1, 1, 1, 1);
            }
        }

        // Plane-wave sums at the atom.
        cplx rho0c{}, rhoS{}, v0c{}, vS{};
        Spin3 drho0{}, drhoS{}, dv0{}, dvS{};
        if (waves)
            for (int g = 0; g <= geo.nplw(); ++g) {
                // q + G is in units of 2 pi / par, so x is the plain product of wave number and
                // sphere radius.
                const lattice::Vec3 k = lattice::operator+(q, geo.gplw[static_cast<std::size_t>(g)]);
                const double x = TWO_PI * lattice::norm(k) * S / geo.par;
                const cplx ph = std::polar(1.0, TWO_PI * lattice::dot(k, geo.tau[static_cast<std::size_t>(a)]));
                // sin(x) / x is the mean of a plane wave over a sphere's surface, so sums with j0
                // are averages at radius S and sums without it are values at the centre. At x = pi
                // the wave averages to zero; near x = 0 the limit 1 is set by hand to avoid 0 / 0.
                const double j0 = x < 1e-10 ? 1.0 : std::sin(x) / x;
                const cplx r = NS * 0.5 * (f.rho_pw(g, 0, 0) + f.rho_pw(g, Lsp, 0));
                // The potential is averaged over spin, whereas the density above is summed, hence
                // no factor NS here.
                const cplx v = 0.5 * (f.v_pw(g, 0, 0) + f.v_pw(g, Lsp, 0));
                rho0c += r * ph;
                rhoS += r * ph * j0;
                v0c += v * ph;
                vS += v * ph * j0;
                if (NS == 2) {
                    const cplx zero{};
                    const Spin3 dr = spin3(f.rho_pw(g, 0, 0), f.rho_pw(g, 1, 0), NO == 2 ? f.rho_pw(g, 0, 1) : zero,
                                           NO == 2 ? f.rho_pw(g, 1, 1) : zero);
                    const Spin3 dv = spin3(f.v_pw(g, 0, 0), f.v_pw(g, 1, 0), NO == 2 ? f.v_pw(g, 0, 1) : zero,
                                           NO == 2 ? f.v_pw(g, 1, 1) : zero);
                    // The tuples carry pointers to the sums, so the additions reach drho0, drhoS,
                    // dv0 and dvS; the values are copies. Weight 1 serves the centre and j0 the
                    // surface.
                    for (auto [sum, val, w] : {std::tuple{&drho0, dr, 1.0}, std::tuple{&drhoS, dr, j0}, std::tuple{&dv0, dv, 1.0},
                                               std::tuple{&dvS, dv, j0}}) {
                        sum->x += val.x * ph * w;
                        sum->y += val.y * ph * w;
                        sum->z += val.z * ph * w;
                    }
                }
            }

        // The moving sphere of the displaced atom.
        cplx pw_rho{}, pw_v{}, sph_rho{}, sph_v{};
        Spin3 pw_dv{}, sph_drho{}, sph_dv{};
        // Only a phonon moves a sphere, and only the displaced atom's; for other atoms these terms
        // stay zero and the soft and total lines agree.
        if (phonon && a == iatom - 1) {
            if (!in.rho0_pw || !in.v0_pw || !in.rho0_mt || !in.v0_mt || !in.comps || !in.spheres)
                engine::stop_in("LRT_PRTVAR", {"The moving-sphere terms need the ground-state density and potential."});
            // Surface area of the sphere, which the plane-wave terms below are divided by.
            const double den = FOUR_PI * S * S;
            for (int g = 0; waves && g <= geo.nplw(); ++g) {
                const lattice::Vec3& G = geo.gplw[static_cast<std::size_t>(g)];
                const cplx sg = spherical_component(G, ipol);
                // i times the component of G, scaled by c2pi, is the derivative of wave G along
                // the polarisation, so the sum is built from the gradient of the ground-state
                // field.
                const cplx w = c2pi * scfsetup::MTSTEP_FT(*in.spheres, G, a) * I * sg / den;
                pw_rho += NS * 0.5 * ((*in.rho0_pw)(g, 0, 0) + (*in.rho0_pw)(g, Lsp, 0)) * w;
                pw_v += 0.5 * ((*in.v0_pw)(g, 0, 0) + (*in.v0_pw)(g, Lsp, 0)) * w;
                if (NS == 2) {
                    const Spin3 d = spin3((*in.v0_pw)(g, 0, 0), (*in.v0_pw)(g, 1, 0), NO == 2 ? (*in.v0_pw)(g, 0, 1) : cplx{},
                                          NO == 2 ? (*in.v0_pw)(g, 1, 1) : cplx{});
                    pw_dv.x += d.x * w;
                    pw_dv.y += d.y * w;
                    pw_dv.z += d.z * w;
                }
            }
            // 3 - ipol maps -1, 0 and 1 to harmonics 4, 3 and 2, the order used for the dipoles. A
            // negative result means that the atom carries no such component, and its sphere terms
            // stay zero.
            const int c = in.comps->component(3 - ipol, a);
            if (c >= 0) {
                // The number is sqrt(4 pi / 3) / (4 pi), about 0.1629, times i; it is positive for
                // ipol = 0 and negative for ipol = -1 and 1, where ipol % 2 is not zero.
                const cplx w = I * (ipol % 2 == 0 ? 1.0 : -1.0) * std::sqrt(FOUR_PI / 3.0) / FOUR_PI;
                auto R = [&](int s, int o) { return (*in.rho0_mt)(nr, c, a, s, o); };
                auto V = [&](int s, int o) { return (*in.v0_mt)(nr, c, a, s, o); };
                sph_rho = w * static_cast<double>(NS) * 0.5 * (R(0, 0) + R(Lsp, 0));
                sph_v = w * 0.5 * (V(0, 0) + V(Lsp, 0));
                if (NS == 2) {
                    const Spin3 dr = spin3(R(0, 0), R(1, 0), NO == 2 ? R(0, 1) : cplx{}, NO == 2 ? R(1, 1) : cplx{});
                    const Spin3 dv = spin3(V(0, 0), V(1, 0), NO == 2 ? V(0, 1) : cplx{}, NO == 2 ? V(1, 1) : cplx{});
                    sph_drho = {w * dr.x, w * dr.y, w * dr.z};
                    sph_dv = {w * dv.x, w * dv.y, w * dv.z};
                }
            }
        }

        // Potential lines.
        out.text("Potential variations ---->");
        // Already a field value, as DELVZERO divided it by SQRT4PI. A pair it never filled reads
        // as zero here rather than stopping.
        const cplx dsvs = 0.5 * (in.spherical->boundary(ipol, iatom, a, 0) + in.spherical->boundary(ipol, iatom, a, Lsp));
        out.value("Soft  change in  V(S)   = (", dsvs, "|DsVs", a + 1);
        // The two kinds of line work in opposite directions: the plane-wave sum vS is the total,
        // and the soft part comes from taking the moving-sphere term off, while the sphere value
        // is soft and gets that term added.
        out.value("Soft  change in  P(S)   = (", vS - pw_v, "|DsPs", a + 1);
        out.value("Total change in  V(S)   = (", dsvs + sph_v, "|DtVs", a + 1);
        out.value("Total change in  P(S)   = (", vS, "|DtPs", a + 1);
        out.value("Total change in  P(0)   = (", v0c, "|DtP0", a + 1);
        // The spin lines of a sphere field at the boundary.
        auto spin_lines = [&](const density::SphereField& field, const Spin3& sphere_term, const Spin3& at_S, const Spin3& at_0,
                              const Spin3& pw_term, const char* bs, const char* ps, const char* tag1) {
            const cplx zero{};
            // The radial index nr is the last mesh point, so b holds the field's component 0 at
            // the sphere boundary.
            const Spin3 b = spin3(field(nr, 0, a, 0, 0), field(nr, 0, a, 1, 0), NO == 2 ? field(nr, 0, a, 0, 1) : zero,
                                  NO == 2 ? field(nr, 0, a, 1, 1) : zero);
            if (NO == 1) {
                const std::string tag = std::string("|Ds") + tag1 + "S";
                // The cut acts on the coefficient before the division, and the last argument keeps
                // it from acting again on the smaller result. A coefficient of 2e-7 is above CUT,
                // but its printed value is about 5.6e-8 and would fall below it.
                out.value(std::string("Soft  change in  ") + bs + "(S)   = (", kernels::CMP_CUT(b.z, CUT) / SQRT4PI, tag, a + 1, false);
                out.value(std::string("Soft  change in ") + ps + "(S)   = (", at_S.z - pw_term.z, tag, a + 1);
                out.value(std::string("Total change in  ") + bs + "(S)   = (",
                          kernels::CMP_CUT(b.z + sphere_term.z, CUT) / SQRT4PI, tag, a + 1, false);
                out.value(std::string("Total change in ") + ps + "(S)   = (", at_S.z, tag, a + 1);
                out.value(std::string("Total change in ") + ps + "(0)   = (", at_0.z, tag, a + 1);
                return;
            }
            const char* xyz = "xyz";
            const cplx bv[3] = {b.x / SQRT4PI, b.y / SQRT4PI, b.z / SQRT4PI};
            const cplx st[3] = {sphere_term.x, sphere_term.y, sphere_term.z};
            const cplx sv[3] = {at_S.x, at_S.y, at_S.z}, zv[3] = {at_0.x, at_0.y, at_0.z};
            const cplx pt[3] = {pw_term.x, pw_term.y, pw_term.z};
            auto tag = [&](int k) { return std::string("|Ds") + tag1 + xyz[k]; };
            for (int k = 0; k < 3; ++k)
                out.value(std::string("Soft  change in ") + bs + xyz[k] + "(S)   = (", bv[k], tag(k), a + 1);
            for (int k = 0; k < 3; ++k)
                out.value(std::string("Soft  change in P") + xyz[k] + "(S)   = (", sv[k] - pt[k], tag(k), a + 1);
            for (int k = 0; k < 3; ++k)
                out.value(std::string("Total change in ") + bs + xyz[k] + "(S)   = (", bv[k] + st[k], tag(k), a + 1);
            for (int k = 0; k < 3; ++k)
                out.value(std::string("Total change in P") + xyz[k] + "(S)   = (", sv[k], tag(k), a + 1);
            for (int k = 0; k < 3; ++k)
                out.value(std::string("Total change in P") + xyz[k] + "(0)   = (", zv[k], tag(k), a + 1);
        };
        const Spin3 none{};
        if (NS == 2) spin_lines(f.v_mt, sph_dv, dvS, dv0, pw_dv, "B", "PB", "B");

        // Density lines.
        out.text("Densities variations ---->");
        // Summed over spin like the plane-wave density, so that the RO and PS lines can be
        // compared directly.
        const cplx ros = NS * 0.5 * (f.rho_mt(nr, 0, a, 0, 0) + f.rho_mt(nr, 0, a, Lsp, 0)) / SQRT4PI;
        out.value("Soft  change in RO(S)   = (", ros, "|DsRs", a + 1);
        out.value("Soft  change in PS(S)   = (", rhoS - pw_rho, "|DsPs", a + 1);
        out.value("Total change in RO(S)   = (", ros + sph_rho, "|DtRs", a + 1);
        out.value("Total change in PS(S)   = (", rhoS, "|DtPs", a + 1);
        out.value("Total change in PS(0)   = (", rho0c, "|DtP0", a + 1);
        if (NS == 2) spin_lines(f.rho_mt, sph_drho, drhoS, drho0, none, "D", "DP", "D");

        // Charges.
        out.text("Variations in charges --->");
        out.value("Soft  change in  Z(S)   = (", NS * 0.5 * (TM(1, 0, 0) + TM(1, Lsp, 0)), "|DsZp", a + 1);
        if (NS == 2) {
            if (NO == 1) {
                out.value("Soft  change in  M(S)   = (", TM(1, 0, 0) - TM(1, 1, 0), "|DsMp", a + 1);
            } else {
                // x and y come from the moments of the second orbital channel, z from those of the
                // first.
                const Spin3 m = spin3(TM(1, 0, 0), TM(1, 1, 0), TM(1, 0, 1), TM(1, 1, 1));
                out.value("Soft  change in Mx(S)   = (", m.x, "|DsMx", a + 1);
                out.value("Soft  change in My(S)   = (", m.y, "|DsMy", a + 1);
                out.value("Soft  change in Mz(S)   = (", m.z, "|DsMz", a + 1);
            }
        }
    }
    out.text("T o t a l variations  --->");
    out.value("Induced M-dipole moment = (", dip[0], "|MDip");
    out.value("Induced 0-dipole moment = (", dip[1], "|0Dip");
    out.value("Induced P-dipole moment = (", dip[2], "|PDip");
    out.value("Change in the MT-zero   = (", cplx{}, "|DVmtz", 0, false);
    out.value("Change in the <P-mts>   = (", pmts, "|DPmts");
    out.value("Change in the <Z-mts>   = (", zmts, "|DZmts");
    out.value("Change in the <Z-int>   = (", zint, "|DZint");
    // Spheres by their true moments plus interstitial by plane waves. If the plane-wave integral
    // is 0.30, the spheres' plane-wave part 0.10 and their true part 0.12, zint prints 0.20 and
    // the cell 0.32.
    out.value("Change in the <Zcell>   = (", zmts + zint, "|Dcell");
    out.value("Change in the <Pcell>   = (", pcell, "|Dcell");
    if (NS == 2) {
        if (NO == 1) {
            out.value("Induced M-magnet moment = (", mag[0], "|MMag");
            out.value("Induced 0-magnet moment = (", mag[1], "|0Mag");
            out.value("Induced P-magnet moment = (", mag[2], "|PMag");
            out.value("Change in the <MSmts>   = (", msmts, "|MSmts");
            out.value("Change in the <MPmts>   = (", mpmts, "|MPmts");
        } else {
            const char* which[3] = {"M", "0", "P"};
            const char* tags[3] = {"|MMa", "|0Ma", "|PMa"};
            for (int k = 0; k < 3; ++k) {
                // Same combination as in spin3, done by hand because the totals are held per
                // component k; z was already summed in mag.
                const cplx x = (magF[k] - magL[k]) / SQRT2, y = -I * (magF[k] + magL[k]) / SQRT2;
                out.value(std::string("Induced ") + which[k] + "-magnet momentX= (", x, std::string(tags[k]) + "X");
                out.value(std::string("Induced ") + which[k] + "-magnet momentY= (", y, std::string(tags[k]) + "Y");
                out.value(std::string("Induced ") + which[k] + "-magnet momentZ= (", mag[k], std::string(tags[k]) + "Z");
            }
            out.value("Change in the <MSmts> X = (", (msF - msL) / SQRT2, "|MSmtX");
            out.value("Change in the <MSmts> Y = (", -I * (msF + msL) / SQRT2, "|MSmtY");
            out.value("Change in the <MSmts> Z = (", msmts, "|MSmtZ");
            out.value("Change in the <MPmts> X = (", (mpF - mpL) / SQRT2, "|MPmtX");
            out.value("Change in the <MPmts> Y = (", -I * (mpF + mpL) / SQRT2, "|MPmtY");
            out.value("Change in the <MPmts> Z = (", mpmts, "|MPmtZ");
        }
    }
}

}  // namespace lrt_scf
