# The one- and two-atom fcc cells of the phonon benches (aluminium or copper
# from examples/, with an f tail on the example's heads), the engine runs on
# them, and the parts of the dynmat listing the benches read.  Used by
# phonon_fold_al/ and phonon_q/.
#
# contribution_rows reads the dynmat report's rows; HEAVY holds the INIFILE
# edits that turn the copper cells into rhodium's and lead's by the copper
# recipe (phonon_rh/, phonon_pb/).
#
# Each engine run is timed from outside: wall time around the child, its CPU
# time and peak resident set from os.wait4's resource usage of that child
# alone (so runs side by side in threads do not see each other), and the
# largest anonymous part of its resident set (RssAnon of /proc/PID/status,
# sampled every 5 ms while it runs): the run's own memory, without the pages
# of the program's and the libraries' files that every run maps.
import math, os, re, shutil, subprocess, threading, time
from dataclasses import dataclass
from typing import Optional


def frequency_thz(d, mass):
    """The frequency (THz) of a force constant d >= 0 (Ry/bohr^2) on a mass
    (amu): 0.0430253 sqrt(109.752 d / M) eV, times 241.807 THz/eV."""
    return 0.0430253220124 * math.sqrt(109.75199890136719 * d / mass) * 241.8070068359375


POSITIVE_NUMBER = re.compile(r"[0-9]+(\.[0-9]*)?([eEdD][+-]?[0-9]+)?")


def positive_number_options(program, pairs):
    """Stops the bench naming the option when a value that goes into an
    input file as a threshold is not a plain positive number."""
    for key, value in pairs:
        if not POSITIVE_NUMBER.fullmatch(value):
            raise SystemExit("%s: %s takes a positive number, e.g. 1e-8" % (program, key))


def hub_cell(text, natom):
    """A one-atom HUBFILE (its corr sections name atom 1) for a cell of natom
    equal atoms: every corr section repeated for atoms 2..natom, ncrl scaled.
    A section of matrices per shell (vcns, dhub, srat ...) holds every shell
    of the file in one section: its blocks of atom 1 are repeated inside it.
    A section that names no shell (mesh, iter) is the cell's and stays once."""
    parts = re.split(r"(?i)(<section=\w+>)", text)
    head, rest = parts[0], [(parts[i], parts[i + 1]) for i in range(1, len(parts), 2)]
    assert any(t.lower() == "<section=corr>" for t, _ in rest), "the HUBFILE has no <section=corr>"
    ctrl = [t + b for t, b in rest if t.lower() == "<section=ctrl>"]
    corr = [t + b for t, b in rest if t.lower() == "<section=corr>"]
    other = [(t, b) for t, b in rest if t.lower() not in ("<section=ctrl>", "<section=corr>")]
    line = lambda c: c if c.endswith("\n") else c + "\n"  # noqa: E731
    n = int(re.search(r"ncrl\s*=\s*(\d+)", "".join(ctrl)).group(1))
    ctrl = [re.sub(r"ncrl\s*=\s*\d+", "ncrl = %d" % (n * natom), c) for c in ctrl]
    out = [head] + ctrl + corr
    for a in range(2, natom + 1):
        out += [c.replace("@1::", "@%d::" % a) for c in corr]
    for t, b in other:
        body = line(b)
        if "@1::" not in body:
            out.append(t + body)
            continue
        out.append(t + body + "".join(body.lstrip("\n").replace("@1::", "@%d::" % a) for a in range(2, natom + 1)))
    return "".join(line(c) for c in out)


def edit(s, pairs):
    for a, b in pairs:
        assert a in s, a
        s = s.replace(a, b)
    return s


PANELS = "mqn(:) = 3 3 3\nbas(:) = 1 1 1\nmqn(:) = 3 3 3\nbas(:) = 1 1 1"
FCC = "  0, 1/2, 1/2\n  1/2, 0, 1/2\n  1/2, 1/2, 0"
BASS = " <SECTION=BASS>          ! BASIS ATOMS :\n  0, 0, 0"
NUM = re.compile(r"[-+]?\d\.\d+E[-+]\d\d")


@dataclass
class Usage:
    wall: float  # s
    cpu: float  # s, user + system of the child
    rss_mb: float  # peak resident set of the child (MB = 1024 kB)
    status: int  # exit status
    anon_mb: Optional[float] = None  # largest sampled anonymous resident set (MB), where sampled


class AnonymousPeak:
    """Samples the anonymous resident set (RssAnon) of a running child every
    5 ms from another thread, until the child is gone or stop() is called."""

    def __init__(self, pid):
        self.path, self.peak_kb, self._stop = "/proc/%d/status" % pid, 0, threading.Event()
        self._thread = threading.Thread(target=self._sample, daemon=True)
        self._thread.start()

    def _sample(self):
        while not self._stop.is_set():
            try:
                with open(self.path) as f:
                    m = re.search(r"(?m)^RssAnon:\s+(\d+) kB", f.read())
            except OSError:
                return
            if m:
                self.peak_kb = max(self.peak_kb, int(m.group(1)))
            self._stop.wait(0.005)

    def stop(self):
        """Ends the sampling; the largest value seen in MB (1024 kB), None if none was."""
        self._stop.set()
        self._thread.join()
        return self.peak_kb / 1024.0 if self.peak_kb else None


class Cells:
    """The cells of one case on one k-mesh and FFT grid, in folders under work.

    case is "al" or "cu"; smts None keeps 2.5 bohr for al and the example's
    sphere rule for cu; ini is a list of further (old, new) INIFILE edits;
    env the variables added to each run's environment; enuf, when given,
    fixes the f tail's linearisation energy (Ry; mnu 0) instead of the atom
    data file's choice (mnu 3, the centre of its occupied weight).

    Aluminium's s, p and d heads follow the centre of their occupied weight
    (mnu 3) instead of the data file's fixed logarithmic derivatives -(l+1)
    (mnu 1), the centres of whole bands, which for p and d lie far above the
    Fermi level; copper's heads keep the data file's choice.
    """

    def __init__(self, root, zivazo, work, case="al", mesh=8, nfft="24", smts=None, ini=(), env=None, enuf=None,
                 hub=None):
        self.zivazo = os.path.abspath(zivazo)
        self.atoms = os.path.join(os.path.dirname(os.path.dirname(self.zivazo)), "share", "sorvane", "Nuvrel") + "/"
        self.work, self.name, self.mesh, self.nfft = work, case, mesh, nfft
        self.smts = smts or ("2.5" if case == "al" else None)
        self.ini = [tuple(x) for x in ini]
        self.enuf = enuf
        # A HUBFILE of the one-atom cell (text): every run reads it (INPINFO +hub).
        self.hub = hub
        self.inp = "ini+str+scs" + ("+hub" if hub else "")
        self.env = dict(os.environ, OMP_NUM_THREADS="1")
        self.env.update(env or {})
        self.ini0 = open(os.path.join(root, "examples", case, case + ".ini")).read()
        self.str0 = open(os.path.join(root, "examples", case, case + ".str")).read()
        self.usage = {}  # (folder, control) -> Usage

    # The linearisation choices of the heads and the f tail, as INIFILE lines
    # (empty when both keep the atom data file's).  A fixed f tail takes mnu 0
    # and enu E; the heads keep the data file's enu, where their phase
    # searches start, and its mnu unless HEAD_MNU replaces it.
    HEAD_MNU = {"al": "3 3 3", "cu": None}

    def linearisation(self):
        heads = self.HEAD_MNU[self.name]
        if self.enuf is None and heads is None:
            return ""
        lmt = open(os.path.join(self.atoms, "lmt." + self.name)).read()
        mnu = re.search(r"^mnu\(:\) =(.*)$", lmt, re.M).group(1).split()
        enu = re.search(r"^enu\(:\) =(.*)$", lmt, re.M).group(1).split()
        head = heads or " ".join(mnu[:3])
        if self.enuf is None:
            return "\nmnu(:) = %s %s" % (head, mnu[3])
        return "\nmnu(:) = %s 0\nenu(:) = %s %s" % (head, " ".join(enu[:3]), self.enuf)

    def folder(self, name, natom, frcpul="none", atoms_at=None):
        d = os.path.join(self.work, name)
        os.makedirs(d, exist_ok=True)
        # Both cases carry an f tail (lmaxb 3, no f head) on the example's heads.
        panels = {"al": (PANELS, "3 3 3"), "cu": (PANELS.replace("3 3 3", "4 4 3"), "4 4 3")}[self.name]
        tail = "mqn(:) = %s 4\nbas(:) = 1 1 1 0" % panels[1] + self.linearisation()
        e = [("lmaxt = 6", "lmaxt = 6\nlmaxb = 3"), (panels[0], tail + "\n" + tail)]
        if self.smts:
            e.append(("smts = ?", "smts = " + self.smts))
        e += [("frcpul = none", "frcpul = " + frcpul),
              ("epsrho = 1.0e-6", "epsrho = 1.0e-8"), ("niter1 = 30", "niter1 = 60")] + self.ini
        m = self.mesh
        if natom == 1:
            e.append(("ndiv(:) = 16 16 16", "ndiv(:) = %d %d %d" % (m, m, m)))
            if self.nfft != "24":
                e.append(("nfft(:) = 24 24 24", "nfft(:) = %s %s %s" % (self.nfft, self.nfft, self.nfft)))
            s = edit(self.str0, [(FCC, "  1/2, 1/2, 0\n  -1/2, 1/2, 0\n  0, -1/2, 1/2")])
        else:
            nfft = "nfft(:) = %s %s %d" % (self.nfft, self.nfft, 2 * int(self.nfft))
            e += [("ndiv(:) = 16 16 16", "ndiv(:) = %d %d %d" % (m, m, m // 2)), ("nfft(:) = 24 24 24", nfft),
                  ("natom = 1", "natom = 2"), ("is(:) = 1", "is(:) = 1 1")]
            p1, p2 = atoms_at or ("0, 0, 0", "1/2, 0, 1/2")
            s = edit(self.str0, [("natom=1 ", "natom=2 "), (FCC, "  1/2, 1/2, 0\n  -1/2, 1/2, 0\n  0, -1, 1"),
                                 (BASS, BASS[:-9] + "  " + p1 + "\n  " + p2)])
        open(os.path.join(d, self.name + ".ini"), "w").write(edit(self.ini0, e))
        open(os.path.join(d, self.name + ".str"), "w").write(s)
        if self.hub:
            open(os.path.join(d, self.name + ".hub"), "w").write(hub_cell(self.hub, natom))
        return d

    def run(self, d, control, text):
        open(os.path.join(d, control), "w").write(text)
        out = os.path.join(d, control.replace(".ctr", ".out"))
        n = self.name
        with open(out, "w") as f:
            t0 = time.monotonic()
            p = subprocess.Popen([self.zivazo, "%s|%s/|%s|%s|%s.log|%s.abr" % (d, d, self.atoms, control, n, n)],
                                 cwd=d, stdout=f, stderr=subprocess.STDOUT, env=self.env)
            anon = AnonymousPeak(p.pid)
            _, status, ru = os.wait4(p.pid, 0)
            wall = time.monotonic() - t0
            p.returncode = os.waitstatus_to_exitcode(status)
        self.usage[(d, control)] = Usage(wall, ru.ru_utime + ru.ru_stime, ru.ru_maxrss / 1024.0, p.returncode,
                                         anon.stop())
        return open(out).read()

    def ground_state(self, d, nqdiv=2, plzshl=None, epsrho="1e-8"):
        """The SCF run on the cell, then the LRTFILE and PNTFILE of the phonon runs: the q list of an
        nqdiv^3 mesh, the response's density tolerance, and the LRTFILE's polarizability shells when
        given."""
        n = self.name
        # With a HUBFILE the phonon runs take the ground state's occupations
        # from its result copy (RUNMODE hbr), as they take its density.
        t = self.run(d, n + ".ctr", n + "\n%s\ncon+scf%s\n" % (self.inp, "+hbr" if self.hub else ""))
        assert "Charge density convergence reached" in t, d
        shutil.copy(os.path.join(d, n + ".scf"), os.path.join(d, n + ".scs"))
        if self.hub:
            shutil.copy(os.path.join(d, n + ".hbr"), os.path.join(d, n + ".hub"))
        shells = "" if plzshl is None else " plzshl=%d\n" % plzshl
        open(os.path.join(d, n + ".lrt"), "w").write("<FILE=LRTFILE,INPUT=MODERN>\n<section=ctrl>\n scheme=phonons\n"
                                                    " dynmat=oka*\n" + shells + "<section=iter>\n epsrho=%s\n" % epsrho +
                                                    "<section=file>\n outfile=STDOUT\n")
        open(os.path.join(d, n + ".pnt"), "w").write("input=modern\n<section=ctrl>\n nqdiv(:)= %d %d %d\n" % (nqdiv, nqdiv, nqdiv))
        return t

    def phonon(self, d, iq, second="dynmat"):
        """fstart to convergence at point iq of the q list, then `second` (dynmat or epimat); its listing."""
        n = self.name
        t = self.run(d, "ph.ctr", n + "\n%s+lrt+pnt\nphonons: fstart+%d+all\n" % (self.inp, iq))
        assert "Density convergence reached" in t, d
        return self.run(d, "dm.ctr", n + "\n%s+lrt+pnt\nphonons: %s+%d+all\n" % (self.inp, second, iq))

    def response(self, d, iq, second="dynmat", nqdiv=2, plzshl=None):
        self.ground_state(d, nqdiv, plzshl)
        return self.phonon(d, iq, second)


# The dynmat run's dynamical matrix of each formula (the block that opens
# with " **** D Y N A M I C A L", complex 3 x 3 of atom pair 1 1).
def formulas(text):
    lines = text[text.rfind(" **** D Y N A M I C A L"):].split("\n")
    res = []
    for i, L in enumerate(lines):
        if "Formula for Dynamical Matrix" in L:
            rows = []
            for r in lines[i + 1:i + 4]:
                v = [float(x) for x in NUM.findall(r)]
                rows.append([complex(v[2 * j], v[2 * j + 1]) for j in range(3)])
            res.append((L.split("Formula")[0].strip(), rows))
        elif L.startswith(" ****") and res:
            break
    return res


# The copper recipe for heavier fcc metals: (INIFILE edits of the cu example,
# sphere radius, atomic mass in amu).  The Taylor split is off (keyt = off):
# at the preset Taylor sphere both set-ups warn that it does not hold the
# envelopes.
HEAVY = {
    "rh": ([("name = Cu", "name = Rh"), ("znuc = 29", "znuc = 45"), ("par0 = 6.822", "par0 = 7.19"),
            ("mqn(:) = 4 4 3 4", "mqn(:) = 5 5 4 4"), ("keyt = on", "keyt = off")], "2.4", 102.906),
    "pb": ([("name = Cu", "name = Pb"), ("znuc = 29", "znuc = 82"), ("par0 = 6.822", "par0 = 9.21"),
            ("mqn(:) = 4 4 3 4", "mqn(:) = 6 6 5 5"), ("keyt = on", "keyt = off")], "3.1", 207.2),
}


def contribution_rows(text):
    """(atom pair, row name) -> the diagonal xx, yy, zz of every real 3 x 3
    block of the last dynmat report's contributions (a name that several
    formulas print, as the band row, keeps its first block)."""
    lines = text[text.rfind(" DIFFERENT CONTRIBUTIONS TO THE DYNAMICAL MATRIX"):].split("\n")
    res, pair, i = {}, None, 0
    while i < len(lines):
        L = lines[i]
        m = re.match(r" Elements: atom #\s*(\d+).* and #\s*(\d+)", L)
        if m:
            pair = (int(m.group(1)), int(m.group(2)))
        elif L.rstrip().endswith(":") and pair is not None:
            block = [[float(x) for x in NUM.findall(r)] for r in lines[i + 1:i + 4]]
            if all(len(r) >= 6 for r in block):
                res.setdefault((pair, L.strip()[:-1].strip()), [block[k][2 * k] for k in range(3)])
                i += 4
                continue
        elif L.startswith(" ****"):
            break
        i += 1
    return res
