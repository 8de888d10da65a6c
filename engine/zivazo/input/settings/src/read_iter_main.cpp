// INIFILE iter and main sections.

#include "ini_sections.h"

#include "engine/size_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace zivazo {

void read_iter(Section& s, IniSettings& ini) {
    put_header_label(s, "! ITERATIVE PROCEDURES:");
    auto item = [&s](std::string_view key, auto& value, auto preset, std::string_view label) {
        value = preset;
        READ_CHAR(s, key, value, label40(label), ItemMode::update);
    };
    item("niter1", ini.niter1, 15, "! # of iterations in SCF loop");
    // A bound of 0 or below runs no iteration: the loop reports at once that
    // the iterations are exhausted.
    item("admix1", ini.admix1, 0.1, "! initial mixing for density");
    // Without restart keys the restart mixings keep their presets.
    ini.adrest = ini.admix1 / 100.0;
    if (ini.dialect.restart_mixing) item("adrest", ini.adrest, ini.adrest, "! restart mixing after threshold");
    item("adspin", ini.adspin, 0.3, "! initial mixing for magnetization");
    ini.asrest = ini.adspin / 100.0;
    if (ini.dialect.restart_mixing) item("asrest", ini.asrest, ini.asrest, "! restart mixing after threshold");
    item("epstot", ini.epstot, 1.0e-7, "! total energy accuracy");
    item("epsrho", ini.epsrho, 1.0e-7, "! charge density accuracy");
    item("epsmag", ini.epsmag, 1.0e-7, "! magnetization accuracy");
    item("lbroy", ini.lbroy, 1, "! Broyden mixing for low l.le.lbroy");
    item("nbroy", ini.nbroy, 15, "! Broyden updated  after Nbroy iters");
    item("ibroy", ini.ibroy, 0, "! Broyden switched after Ibroy iters");
    item("admixb", ini.admixb, 0.3, "! Broyden mixing parameter");
    item("admixh", ini.admixh, 0.3, "! Mixing for high l>lbroy");
    READ_ERRR(s, "ITER");
    // A criterion bounds the modulus of a change: below zero no
    // change meets it, and a loop tested against it would end on its other
    // criteria as though it had converged.
    for (const auto& [key, value] : {std::pair{"EPSTOT", ini.epstot}, std::pair{"EPSRHO", ini.epsrho},
                                     std::pair{"EPSMAG", ini.epsmag}})
        if (!(value >= 0.0)) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", value);
            readini_stop({std::string("Convergence criterion ") + key + " = " + text + " read from INIFILE " + ini.ini_name,
                          "must be 0 or more: no change of the loop is below it. Correct INIFILE."});
        }

    ini.admix_low = std::max(0.0, ini.admix1 * 0.5);
    ini.admix_high = std::min(1.0, ini.admix1 * 2.0);
    ini.adspin_now = ini.adspin;
    ini.adspin_copy = ini.adspin;
    ini.mix_counter1 = 0;
    ini.mix_counter2 = 0;
    ini.broyden_history = ini.nbroy;
}

void read_main(Section& s, IniSettings& ini) {
    put_header_label(s, "! MAIN ATOMIC DATA:");

    ini.natom = 0;
    ItemFlags f = READ_CHAR(s, "natom", ini.natom, label40("! # of atoms in the unit cell"), ItemMode::update);
    if (!f.set) readini_stop({"# of atoms NATOM cannot be found in", "INIFILE. Specify correct # of atoms."});
    if (ini.natom < 1)
        readini_stop({"# of atoms NATOM = " + std::to_string(ini.natom) + " read from INIFILE",
                      "must be at least 1. Specify correct # of atoms."});
    // Positions, sort pointers and the per-atom tables of the run: a few
    // dozen bytes an atom at the least, checked before any is sized.
    engine::require_memory("READINI", "INIFILE " + ini.ini_name, "natom", std::to_string(ini.natom),
                           48.0 * static_cast<double>(ini.natom));

    ini.nsort = ini.natom;
    READ_CHAR(s, "nsort", ini.nsort, label40("! # of sorts in the unit cell"), ItemMode::update);
    if (ini.nsort < 1)
        readini_stop({"# of sorts NSORT = " + std::to_string(ini.nsort) + " read from INIFILE",
                      "must be at least 1. Specify correct # of sorts."});
    ini.nspin = 1;
    READ_CHAR(s, "nspin", ini.nspin, label40("! # of spins"), ItemMode::update);
    if (ini.nspin != 1 && ini.nspin != 2)
        readini_stop({"# of spins NSPIN = " + std::to_string(ini.nspin) + " read from INIFILE",
                      "must be 1 or 2. Correct INIFILE."});
    ini.norbs = 1;
    READ_CHAR(s, "norbs", ini.norbs, label40("! 1-without/2 -with spin orbit coupling"), ItemMode::update);
    if (ini.norbs != 1 && ini.norbs != 2)
        readini_stop({"Spin-orbit key NORBS = " + std::to_string(ini.norbs) + " read from INIFILE",
                      "must be 1 or 2. Correct INIFILE."});

    ini.par0 = 0.0;
    f = READ_CHAR(s, "par0", ini.par0, label40("! lattice parameter in a.u."), ItemMode::update);
    if (!f.set)
        readini_stop({"Lattice parameter PAR0 cannot be found in", "INIFILE. Specifiy correct lattice parameter."});
    // The sphere radii are scaled by par/par0 and the energies by (par0/par)^2.
    if (!(ini.par0 > 0.0))
        readini_stop({"Lattice parameter PAR0 =" + fmt_real(ini.par0) + " read from INIFILE",
                      "must be positive. Specifiy correct lattice parameter."});

    ini.vv0 = 1.0;
    READ_CHAR(s, "vv0", ini.vv0, label40("! volume compression"), ItemMode::update);
    if (!(ini.vv0 > 0.0))
        readini_stop({"Volume compression VV0 =" + fmt_real(ini.vv0) + " read from INIFILE",
                      "must be positive. Correct INIFILE."});
    ini.ovrl = 1.22;
    READ_CHAR(s, "ovrl", ini.ovrl, label40("! Maximum allowed overlap for ASA"), ItemMode::update);
    ini.rcls = ini.lmto == 1 ? 0.1 : 0.0;
    READ_CHAR(s, "rcls", ini.rcls, label40("! Cluster size in TB calculations"), ItemMode::update);

    ini.is.assign(static_cast<std::size_t>(ini.natom), 0);
    f = READ_CHAR(s, "is(:)", std::span<int>(ini.is), label40("! atom-to-sort pointer array"), ItemMode::update);
    if (!f.set)
        readini_stop({"Atom-to-sort pointer array IS(:) cannot be found", "INIFILE. Specifiy correct IS(:)."});

    int nkap = (ini.method == 2) ? 2 : 1;
    READ_CHAR(s, "nkap", nkap, label40("! # of tail energies"), ItemMode::update);
    // Every basis orbital has a tail energy: without one the bas(:) lines of
    // the sorts cannot be read.
    if (nkap < 1)
        readini_stop({"# of tail energies NKAP = " + std::to_string(nkap) + " read from INIFILE " + ini.ini_name,
                      "must be at least 1. Correct INIFILE."});
    std::vector<cplx> ek(static_cast<std::size_t>(nkap));
    const cplx defaults[3] = {{-0.1, 0.0}, {-1.0, 0.0}, {-2.5, 0.0}};
    for (std::size_t k = 0; k < ek.size() && k < 3; ++k) ek[k] = defaults[k];
    {
        // How many energies the file gives, on a copy of the section: a list
        // short of nkap would run into the next key, a longer one would lose
        // its last energies without a word.
        Section probe = s;
        std::vector<cplx> counted(ek.size() + 1);
        std::size_t given = 0;
        const ItemFlags g = READ_CHAR_AT_LEAST(probe, "ek(:)", std::span<cplx>(counted), 1, given, "", ItemMode::read);
        if (g.set && given != ek.size())
            readini_stop({"# of tail energies NKAP = " + std::to_string(nkap) + " read from INIFILE " + ini.ini_name,
                          "but EK(:) gives " + std::to_string(given) + " tail energies.",
                          "Give one tail energy for each of the NKAP tails."});
    }
    f = READ_CHAR(s, "ek(:)", std::span<cplx>(ek), "", ItemMode::update);
    if (nkap > 3 && !f.set)
        readini_stop({"Default tail energies are avaiable only for", "NKAP.LE.3. Specify EKAP(:) manually in INIFILE."});
    // Two equal tail energies give the same orbitals for every sort and l:
    // the overlap matrix of the band pass is singular.
    for (std::size_t k = 0; k < ek.size(); ++k)
        for (std::size_t k2 = k + 1; k2 < ek.size(); ++k2)
            if (ek[k] == ek[k2])
                readini_stop({"Tail energies EK(" + std::to_string(k + 1) + ") and EK(" + std::to_string(k2 + 1) +
                                  ") read from INIFILE " + ini.ini_name + " are both " +
                                  trimmed(complex_item_text(ek[k])) + ":",
                              "the two tails give the same orbitals of every sort and l, and the overlap",
                              "matrix is singular (its Cholesky decomposition fails). Give distinct energies."});

    READ_ERRR(s, "MAIN");

    ini.par = ini.par0 * std::cbrt(ini.vv0);
    if (ini.nspin == 1 && ini.norbs == 2)
        readini_stop({"Spin-orbit coupling can be switched on", "only in spin-polarized case.", "Set NSPIN=2 in INIFILE."});

    // Every later table is indexed by the sort of an atom.
    for (int a = 0; a < ini.natom; ++a) {
        const int sort = ini.is[static_cast<std::size_t>(a)];
        if (sort < 1 || sort > ini.nsort)
            readini_stop({"Atom-to-sort pointer IS(" + std::to_string(a + 1) + ") = " + std::to_string(sort),
                          "lies outside 1 to NSORT = " + std::to_string(ini.nsort) + ". Correct IS(:) in INIFILE."});
    }

    ini.nkap.assign(1, nkap);
    ini.ek.resize({nkap, 1});
    for (int k = 0; k < nkap; ++k) ini.ek(k, 0) = ek[static_cast<std::size_t>(k)];
    ini.sorts.assign(static_cast<std::size_t>(ini.nsort), SortSettings{});
    for (int a = 0; a < ini.natom; ++a) ++ini.sorts[static_cast<std::size_t>(ini.sort_of(a))].atoms;
}

}  // namespace zivazo
