// INIFILE back into the set-up: global keys into the bars, pages and
// dialogs, MAIN into the atoms table, each SORT section into the atoms of
// its sort.
#include "setup/engine_files.h"
#include "setup/key_lines.h"
#include "setup/text_tools.h"

#include "lorvex/notations.h"
#include "lorvex/text_split.h"

#include <algorithm>
#include <cmath>

namespace nalbora::setup {
namespace {

namespace af = atom_field;

// A number keeps the text it has in the file, so that a set-up stored again
// writes it unchanged; a text that does not read as the number gives empty.
std::string real_as_read(const std::string& value) {
    std::string t = trim(value);
    return parse_real(t) ? t : std::string{};
}
std::string integer_as_read(const std::string& value) {
    std::string t = trim(value);
    return parse_int(t) ? t : std::string{};
}

// Carries the set-up being filled, the key lines and the error state through all the read
// functions. ReadIniFile initialises it by position, so the order of the members matters.
struct Reader {
    SetupModel& s;
    KeyLines keys;
    std::string error;
    bool ok = true;

    // Only records the error; it does not stop the caller, which must return or test ok itself. A
    // later failure replaces the text, so the last one recorded is reported.
    void fail(std::string text) {
        ok = false;
        error = std::move(text);
    }
    // Removes the blanks but keeps the case, for titles, names and axes; word below lowers it for
    // comparisons.
    std::optional<std::string> text(const Section& sec, const char* key) {
        auto v = keys.take(sec, key);
        if (v) *v = blank_free(*v);
        return v;
    }
    std::optional<std::string> word(const Section& sec, const char* key) {
        auto v = text(sec, key);
        if (v) *v = lower(*v);
        return v;
    }
    // Numbers as written in the file; a value that does not read counts as
    // absent.
    std::string integer(const Section& sec, const char* key) {
        const auto v = keys.take(sec, key);
        return v ? integer_as_read(*v) : std::string{};
    }
    std::string real(const Section& sec, const char* key) {
        const auto v = keys.take(sec, key);
        return v ? real_as_read(*v) : std::string{};
    }
    // Three integers joined by ",", or empty when the value is not three integers.
    std::string three_ints(const Section& sec, const char* key) {
        const auto v = keys.take(sec, key);
        if (!v) return {};
        // The words keep their spelling, so "8 8 8" becomes "8,8,8". A list with two or four
        // entries, or one that is not an integer, counts as absent.
        const auto words = split_words(*v);
        if (words.size() != 3) return {};
        std::vector<std::string> out;
        for (const auto& w : words) {
            if (!parse_int(w)) return {};
            out.push_back(w);
        }
        return join(out, ",");
    }
};

// Returns the position of the word, or keep when it is absent or unknown. Lists that begin with ""
// reserve index 0 for "not set", so their real words start at 1.
int select(const std::optional<std::string>& word, std::initializer_list<const char*> words, int keep) {
    if (!word) return keep;
    int i = 0;
    for (const char* w : words) {
        if (*word == w) return i;
        ++i;
    }
    return keep;
}

// Fills the general pages. It records no error: a missing or unknown value falls back to a default
// or to the present setting.
void read_globals(Reader& r) {
    MethodPages& m = r.s.methods;
    const Section head = r.keys.section("<section=head");
    if (auto t = r.text(head, "title")) r.s.general_title = *t;

    const Section ctrl = r.keys.section("<section=ctrl");
    const auto lmto = r.word(ctrl, "lmto");
    m.screened = lmto && *lmto == "screened";
    // "fulpot" has priority, and "method" is consulted only when it is absent.
    auto method = r.word(ctrl, "fulpot");
    if (!method) method = r.word(ctrl, "method");
    // An absent key selects 1, "asa", while an unknown word keeps the present choice. The lda and
    // gga keys below follow the same pattern with 3, "moruzzi", and 0, "none".
    m.method = method ? select(method, {"ftb", "asa", "plw"}, m.method) : 1;
    m.radpot = select(r.word(ctrl, "radpot"), {"", "relax", "relaxp", "froze"}, 0);
    m.lgroup = select(r.word(ctrl, "lgroup"), {"", "find", "unit"}, 0);
    r.s.tasks.forces = select(r.word(ctrl, "frcpul"), {"", "none", "fast", "full"}, 0);

    const Section exch = r.keys.section("<section=exch");
    const auto lda = r.word(exch, "lda");
    m.lda = lda ? select(lda, {"none", "barth", "gunn", "moruzzi", "vosko", "perdew", "gaspar"}, m.lda) : 3;
    const auto gga = r.word(exch, "gga");
    m.gga = gga ? select(gga, {"none", "91", "96"}, m.gga) : 0;

    const Section iter = r.keys.section("<section=iter");
    m.niter1 = r.integer(iter, "niter1");
    m.epstot = r.real(iter, "epstot");
    m.epsrho = r.real(iter, "epsrho");
    m.epsmag = r.real(iter, "epsmag");
    // One number carries both the mixing kind and its setting. Absent or unreadable means Broyden,
    // -1 means linear, and 0 or more means Broyden with that number kept. Values below -1 change
    // nothing. The dereference of parse_int holds because integer returns only text that parses.
    const std::string lbroy = r.integer(iter, "lbroy");
    if (lbroy.empty()) {
        m.linear_mixing = false;
        m.broyden_mixing = true;
    } else if (const int v = *parse_int(lbroy); v == -1) {
        m.linear_mixing = true;
        m.broyden_mixing = false;
    } else if (v >= 0) {
        m.linear_mixing = false;
        m.broyden_mixing = true;
        m.lbroy = lbroy;  // the Broyden edit keeps the number the writer took from it
    }
    m.ibroy = r.integer(iter, "ibroy");
    m.nbroy = r.integer(iter, "nbroy");
    m.admixb = r.real(iter, "admixb");
    m.admixh = r.real(iter, "admixh");
    m.admix1 = r.real(iter, "admix1");
    m.adspin = r.real(iter, "adspin");
}

// The list has one entry per atom, in atom order, giving its sort counted from 1. After read_main
// succeeds it has natom entries, all within 1 to nsort.
struct MainKeys {
    int natom = 0, nsort = 0;
    std::vector<int> is;
};

// Goes through all its keys even after an error, so the message reported is that of the last key
// that failed.
bool read_main(Reader& r, MainKeys& mk, const Section& main) {
    const auto natom = r.keys.take(main, "natom");
    // An unreadable count becomes 0 and fails like a missing one.
    const int na = natom ? parse_int(*natom).value_or(0) : 0;
    if (na < 1) {
        r.fail(natom ? "nAtom not read. (nAtom = " + *natom + ")" : "nAtom not read.");
    } else {
        mk.natom = na;
    }
    const auto nsort = r.keys.take(main, "nsort");
    const auto ns = nsort ? parse_int(*nsort) : std::nullopt;
    // There cannot be more sorts than atoms. That comparison is left out when nAtom itself was
    // bad.
    if (!ns || *ns < 1 || (na >= 1 && *ns > na)) {
        r.fail(nsort ? "nSort not read. (nSort = " + *nsort + ")" : "nSort not read.");
    } else {
        mk.nsort = *ns;
    }
    // After a bad nAtom the count is still 0, so at least one value is asked for.
    const auto is = r.keys.take_list(main, "is(:)", std::max(mk.natom, 1));
    if (!is) {
        r.fail("Sort pointer not read.");
    } else if (r.ok) {
        const auto words = split_words(*is);
        // One slot more than nSort, as sorts count from 1 and slot 0 is unused. This branch runs
        // only with both counts accepted.
        std::vector<bool> used(static_cast<std::size_t>(mk.nsort) + 1, false);
        // With nAtom = 3 and nSort = 2, "1 2 2" passes, "1 2" has too few entries, "1 2 3" names
        // an unknown sort, and "1 1 1" fails in the last loop because sort 2 has no atom. Once
        // good is false nothing more is marked or stored.
        bool good = static_cast<int>(words.size()) == mk.natom;
        for (const auto& w : words) {
            const auto v = parse_int(w);
            good = good && v && *v >= 1 && *v <= mk.nsort;
            if (good) used[static_cast<std::size_t>(*v)] = true;
            if (good) mk.is.push_back(*v);
        }
        // Sort numbers must cover 1..nSort: a sort without atoms has no settings.
        for (int k = 1; good && k <= mk.nsort; ++k) good = used[static_cast<std::size_t>(k)];
        if (!good) r.fail("Sort pointer not read. (iS(:) = " + trim(*is) + ", nAtom = " + int_text(mk.natom) +
                          ", nSort = " + int_text(mk.nsort) + ")");
    }
    const auto par0 = r.keys.take(main, "par0");
    const auto p = par0 ? parse_real(*par0) : std::nullopt;
    if (!p) {
        r.s.atoms_bar.lattice_a.clear();
        r.fail("Lattice Parameter not read.");
    } else {
        // Keeps the text of the file, not the parsed number.
        r.s.atoms_bar.lattice_a = trim(*par0);
    }
    return r.ok;
}

bool read_main_options(Reader& r, const Section& main) {
    MethodPages& m = r.s.methods;
    // An absent key counts as 1 and switches the option off, 2 switches it on, and another integer
    // leaves the bar as it was. The orbitals below work in the same way.
    const int nspin = parse_int(r.integer(main, "nspin")).value_or(1);
    r.s.atoms_bar.spin_unrestricted = nspin == 2 ? true : nspin == 1 ? false : r.s.atoms_bar.spin_unrestricted;
    const int norbs = parse_int(r.integer(main, "norbs")).value_or(1);
    r.s.atoms_bar.ls_coupled = norbs == 2 ? true : norbs == 1 ? false : r.s.atoms_bar.ls_coupled;

    // Separates absent from unreadable: an absent key just empties the field, while a value that
    // does not parse also records an error that quotes it.
    const auto numeric = [&](const char* key, const char* msg, bool integer_value, std::string& dest) {
        const auto v = r.keys.take(main, key);
        dest.clear();
        if (!v) return;
        dest = integer_value ? integer_as_read(*v) : real_as_read(*v);
        if (dest.empty()) r.fail(std::string(msg) + " (" + key + " = " + trim(*v) + ")");
    };
    numeric("rcls", "Rcls not read.", false, m.rcls);
    numeric("vv0", "VV0 not read.", false, r.s.tasks.vv0);
    // Depends on vv0 having been read just above; no value means the default compression.
    r.s.tasks.default_compression = r.s.tasks.vv0.empty();
    numeric("nkap", "Nkap not read.", true, m.nkap);

    m.ekap = {};
    // Needs nkap from the lines above, because the number of kappas found is compared with it.
    if (const auto ek = r.keys.take(main, "ek(:)")) {
        const std::string text = blank_free(*ek);
        const int nkap = parse_int(m.nkap).value_or(0);
        std::vector<std::string> pieces(500);
        const int last = lorvex::ReadStringInfo(text, ')');
        // last is the index of the last piece, so two kappas need last = 1. The second test keeps
        // the split within the 500 pieces provided.
        if (last + 1 != nkap || last >= 500) {
            r.fail("Kappas not read. They should be set as complex numbers, e.g, (-0.1,0.0),(-1.0,0.0)");
        } else {
            lorvex::ReadStringData(text, last, pieces, ')');
            // The page has room for three kappas; further ones are counted in the check above but
            // not kept.
            for (int k = 0; k < std::min(nkap, 3); ++k) {
                // The split at ")" takes the bracket away and leaves the separating comma at the
                // front of later pieces. So ",(-1.0,0.0" gets its ")" back, the comma becomes a
                // blank, and blank_free gives "(-1.0,0.0)".
                std::string piece = pieces[static_cast<std::size_t>(k)] + ")";
                if (k > 0 && !piece.empty() && piece[0] == ',') piece[0] = ' ';
                m.ekap[static_cast<std::size_t>(k)] = blank_free(piece);
            }
        }
    }
    m.default_kappas = m.ekap[0].empty();
    return r.ok;
}

// The LMTO lists: four values per list, the file giving the first L+1.
void read_lmto_lists(Reader& r, const Section& lmto, const std::vector<int>& atoms, int lmaxb_default) {
    // All atoms of a sort get the same lists, so the first one supplies the starting values. The
    // atoms vector must not be empty, which read_main ensures by refusing a sort without atoms.
    ItemEditor& first = r.s.atoms.editor(atoms.front());
    // read_sort has by now put the file's lmaxb into the field, or emptied it when the key is
    // absent. In that case the default saved earlier steps in. The clamp keeps L within the four
    // values of a list.
    int L = parse_int(first.fields[af::lmaxb]).value_or(lmaxb_default);
    L = std::clamp(L, 0, 3);
    struct ListKey {
        const char* key;
        int field;
        bool integers;
    };
    for (const ListKey& k : {ListKey{"mqn(:)", af::mqn, true}, ListKey{"bas(:)", af::bas, true},
                             ListKey{"mnu(:)", af::mnu, true}, ListKey{"enu(:)", af::enu, false},
                             ListKey{"dnu(:)", af::dnu, false}}) {
        const auto value = r.keys.take(lmto, k.key);
        std::string joined;
        if (value) {
            auto start = split_words(first.fields[static_cast<std::size_t>(k.field)]);
            // Starting values are used only when there are exactly four; otherwise all four are
            // replaced by zeros.
            if (start.size() != 4) start.assign(4, k.integers ? "0" : "0.0");
            const auto words = split_words(*value);
            std::vector<std::string> out;
            for (int l = 0; l < 4; ++l) {
                // With L = 1, a file list "4 4" and starting values "4 4 3 4", positions 0 and 1
                // come from the file and 2 and 3 from the start. Words beyond L are ignored, and a
                // list shorter than L + 1 is filled up the same way.
                const bool from_file = l <= L && l < static_cast<int>(words.size());
                const std::string& w = from_file ? words[static_cast<std::size_t>(l)] : start[static_cast<std::size_t>(l)];
                if (k.integers) {
                    // A starting value such as "3.0" may be rounded to an integer, but a word from
                    // the file must be one already, or the section is refused.
                    std::optional<int> i = parse_int(w);
                    if (!from_file && !i)
                        if (const auto d = parse_real(w)) i = static_cast<int>(std::lround(*d));
                    if (!i) return r.fail(std::string("Error in input data detected! (") + k.key + " = " + trim(*value) + ")");
                    out.push_back(parse_int(w) ? w : int_text(*i));
                } else {
                    if (!parse_real(w)) return r.fail(std::string("Error in input data detected! (") + k.key + " = " + trim(*value) + ")");
                    out.push_back(w);
                }
            }
            joined = join(out, k.integers ? " " : ",");
        }
        // An absent key empties the field of every atom and leaves the default flag alone; a list
        // that was read switches the flag off.
        for (int a : atoms) {
            ItemEditor& e = r.s.atoms.editor(a);
            e.fields[static_cast<std::size_t>(k.field)] = joined;
            if (!joined.empty()) e.fields[af::val_default] = "0";
        }
    }
}

// Applies one SORT section to all atoms of the sort. The order matters: the charge selects the
// element data, those data give the starting values, and the keys of the section then overwrite
// them.
bool read_sort(Reader& r, int k, const Section& sort, const std::vector<int>& atoms, const path& atomic_dir) {
    const auto set_all = [&](int f, const std::string& v) {
        for (int a : atoms) r.s.atoms.editor(a).fields[static_cast<std::size_t>(f)] = v;
    };
    set_all(af::sort, int_text(k));
    const auto znuc = r.keys.take(sort, "znuc");
    const auto z = znuc ? parse_real(*znuc) : std::nullopt;
    if (!z) {
        r.fail(znuc ? "Nuclear charge not read. (Znuc = " + *znuc + ")" : "Nuclear charge not read.");
        return false;
    }
    // The field keeps the charge as written, while the lookups by element use the nearest integer:
    // 28.4 takes the data of 28.
    set_all(af::charge, trim(*znuc));
    // The lmaxb that ReadSortDataFile leaves is saved here because the section's own key, even
    // when absent, overwrites the field before read_lmto_lists needs it.
    int lmaxb_default = 3;
    for (int a : atoms) {
        const FileResult d = ReadSortDataFile(static_cast<int>(std::lround(*z)), r.s.atoms.editor(a), atomic_dir);
        if (!d.ok) r.fail(d.messages.empty() ? "Error in input data detected!" : d.messages.front());
        lmaxb_default = parse_int(r.s.atoms.editor(a).fields[af::lmaxb]).value_or(3);
    }
    // The loop above goes through all atoms despite an error, so the result is tested once after
    // it.
    if (!r.ok) return false;

    auto name = r.text(sort, "name");
    // A sort without a name takes its element's symbol: an empty label would
    // end the atoms list at this atom.
    if (!name || name->empty()) {
        std::string symbol = trim(lorvex::GetElementTitle(static_cast<int>(std::lround(*z))));
        if (!symbol.empty()) symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
        name = symbol.empty() ? std::string("El") : symbol;
    }
    for (int a : atoms) {
        r.s.atoms.editor(a).label = *name;
        r.s.atoms.editor(a).fields[af::label_copy] = *name;
    }
    set_all(af::sphere, r.real(sort, "smts"));
    set_all(af::lmaxv, r.integer(sort, "lmaxv"));
    // Stores one of the listed words, or "auto" when the key is absent or holds something else.
    const auto choice = [&](const char* key, int f, std::initializer_list<const char*> words) {
        const auto w = r.word(sort, key);
        std::string v = "auto";
        for (const char* x : words)
            if (w && *w == x) v = x;
        set_all(f, v);
    };
    choice("lrtv", af::scalar_rel, {"none", "semi"});
    choice("lsco", af::lsco, {"none", "lsco"});
    const auto icor = r.word(sort, "icor");
    set_all(af::dirac, !icor ? "auto" : *icor == "frozen" || *icor == "froz" ? "froz" : *icor == "soft" ? "soft" : "auto");

    // Every group starts as default. This must come before the grouped calls and read_lmto_lists,
    // which turn a flag to "0" when they find a value.
    for (int f : {af::mag_default, af::ext_default, af::val_default, af::sem_default, af::core_default}) set_all(f, "1");
    // One value is enough to end the default state of its group: with split given and axmag
    // absent, the axis field is empty but mag_default is "0".
    const auto grouped = [&](int f, int flag, const std::string& v) {
        set_all(f, v);
        if (!v.empty()) set_all(flag, "0");
    };
    grouped(af::split, af::mag_default, r.real(sort, "split"));
    grouped(af::axmag, af::mag_default, r.text(sort, "axmag(:)").value_or(""));
    {
        const auto w = r.word(sort, "ispl");
        std::string v;
        if (w && (*w == "none" || *w == "always" || *w == "kickup")) v = *w;
        grouped(af::ispl, af::mag_default, v);
    }
    grouped(af::bext, af::ext_default, r.real(sort, "bext"));
    grouped(af::axext, af::ext_default, r.text(sort, "axext(:)").value_or(""));
    grouped(af::lmaxb, af::val_default, r.integer(sort, "lmaxb"));
    grouped(af::zval, af::val_default, r.real(sort, "zval"));
    grouped(af::zsem, af::sem_default, r.real(sort, "zsem"));
    grouped(af::zcor, af::core_default, r.real(sort, "zcor"));

    // Must follow the lmaxb line above, since the length of the lists depends on that field.
    const Section lmto = r.keys.subsection("<subsection=lmto", sort);
    read_lmto_lists(r, lmto, atoms, lmaxb_default);
    if (!r.ok) return false;

    const Section semi = r.keys.subsection("<subsection=semi", sort);
    std::string semi_list;
    const std::string nsem_text = r.integer(semi, "nsem");
    // The same two keys are asked for nSem times, one pair each time. The result is the count
    // followed by the pairs, so nSem = 2 gives the form "2 l e l e ". A count that is absent, zero
    // or negative leaves the list empty and the default flag on.
    if (const int nsem = parse_int(nsem_text).value_or(0); nsem > 0) {
        semi_list = nsem_text + " ";
        for (int j = 0; j < nsem; ++j) {
            const auto l = r.text(semi, "lsem");
            const auto e = r.text(semi, "esem");
            if (!l || !e) {
                r.fail("Semicore states not read. (nSem = " + nsem_text + ", pairs found: " + int_text(j) + ")");
                return false;
            }
            semi_list += *l + " " + *e + " ";
        }
    }
    grouped(af::semi_list, af::sem_default, semi_list);

    const Section conf = r.keys.subsection("<subsection=conf", sort);
    std::string core_list;
    // The lines between the header and the end are the entries, so a header at 40 and an end at 44
    // give the count 3. A subsection with only a header gives an empty list.
    if (conf.found() && conf.end - conf.header > 1) {
        core_list = int_text(conf.end - conf.header - 1) + " ";
        // Each line is copied whole, without being parsed.
        for (int i = conf.header + 1; i < conf.end; ++i) core_list += trim(r.keys.lines()[static_cast<std::size_t>(i)]) + " ";
    }
    grouped(af::core_list, af::core_default, core_list);

    // Items of the section that no key above took are the sort's further
    // options, which the writer puts back as a line of their own.
    std::vector<std::string> options;
    // Has to come after the last key taken from the sort, or known keys would be counted among the
    // options. It stops at the first subsection, whose lines are handled above.
    for (int i = sort.header + 1; i < sort.end; ++i) {
        const std::string& line = r.keys.lines()[static_cast<std::size_t>(i)];
        if (lower(line).find("<subsection=") != std::string::npos) break;
        for (const std::string& item : split_at(line, ';'))
            if (!blank_free(item).empty()) options.push_back(blank_free(item));
    }
    set_all(af::options, join(options, ";"));

    // The rows are refreshed only once all fields of the sort are final.
    for (int a : atoms) r.s.atoms.update_row(a);
    return true;
}

// Runs last and records no error; values that do not read become empty or fall back to the
// automatic setting.
void read_ffts(Reader& r) {
    MethodPages& m = r.s.methods;
    const Section ffts = r.keys.section("<section=ffts");
    r.s.atoms_bar.temperature.clear();
    if (const auto t = r.keys.take(ffts, "temp")) {
        if (auto v = parse_real(*t)) {
            // Snap near-integer temperatures, but never a small one to zero.
            const double n = std::round(*v);
            // 300.05 becomes 300 and 0.95 becomes 1, while 0.04 would round to zero and so stays
            // as it is. Values more than 0.1 from an integer are not changed.
            if (n != 0.0 && std::fabs(*v - n) <= 0.1) v = n;
            r.s.atoms_bar.temperature = real_text(*v);
        }
    }
    const auto bzint = r.word(ffts, "bzint");
    // Only "gaus" selects the Gaussian method. An absent or unknown word means tetrahedra, so
    // exactly one of the two flags is on.
    m.tetrahedra = !(bzint && *bzint == "gaus");
    m.gaussian = !m.tetrahedra;
    m.gausbr = r.real(ffts, "gausbr");
    m.ndiv = r.three_ints(ffts, "ndiv(:)");
    // The automatic flag follows from the empty text, so a malformed list also switches to
    // automatic.
    m.auto_ndiv = m.ndiv.empty();
    m.ndic = r.three_ints(ffts, "ndic(:)");
    m.auto_ndic = m.ndic.empty();
    m.nfft = r.three_ints(ffts, "nfft(:)");
    m.auto_fft = m.nfft.empty();
    const auto keyt = r.word(ffts, "keyt");
    // Acceleration stays on unless the word is exactly "off".
    m.accelerate_fft = !(keyt && *keyt == "off");
    // BZM is written only for the full potential with the acceleration on:
    // without it the control keeps its own "5", not an empty field.
    m.bzm = r.real(ffts, "bzm");
    if (m.bzm.empty()) m.bzm = "5";
    m.epsr = r.real(ffts, "epsr");
    m.epsg = r.real(ffts, "epsg");
}

}  // namespace

// Reads the global keys, then MAIN, which gives the atoms table its size, then the SORT sections
// in order, and the FFTS section at the end. A failure stops the sequence but does not undo what
// was already stored in the set-up.
FileResult ReadIniFile(SetupModel& setup, const path& file, const path& atomic_dir) {
    Reader r{setup, {}, {}, true};
    if (auto failed = read_kind_file(file, "inifile",
                                     {"IniFile is not recognized by the framework.", "Error in input data detected!"},
                                     r.keys))
        return *failed;

    read_globals(r);
    const Section main = r.keys.section("<section=main");
    MainKeys mk;
    // Captures by reference, so it reports the state at the moment it is called and serves every
    // exit after the file has been opened.
    const auto finish = [&]() {
        if (r.ok) return FileResult::success();
        return FileResult::failure({r.error.empty() ? std::string("Error in input data detected!") : r.error});
    };
    // The options of MAIN are read only when its required keys were accepted.
    if (!read_main(r, mk, main) || !read_main_options(r, main)) return finish();

    // The bounds are inclusive, and read_main has made sure of at least one atom. The table must
    // exist before read_sort asks for the editors.
    CCharArr rows(0, 12, 0, mk.natom - 1);
    for (int i = 0; i < mk.natom; ++i) rows.SetVal(1, i, "Loading...");
    setup.atoms.set_table(&rows, mk.natom);

    int from = 0;
    // Sorts are matched by position: the k-th SORT section in the file describes sort k of the iS
    // list.
    for (int k = 1; k <= mk.nsort; ++k) {
        const Section sort = r.keys.section("<section=sort", from);
        if (!sort.found()) {
            r.fail("Nuclear charge not read. (SORT section " + int_text(k) + " of " + int_text(mk.nsort) + " missing)");
            return finish();
        }
        // The next search starts just behind this header, so it cannot find the same section
        // again.
        from = sort.header + 1;
        std::vector<int> atoms;
        for (int i = 0; i < mk.natom; ++i)
            if (mk.is[static_cast<std::size_t>(i)] == k) atoms.push_back(i);
        // The atoms of a sort need not be neighbours: iS(:) = "1 2 1" gives atoms 0 and 2 to sort
        // 1.
        if (!read_sort(r, k, sort, atoms, atomic_dir)) return finish();
    }
    read_ffts(r);
    return finish();
}

}  // namespace nalbora::setup
