/*
 * Iterates a lattice model to self-consistency with one of three impurity solvers, first on the
 * Matsubara axis and then, if requested, point by point on the real axis. Each public loop packs
 * its solver into a LoopForm of closures over its own tables and hands it to run_axes, which
 * drives both axes and ends the run. The arrays of ModelStream carry the state: the solver turns
 * the hybridisation into a self-energy, and the lattice step turns that into the next
 * hybridisation. The Matsubara pass has to come first, because the real-axis closures read what it
 * leaves behind: probabilities, quasiparticle weights or fitted poles.
 */
#include "model_stream/result_files.h"
#include "model_stream/stream.h"

#include "impurity_solvers/hubbard1.h"
#include "impurity_solvers/slave_boson.h"
#include "engine/run_stop.h"
#include "impsolvers/sigma_poles.h"
#include "kernels/fortran_format.h"
#include "models/semicircle.h"
#include "numlib/helpers.h"

#include <cmath>

#include <filesystem>
#include <functional>

namespace devuzu6 {

namespace {

// Positive, so that the points lie in the upper half plane, where retarded functions have a
// negative imaginary part.
constexpr double kBroadening = 0.001;  // Im z of the real-axis points
constexpr double kStartShift = 0.001;  // subtracted from Im Sig_R, Im Del_R at every point's start
constexpr double kSignGuard = -1e-5;   // Im Gff_R of the Hubbard model where it turns positive

// The same ncnf and ncnf0 size the pair tables handed to the solvers beside this shell, so the two
// have to agree.
impsolvers::CrfShell crf_shell(const OlderMdlSettings& m) {
    impsolvers::CrfShell shell;
    shell.ndeg = m.ndeg;
    shell.nrep = m.nrep;
    shell.nspin = m.nspin;
    shell.lrepr = m.lrep;
    shell.ncnf = m.ncnf;
    shell.ncnf0 = m.ncnf0;
    return shell;
}

// The lattice step of one level and spin at z: the new hybridisation and
// the lattice Green function from the self-energy.
void lattice_step(const OlderMdlSettings& m, int l, int s, cplx z, bool single, bool guard, cplx& gff, cplx& gcc,
                  cplx& del, cplx sig) {
    // On entry gff is the impurity Green function, unless single asks for the lattice one in its
    // place. The caller must have finished with the old del, which is overwritten here.
    const std::size_t c = m.at(l, s);
    const double t = m.tpar[c], eps = m.eps[c];
    if (m.model == kModelHub) {
        if (single) gff = models::LIB_SEMIGLOC(z, t, eps, sig);
        // Has to precede the hybridisation, which is built from gff. A value 0.3 + 0.02i becomes
        // 0.3 - 0.00001i: the real part stays.
        if (guard && gff.imag() > 0.0) gff.imag(kSignGuard);
        del = models::LIB_SEMIDELT(t, gff);
        gcc = gff;
    } else if (m.model == kModelPam) {
        if (single) gff = models::LIB_SEMIGLOC(z, t, eps, sig);
        // Here the new hybridisation follows from the self-energy and the conduction level, not
        // from gff, so neither the replacement above nor a sign guard would influence it.
        models::LIB_PAMGLOC(z, m.econ[c], m.vpar[c], t, eps, sig, del, gcc);
    }
}

// What distinguishes the loops: the Matsubara solver, whether a single
// Matsubara pass replaces the impurity Green function by the lattice one,
// and the self-energy of a real-axis point from its hybridisation.
struct LoopForm {
    // Works on st.del and must leave the new self-energy in st.sig. What it writes to st.gff does
    // not last, since run_axes rebuilds that array from st.sig and st.del.
    std::function<void()> matsubara;
    bool single_pass_takes_lattice = true;
    std::function<void(int iterations)> after_matsubara;  // before IMWFILE; none when empty
    // Has to set the entries of sigz for the level and spin pairs in use: the table is reused from
    // call to call, and run_axes copies it whole into sigR.
    std::function<void(cplx z, const RepTable<cplx>& hyb, RepTable<cplx>& sigz)> real_point;
};

// The two axes of every model loop: the Matsubara iterations with their
// mixing and lattice steps, IMWFILE, then each real-axis point iterated by
// itself, REWFILE, and the end with the status text.
[[noreturn]] void run_axes(ModelStream& st, const LoopForm& form) {
    const OlderMdlSettings& m = st.m;
    const int nmsb = m.nmsb, nrep = m.nrep, nspin = m.nspin;
    RepTable<double> eloc(nrep, nspin);
    for (int s = 1; s <= nspin; ++s)
        for (int l = 1; l <= nrep; ++l) eloc(l, s) = m.level(l, s);
    OlderMixers mix(st);

    for (int s = 1; s <= nspin; ++s)
        for (int l = 1; l <= nrep; ++l)
            for (int j = 0; j <= nmsb; ++j) {
                // The start depends on tpar and the frequency but not on the level position, which
                // first enters through the solver and the Green function below.
                st.del(j, l, s) = models::LIB_SEMIHILB(m.tpar[m.at(l, s)], st.matsubara_point(j));
                st.sig(j, l, s) = 0.0;
            }

    std::string status = "Imaginary axis DMFT loop converged.";
    bool converged_imw = false;
    int conv = 0, iterations = 0;
    for (int it = 1; it <= m.nitimw; ++it) {
        iterations = it;
        // The mixer is called at three stages: mode 0 before the solver, mode 2 once st.sig is
        // new, mode 1 once st.del is new. A single-pass run makes just the first call, and conv is
        // tested after the last.
        mix.MIXDMF(it, conv, 0);
        form.matsubara();
        if (m.nitimw != 1) mix.MIXDMF(it, conv, 2);
        const bool replace = m.nitimw == 1 && form.single_pass_takes_lattice;
        for (int s = 1; s <= nspin; ++s)
            for (int l = 1; l <= nrep; ++l)
                for (int j = 0; j <= nmsb; ++j) {
                    const cplx zj = st.matsubara_point(j);
                    // Uses the new self-energy with the hybridisation the solver has just worked
                    // on. It must come before lattice_step, which replaces that hybridisation.
                    st.gff(j, l, s) = 1.0 / (zj - eloc(l, s) - st.sig(j, l, s) - st.del(j, l, s));
                    lattice_step(m, l, s, zj, replace, false, st.gff(j, l, s), st.gcc(j, l, s), st.del(j, l, s),
                                 st.sig(j, l, s));
                }
        if (m.nitimw != 1) mix.MIXDMF(it, conv, 1);
        // A single pass counts as converged, whatever conv holds.
        if (conv == 1 || m.nitimw == 1) {
            converged_imw = true;
            break;
        }
    }
    if (!converged_imw) status = "Imaginary axis DMFT loop did not converge.";
    // Runs even when the iterations did not converge. What it changes in the arrays still reaches
    // IMWFILE, which is written next.
    if (form.after_matsubara) form.after_matsubara(iterations);

    MDL_IMWGRID(st);
    // end_loop does not return, so nothing below runs without rew. With rew, the final status is
    // that of the real axis.
    if (!st.rew) end_loop(status, converged_imw);
    MDL_READREW(st);

    // Read after MDL_READREW, because an existing REWFILE can change the number of real-axis
    // points.
    const int nmse = st.m.nmse;
    const double t11 = m.tpar[0];
    for (int s = 1; s <= nspin; ++s)
        for (int l = 1; l <= nrep; ++l) {
            st.delR(0, l, s) = models::LIB_SEMIHILB(t11, cplx(st.womg[0], kBroadening));
            // The highest Matsubara point supplies the real part as a high-frequency starting
            // value. The imaginary part starts at -0.001 and is lowered to -0.002 when the loop
            // below reaches k = 0.
            st.sigR(0, l, s) = cplx(st.sig(nmsb, l, s).real(), -kStartShift);
        }
    status = "Real axis DMFT loop converged.";
    bool converged_rew = true;
    RepTable<cplx> hyb(nrep, nspin), sigz(nrep, nspin);
    for (int k = 0; k <= nmse; ++k) {
        const cplx zk(st.womg[static_cast<std::size_t>(k)], kBroadening);
        for (int s = 1; s <= nspin; ++s)
            for (int l = 1; l <= nrep; ++l) {
                const cplx shift(0.0, -kStartShift);
                if (k == 0) {
                    st.sigR(0, l, s) += shift;
                    st.delR(0, l, s) += shift;
                } else {
                    // Each later point starts from the final values of its neighbour, so the
                    // points have to be taken in ascending order. A neighbour that did not
                    // converge passes on its last iterate too.
                    st.sigR(k, l, s) = st.sigR(k - 1, l, s) + shift;
                    st.delR(k, l, s) = st.delR(k - 1, l, s) + shift;
                }
            }
        bool done = false;
        for (int it = 1; it <= m.nitrew; ++it) {
            mix.MIXDMF_REW(it, conv, 0, k);
            for (int s = 1; s <= nspin; ++s)
                for (int l = 1; l <= nrep; ++l) hyb(l, s) = st.delR(k, l, s);
            form.real_point(zk, hyb, sigz);
            for (int s = 1; s <= nspin; ++s)
                for (int l = 1; l <= nrep; ++l) st.sigR(k, l, s) = sigz(l, s);
            if (m.nitrew != 1) mix.MIXDMF_REW(it, conv, 2, k);
            for (int s = 1; s <= nspin; ++s)
                for (int l = 1; l <= nrep; ++l) {
                    // As on the Matsubara axis, delR must still be the hybridisation given to the
                    // solver; the next call replaces it.
                    st.gffR(k, l, s) = 1.0 / (zk - eloc(l, s) - st.sigR(k, l, s) - st.delR(k, l, s));
                    // With nitrew = 1 the lattice Green function is taken for all solvers;
                    // single_pass_takes_lattice has no say here. The sign guard is on for this
                    // axis.
                    lattice_step(m, l, s, zk, m.nitrew == 1, true, st.gffR(k, l, s), st.gccR(k, l, s),
                                 st.delR(k, l, s), st.sigR(k, l, s));
                }
            if (m.nitrew != 1) mix.MIXDMF_REW(it, conv, 1, k);
            if (conv == 1 || m.nitrew == 1) {
                done = true;
                break;
            }
        }
        // One such point is enough to end the run as not converged, but the remaining points are
        // still computed and REWFILE is still written.
        if (!done) {
            status = "Real axis DMFT Loop does not converge";
            converged_rew = false;
        }
    }
    MDL_REWGRID(st);
    end_loop(status, converged_rew);
}

// The same 1-based table that run_axes builds for itself, here for the closures, which pass it to
// the solvers.
RepTable<double> level_table(const OlderMdlSettings& m) {
    RepTable<double> eloc(m.nrep, m.nspin);
    for (int s = 1; s <= m.nspin; ++s)
        for (int l = 1; l <= m.nrep; ++l) eloc(l, s) = m.level(l, s);
    return eloc;
}

}  // namespace

void MDL_HUB1LOOP(ModelStream& st) {
    const OlderMdlSettings& m = st.m;
    const impsolvers::CrfShell shell = crf_shell(m);
    const RepTable<double> eloc = level_table(m);
    // One entry per occupation 0 to ndeg, so ndeg = 2 gives three. These tables live outside the
    // closures because the Matsubara solver receives them and the real-axis solver reads prob or
    // pcnf afterwards, which then stay fixed for the whole real axis.
    std::vector<double> prob(static_cast<std::size_t>(m.ndeg + 1), 0.0), prob_aux(prob);
    PairTable<double> pcnf(m.ncnf, m.ncnf0, 0.0), pcnf_aux(m.ncnf, m.ncnf0, 0.0);
    Hub1Levels levels(m.nrep, m.nspin);
    const KernelMesh mesh = st.kernel_mesh();
    LoopForm form;
    form.matsubara = [&] {
        if (m.symmet == kSymmetSun)
            IMP_SUNHUB1(m.ndeg, m.tpar[0], m.upar, eloc(1, 1), mesh, st.del, st.gff, st.sig, prob, prob_aux, levels);
        else if (m.symmet == kSymmetCrf)
            IMP_CRFHUB1(shell, m.upar, m.jpar, eloc, mesh, st.del, st.gff, st.sig, pcnf, pcnf_aux, levels);
    };
    form.real_point = [&](cplx z, const RepTable<cplx>& hyb, RepTable<cplx>& sigz) {
        // Scratch for the solver's Green function; run_axes computes gffR itself from sigz.
        RepTable<cplx> green(m.nrep, m.nspin);
        if (m.symmet == kSymmetSun)
            IMP_SUNHUB1_GRFZ(m.ndeg, m.upar, eloc(1, 1), z, hyb(1, 1), green(1, 1), sigz(1, 1), prob);
        else if (m.symmet == kSymmetCrf)
            IMP_CRFHUB1_GRFZ(shell, m.upar, m.jpar, eloc, z, hyb, green, sigz, pcnf);
    };
    // The closures hold references to the locals above. That is sound because run_axes uses them
    // within this call and does not return.
    run_axes(st, form);
}

void MDL_SBMFLOOP(ModelStream& st) {
    const OlderMdlSettings& m = st.m;
    const impsolvers::CrfShell shell = crf_shell(m);
    const RepTable<double> eloc = level_table(m);
    const KernelMesh mesh = st.kernel_mesh();
    const std::filesystem::path history = st.scratch + "57";  // the solver's own Broyden history
    // Declared outside the closure, so the amplitudes, weights and occupations of one Matsubara
    // iteration are still there at the next.
    std::vector<double> psi(static_cast<std::size_t>(m.ndeg + 1), 0.0);
    PairTable<double> psik(m.ncnf, m.ncnf0, 0.0);
    RepTable<double> zqp(m.nrep, m.nspin, 0.0), occ(m.nrep, m.nspin, 0.0);
    LoopForm form;
    form.single_pass_takes_lattice = false;
    form.matsubara = [&] {
        if (m.symmet == kSymmetSun)
            IMP_SUNSBMF(m.ndeg, m.tpar[0], m.upar, eloc(1, 1), mesh, st.del, st.gff, st.sig, psi, history, zqp, occ);
        else if (m.symmet == kSymmetCrf)
            IMP_CRFSBMF(shell, m.tpar[0], m.upar, m.jpar, eloc, mesh, st.del, st.gff, st.sig, psik, history, zqp, occ);
    };
    // The quasiparticle form: Re Sigma at the lowest Matsubara point plus
    // the slope 1 - 1/Z.
    form.real_point = [&](cplx z, const RepTable<cplx>&, RepTable<cplx>& sigz) {
        for (int s = 1; s <= m.nspin; ++s)
            for (int l = 1; l <= m.nrep; ++l) {
                // The floor bounds the slope when the weight vanishes: Z = 0.5 gives q = 2, while
                // Z = 0 gives 1e10 instead of a division by zero.
                const double q = zqp(l, s) > 1e-10 ? 1.0 / zqp(l, s) : 1e10;
                // With Z = 0.5 this is Re Sigma - z, whose imaginary part is -0.001 at the
                // broadened points, and for Z up to 1 it is never positive. The hybridisation is
                // not used, so the value is the same in every iteration at a point.
                sigz(l, s) = st.sig(0, l, s).real() + (1.0 - q) * z;
            }
    };
    run_axes(st, form);
}

void MDL_IRATLOOP(ModelStream& st) {
    const OlderMdlSettings& m = st.m;
    const int nrep = m.nrep, nspin = m.nspin, nmsb = m.nmsb;
    const impsolvers::CrfShell shell = crf_shell(m);
    const RepTable<double> eloc = level_table(m);
    const KernelMesh mesh = st.kernel_mesh();
    const std::filesystem::path history = st.scratch + "57";
    std::vector<double> psi(static_cast<std::size_t>(m.ndeg + 1), 0.0);
    PairTable<double> psik(m.ncnf, m.ncnf0, 0.0);
    RepTable<double> zqp(nrep, nspin, 0.0), occ(nrep, nspin, 0.0);
    RepTable<double> sig0(nrep, nspin), siginf(nrep, nspin);
    // Empty until after_matsubara has fitted it, so rational must not be called earlier.
    impsolvers::SigmaPoles poles;
    auto rational = [&](int l, int s, cplx z) {
        // Channels run over levels first, then spins: with nrep = 3, level 2 of spin 2 is channel
        // 4. The failure message below inverts this, 4 % 3 + 1 = 2 and 4 / 3 + 1 = 2.
        const std::size_t c = static_cast<std::size_t>((s - 1) * nrep + l - 1);
        cplx v = siginf(l, s);
        for (int p = 0; p < poles.npole; ++p) v += poles.weight[c][static_cast<std::size_t>(p)] / (z - poles.position[c][static_cast<std::size_t>(p)]);
        return v;
    };

    LoopForm form;
    form.single_pass_takes_lattice = false;
    form.matsubara = [&] {
        if (m.symmet == kSymmetSun)
            IMP_SUNSBMF(m.ndeg, m.tpar[0], m.upar, eloc(1, 1), mesh, st.del, st.gff, st.sig, psi, history, zqp, occ);
        else if (m.symmet == kSymmetCrf)
            IMP_CRFSBMF(shell, m.tpar[0], m.upar, m.jpar, eloc, mesh, st.del, st.gff, st.sig, psik, history, zqp, occ);
        // The static data of the rational self-energy.
        for (int s = 1; s <= nspin; ++s) {
            // The opposite spin when two are treated; with one, the spin stands for both.
            const int so = nspin == 2 ? 3 - s : s;
            double n = 0.0, no = 0.0;
            for (int l = 1; l <= nrep; ++l) {
                n += occ(l, s);
                no += occ(l, so);
            }
            // With nspin = 1 the occupations cover both spins, so the factor 1/2 gives the share
            // of one; with nspin = 2 it is 1.
            n *= nspin / 2.0;
            no *= nspin / 2.0;
            for (int l = 1; l <= nrep; ++l) {
                // Taken before run_axes mixes the self-energy, so this is the solver's own value.
                // The last iteration's numbers are the ones that enter the fit.
                sig0(l, s) = st.sig(0, l, s).real();
                // Static mean-field limit, with an electron's interaction with itself removed. For
                // one level with nspin = 1, lrep = 2, occ = 1, U = 4 and J = 0, n and no are 0.5,
                // the first term vanishes and the limit is 2.
                siginf(l, s) = (m.upar - m.jpar) * (n - occ(l, s) / m.lrep[static_cast<std::size_t>(l - 1)]) + m.upar * no;
            }
        }
    };
    form.after_matsubara = [&](int iterations) {
        double weight = 0.0;
        for (int s = 1; s <= nspin; ++s)
            for (int l = 1; l <= nrep; ++l) weight += zqp(l, s);
        // The sum is tested, so one level with a finite weight is enough to keep the slave-boson
        // amplitudes.
        if (weight <= 1e-5) {
            // An insulator: the amplitudes of the atomic solution on the
            // converged hybridisation.
            Hub1Levels levels(nrep, nspin);
            if (m.symmet == kSymmetSun) {
                std::vector<double> prob(static_cast<std::size_t>(m.ndeg + 1), 0.0), aux(prob);
                IMP_SUNHUB1(m.ndeg, m.tpar[0], m.upar, eloc(1, 1), mesh, st.del, st.gff, st.sig, prob, aux, levels);
                // The fit takes amplitudes, whereas the atomic solver gives probabilities, hence
                // the root; abs keeps a slightly negative rounding result from becoming NaN.
                for (std::size_t n = 0; n < psi.size(); ++n) psi[n] = std::sqrt(std::abs(prob[n]));
            } else {
                PairTable<double> prob(m.ncnf, m.ncnf0, 0.0), aux(prob);
                IMP_CRFHUB1(shell, m.upar, m.jpar, eloc, mesh, st.del, st.gff, st.sig, prob, aux, levels);
                for (int b = 1; b <= m.ncnf0; ++b)
                    for (int a = 1; a <= m.ncnf; ++a) psik(a, b) = std::sqrt(std::abs(prob(a, b)));
            }
        }
        if (m.symmet == kSymmetSun) {
            const std::vector<double> binom = numlib::binomial_table(m.ndeg);
            poles = impsolvers::IMP_HUB1SIG_PROB(m.ndeg, eloc(1, 1), m.upar, binom, sig0(1, 1), siginf(1, 1), zqp(1, 1), psi);
        } else {
            poles = impsolvers::IMP_HUB1SIG_PSIK(shell, eloc, m.upar, m.jpar, sig0, siginf, zqp, psik);
        }
        // A fit whose zero search or linear solve failed has no usable poles.
        for (std::size_t c = 0; c < poles.channel_failed.size(); ++c)
            if (poles.channel_failed[c])
                engine::TERMINATE("The rational self-energy of level " + std::to_string(static_cast<int>(c) % nrep + 1) +
                                  ", spin " + std::to_string(static_cast<int>(c) / nrep + 1) + " cannot be fitted after " +
                                  std::to_string(iterations) + " Matsubara iterations (see the warnings above)");
        RepTable<double> occ_imp(nrep, nspin, 0.0);
        for (int s = 1; s <= nspin; ++s)
            for (int l = 1; l <= nrep; ++l) {
                double msum = 0.0;
                for (int j = 0; j <= nmsb; ++j) {
                    const cplx z = st.matsubara_point(j);
                    // Replaces the solver's self-energy, so that IMWFILE shows the same rational
                    // function that the real axis uses.
                    st.sig(j, l, s) = rational(l, s, z);
                    const std::size_t c = m.at(l, s);
                    st.gff(j, l, s) = models::LIB_SEMIGLOC(z, m.tpar[c], m.eps[c], st.sig(j, l, s));
                    // single is false because gff is already the lattice function; the call just
                    // derives del and gcc from the new values.
                    lattice_step(m, l, s, z, false, false, st.gff(j, l, s), st.gcc(j, l, s), st.del(j, l, s),
                                 st.sig(j, l, s));
                    msum += st.smsb[static_cast<std::size_t>(j)] * (st.gff(j, l, s) - 1.0 / z).real();
                }
                // The 1/z tail taken out of the sum contributes the 0.5. A zero sum therefore
                // means half filling: lrep = 2 gives an occupation of 1.
                occ_imp(l, s) = m.lrep[static_cast<std::size_t>(l - 1)] * (0.5 + 2.0 * m.temp * msum);
            }
        for (int s = 1; s <= nspin; ++s) {
            double zpsi = 0.0, zsum = 0.0;
            for (int l = 1; l <= nrep; ++l) {
                zpsi += occ(l, s);
                zsum += occ_imp(l, s);
            }
            st.print(nspin == 2 ? " Results for Charges, Spin = " + kernels::format_I(s, 3) : std::string(" Results for Charges"));
            // Zpsi adds up the slave-boson occupations, Zsum those of the rational Green function,
            // so their difference shows how well the fit keeps the charge.
            st.print(" Zpsi= " + kernels::format_G(zpsi, 12, 5) + " Zsum= " + kernels::format_G(zsum, 12, 5));
        }
    };
    // The poles are fixed by now and the hybridisation is ignored, so iterating a point changes
    // delR and the Green functions but not this self-energy.
    form.real_point = [&](cplx z, const RepTable<cplx>&, RepTable<cplx>& sigz) {
        for (int s = 1; s <= nspin; ++s)
            for (int l = 1; l <= nrep; ++l) sigz(l, s) = rational(l, s, z);
    };
    run_axes(st, form);
}

}  // namespace devuzu6
