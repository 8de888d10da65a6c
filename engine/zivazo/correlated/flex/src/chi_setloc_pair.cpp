#include "flex/chi_setloc_pair.h"

#include "engine/run_stop.h"
#include "kernels/fortran_format.h"
#include "kernels/list_directed.h"
#include "kernels/specfun.h"
#include "numtext/numtext.h"
#include "orbitlabels/orbit_labels.h"
#include "radial/quadrature.h"

#include <cmath>
#include <fstream>
#include <system_error>

namespace flex {

using cplx = std::complex<double>;

namespace {

std::size_t at(long long i) { return static_cast<std::size_t>(i); }
std::string T23(cplx z) { return zivazo::CMPL_TO_CHAR(z, 1e-7); }
cplx inverse_or_one(cplx n) { return std::abs(n) <= 1e-10 ? cplx(1.0) : 1.0 / n; }

void write_through_temporary(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp);
        out << text;
        if (!out) engine::stop_in("CHI_SETLOC_PAIR", {"The file " + tmp.string() + " cannot be written."});
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec)
        engine::stop_in("CHI_SETLOC_PAIR", {"The file " + tmp.string() + " cannot be renamed to " + path.string() + ": " + ec.message()});
}

}  // namespace

std::pair<std::filesystem::path, std::filesystem::path> pairing_side_files(const std::string& project) {
    const std::string p = project.substr(0, project.find_last_not_of(' ') + 1);
    return {p + ".lsf", p + ".ltr"};
}

cplx coupling_integral(const taskfiles::ChiMesh& chi, int nomgchi, const std::function<cplx(int)>& P) {
    if (nomgchi < 1) return 0.0;
    std::vector<cplx> f(at(nomgchi) + 1);
    for (int n = 0; n <= nomgchi; ++n) {
        const double w = std::abs(chi.omega[at(n)]);
        f[at(n)] = w > 1e-10 ? chi.factor[at(n)] * P(n) / w : cplx{};
    }
    return radial::csimpson_total(chi.step, f);
}

PairLambdas CHI_SETLOC_PAIR(const PairLocalInputs& in) {
    const std::vector<double> wchi(in.chi.omega.begin(), in.chi.omega.begin() + in.nomgchi + 1);
    PairingData sum;
    sum.allocate(in.lwave, in.nspin, in.nomgchi);
    std::vector<double> norms;
    std::array<double, 3> vel{};
    for (int iq = 1; iq <= in.nq; ++iq) {
        PairingData p;
        p.lwave = in.lwave;
        p.nspin = in.nspin;
        p.nomgchi = in.nomgchi;
        FLX_READPAI(in.paifile(iq), wchi, p);
        if (iq == 1) {
            norms = p.etanorm;
            vel = p.vsqavr;
        }
        for (std::size_t k = 0; k < norms.size(); ++k)
            if (std::abs(p.etanorm[k] - norms[k]) > 1e-6)
                engine::stop_in("CHI_SETLOC_PAIR",
                                {"DOS MISMATCH :: the pairing norms of " + in.paifile(iq).string() + " differ from those of " +
                                     in.paifile(1).string() + " (element " + std::to_string(k) + ");",
                                 "the q-points' pairing data were made with other bands."});
        for (std::size_t k = 0; k < sum.paiflx.size(); ++k) sum.paiflx[k] += p.paiflx[k];
        for (std::size_t k = 0; k < sum.paimat.size(); ++k) sum.paimat[k] += p.paimat[k];
        for (std::size_t k = 0; k < sum.paivec.size(); ++k) sum.paivec[k] += p.paivec[k];
    }
    if (!norms.empty()) sum.etanorm = norms;
    sum.vsqavr = vel;
    FLX_SYMQ_pair(sum, in.ops);
    FLX_WRITEPAI(in.paifile(0), 0, {}, wchi, sum);

    PairLambdas r;
    const auto dos = [&](int k) { return sum.etanorm[at(k)]; };
    r.specific_heat = coupling_integral(in.chi, in.nomgchi, [&](int n) { return sum.paiflx[at(n)]; }) * inverse_or_one(dos(1));
    const int nk = sum.nlbkw(), ns = in.nspin;
    r.channel.assign(at(nk + 1) * at(ns * ns * ns * ns), cplx{});
    auto lam = [&](int I, int s1, int s2, int s3, int s4) -> cplx& {
        return r.channel[at(I) + at(nk + 1) * at((s1 - 1) + ns * ((s2 - 1) + ns * ((s3 - 1) + static_cast<long long>(ns) * (s4 - 1))))];
    };
    for (int s1 = 1; s1 <= ns; ++s1)
        for (int s2 = 1; s2 <= ns; ++s2)
            for (int s3 = 1; s3 <= ns; ++s3)
                for (int s4 = 1; s4 <= ns; ++s4) {
                    auto integral = [&](int I) {
                        return coupling_integral(in.chi, in.nomgchi, [&](int n) { return sum.mat(n, I, s1, s2, s3, s4); });
                    };
                    lam(0, s1, s2, s3, s4) = integral(0) * inverse_or_one(dos(0));
                    for (int l = 0; l <= in.lwave; ++l)
                        for (int m = -l; m <= l; ++m)
                            for (int mp = -l; mp <= l; ++mp) {
                                const int I = 1 + l * (2 * l - 1) * (2 * l + 1) / 3 + (l + m) + (2 * l + 1) * (l + mp);
                                const double d1 = dos(l * l + l + m + 1), d2 = dos(l * l + l + mp + 1);
                                const double div = std::abs(d1) <= 1e-10 || std::abs(d2) <= 1e-10 ? 1.0 : std::sqrt(d1 * d2);
                                lam(I, s1, s2, s3, s4) = integral(I) / div;
                            }
                    r.superconducting += lam(1, s1, s2, s3, s4);
                }
    // Transport.  The velocity matrices hold the Fermi-surface double sum of
    // Im W_T(nu) / pi with v_a v_a at k (t = 1), at the partner (t = 2) and
    // v_a v'_a (t = 3), so t1 + t2 - 2 t3 is the sum of (v_a - v'_a)^2.  In
    // the sign of the interaction files (Im W_R < 0 at nu > 0, the one with
    // which Im Sigma < 0) Im W_T / pi is minus the coupling's spectral
    // function, and (v - v')^2 counts the squared velocity of both ends:
    //   lambda_tr = -1/2 sum_a Int[t1 + t2 - 2 t3] / sum_a <v_a^2>,
    // positive, and equal to the mass lambda (the specific-heat one, whose
    // weights -1/(E_F + nu - e)^2 carry the minus sign) for a coupling that
    // does not depend on k and k'.
    const cplx vnorm = -0.5 * inverse_or_one(vel[0] + vel[1] + vel[2]);
    for (int a = 1; a <= 3; ++a) {
        auto lv = [&](int t) {
            return coupling_integral(in.chi, in.nomgchi, [&](int n) { return sum.vec(n, t, a, a); }) * vnorm;
        };
        r.transport += lv(1) + lv(2) - 2.0 * lv(3);
    }
    engine::write_line(" Specific Heat (SF) Lambda=" + T23(r.specific_heat));
    engine::write_line(" Superconducting    Lambda=" + T23(r.superconducting));
    engine::write_line(" Transport     (SF) Lambda=" + T23(r.transport));

    // The channel lambdas, one line per channel index (the spin fields of
    // the run: 16 with two spins, 1 with one).
    std::string channels;
    for (int I = 0; I <= nk; ++I) {
        for (int s4 = 1; s4 <= ns; ++s4)
            for (int s3 = 1; s3 <= ns; ++s3)
                for (int s2 = 1; s2 <= ns; ++s2)
                    for (int s1 = 1; s1 <= ns; ++s1) channels += kernels::format_E(lam(I, s1, s2, s3, s4).real(), 12, 5);
        channels += '\n';
    }
    write_through_temporary(in.channel_file, channels);

    // The table per pairing symmetry (one spin: both spin indices are 1).
    static const zivazo::ComponentNames names = zivazo::make_component_names();
    const auto sp = [&](int s) { return std::min(s, ns); };
    auto L = [&](int I, int a, int b, int c, int d) { return lam(I, sp(a), sp(b), sp(c), sp(d)); };
    std::vector<std::pair<int, std::string>> entries{{0, "     s(e) "}};
    for (int l = 0; l <= in.lwave; ++l)
        for (int m = -l; m <= l; ++m)
            entries.emplace_back(1 + l * (2 * l - 1) * (2 * l + 1) / 3 + (l + m) * (2 * l + 2),
                                 kernels::format_A(names.cubic[at(kernels::cubnames_index(m, l, 1))], 10));
    for (const auto& [I, label] : entries) {
        engine::write_line(" Spin Fluctuational Lambdas ; Symmetry=" + label);
        engine::write_line(std::string(11, ' ') + "Eff" + std::string(21, ' ') + "T_m" + std::string(21, ' ') + "T_z" +
                           std::string(21, ' ') + "T_p" + std::string(21, ' ') + "S_0");
        const cplx diag = 0.5 * (L(I, 1, 1, 1, 1) + L(I, 2, 2, 2, 2));
        const cplx eff = diag + 0.5 * (L(I, 1, 2, 2, 1) + L(I, 2, 1, 1, 2));
        const cplx s0 = L(I, 1, 1, 2, 2) + L(I, 2, 2, 1, 1) - diag;
        engine::write_line(" " + T23(eff) + " " + T23(diag) + " " + T23(diag) + " " + T23(diag) + " " + T23(s0) +
                           " ! <Y(W-U)Y>/<YY>");
    }

    // lambda_tr(T): the transport integrand damped by (x / sinh x)^2,
    // x = |w| / 2T, T in Ry from kelvin by T / 13.6 / 11600, with the sign
    // and the factor 1/2 of lambda_tr above.
    std::string table;
    for (int T = 0; T <= 1000; ++T) {
        const double t_ry = T / 13.6 / 11600.0;
        std::vector<cplx> f(at(std::max(in.nomgchi, 0)) + 1);
        for (int n = 0; n <= in.nomgchi; ++n) {
            const double w = std::abs(in.chi.omega[at(n)]);
            if (w <= 1e-10 || T == 0) continue;
            const double x = w / (2.0 * t_ry);
            const double damp = x > 350.0 ? 0.0 : std::pow(x / std::sinh(x), 2);
            cplx v = 0.0;
            for (int a = 1; a <= 3; ++a) v += sum.vec(n, 1, a, a) + sum.vec(n, 2, a, a) - 2.0 * sum.vec(n, 3, a, a);
            f[at(n)] = in.chi.factor[at(n)] * damp * v / w;
        }
        const double lt = in.nomgchi < 1 ? 0.0 : (radial::csimpson_total(in.chi.step, f) * vnorm).real();
        r.transport_of_T.push_back(lt);
        table += kernels::list_directed_int(T) + kernels::list_directed_real(lt) + '\n';
    }
    write_through_temporary(in.temperature_file, table);
    return r;
}

}  // namespace flex
