/*
 * Normalises the kappa settings, turns the method settings into keyword lines, and copies them to
 * and from the setup pages. One list of member pairs drives the copying in both directions. The
 * pages hold two flags for the mixing scheme and two for the integration where the settings hold
 * one, so the copying functions handle those after the shared list. Text fields that are empty
 * give no keyword line.
 */
#include "nalbora/method_settings.h"

#include "lorvex/conversions.h"

namespace nalbora {

namespace {

std::string squeezed(std::string text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

}  // namespace

// Brings the count to a digit from 1 to 3: " 5 " becomes "3", while "0" and "abc" become "1". A
// blank count switches to the default kappas and stays empty.
void MethodSettings::NormaliseKappaCount() {
    kappa_count = squeezed(kappa_count);
    if (kappa_count.empty()) {
        default_kappas = true;
        return;
    }
    int n = 0;
    if (lorvex::CString_to_IntVal(kappa_count, n) != 1 || n < 1) n = 1;
    if (n > 3) n = 3;
    kappa_count = std::to_string(n);
}

// Number of kappa entries in use, from 0 to 3. IniKeys uses it as the bound of its loop over
// kappas, so the upper limit of 3 also limits the index there. Default kappas or an unreadable
// count give 0.
int MethodSettings::EditableKappas() const {
    int n = 0;
    if (default_kappas || lorvex::CString_to_IntVal(squeezed(kappa_count), n) != 1) return 0;
    return std::max(0, std::min(n, 3));
}

std::vector<std::string> MethodSettings::IniKeys() const {
    std::vector<std::string> keys;
    const auto add = [&](const std::string& key, const std::string& value) {
        if (!value.empty()) keys.push_back(key + value);
    };
    // The stored number is the position in the word list, so the order of the words is fixed by
    // the saved settings.
    static const char* const methods[] = {"FTB", "ASA", "PLW"};
    if (method >= 0 && method <= 2) keys.push_back(std::string(" Method = ") + methods[method]);
    // Position 0 is a placeholder: the range test starts at 1, so a value of 0 writes no RadPot
    // line. LGroup works the same way, whereas 0 is a real choice for LDA and GGA and writes
    // "none".
    static const char* const radpot[] = {"", "Relax", "RelaxP", "Froze"};
    if (basis_generator >= 1 && basis_generator <= 3) keys.push_back(std::string(" RadPot = ") + radpot[basis_generator]);
    static const char* const lgroup[] = {"", "Find", "Unit"};
    if (group_generator >= 1 && group_generator <= 2) keys.push_back(std::string(" LGroup = ") + lgroup[group_generator]);
    static const char* const ldas[] = {"none", "Barth", "Gunn", "Moruzzi", "Vosko", "Perdew", "Gaspar"};
    if (lda >= 0 && lda <= 6) keys.push_back(std::string(" LDA = ") + ldas[lda]);
    static const char* const ggas[] = {"none", "91", "96"};
    if (gga >= 0 && gga <= 2) keys.push_back(std::string(" GGA = ") + ggas[gga]);
    add(" Niter1 = ", iterations);
    add(" EpsTot = ", eps_total);
    add(" EpsRho = ", eps_density);
    add(" EpsMag = ", eps_magnetisation);
    if (broyden) {
        add(" LBroy = ", broyden_l);
    } else {
        keys.push_back("LBroy = -1");
    }
    add(" AdmixB = ", mixing_low_l);
    add(" AdmixH = ", mixing_high_l);
    add(" IBroy = ", broyden_start);
    add(" NBroy = ", broyden_update);
    add(" Admix1 = ", linear_mixing);
    add(" Adspin = ", spin_mixing);
    keys.push_back(tight_binding_lmto ? " LMTO = Screened" : " LMTO = Bare");
    add(" Rcls = ", cluster_size);
    add(" nKap = ", kappa_count);
    if (!default_kappas) {
        // Joins the entries with commas: a count of 2 with the entries 0.1 and -0.5 gives " Ek(:)
        // = 0.1,-0.5".
        std::string list;
        for (int k = 0; k < EditableKappas(); ++k) list += (k ? "," : "") + kappas[static_cast<std::size_t>(k)];
        add(" Ek(:) = ", list);
    }
    // Method 2 is PLW, the one method that gets the FFT and plane-wave keywords. The grid is
    // written when it is not automatic, and BZM when acceleration is on.
    if (method == 2) {
        if (!automatic_fft) add(" nFFT(:) = ", fft_grid);
        keys.push_back(accelerate_fft ? " KeyT = on" : " KeyT = off");
        if (accelerate_fft) add(" BZM = ", bz_factor);
        add(" EpsR = ", eps_direct);
        add(" EpsG = ", eps_reciprocal);
    }
    // An automatic mesh writes no line, even if its text field still holds an earlier value.
    if (!automatic_valence_mesh) add(" nDiv(:) = ", valence_mesh);
    if (!automatic_semicore_mesh) add(" nDic(:) = ", semicore_mesh);
    keys.push_back(tetrahedron ? " BZint = ttrs" : " BZint = gaus");
    if (!tetrahedron) add(" GausBr = ", broadening);
    return keys;
}

namespace {

// The fields both records keep as they are, pair by pair.
template <typename Visit>
void same_fields(Visit visit) {
    using P = setup::MethodPages;
    using S = MethodSettings;
    // The same pair is assigned in either direction, so the two member types must convert both
    // ways.
    visit(&P::method, &S::method);
    visit(&P::radpot, &S::basis_generator);
    visit(&P::lgroup, &S::group_generator);
    visit(&P::lda, &S::lda);
    visit(&P::gga, &S::gga);
    visit(&P::niter1, &S::iterations);
    visit(&P::epstot, &S::eps_total);
    visit(&P::epsrho, &S::eps_density);
    visit(&P::epsmag, &S::eps_magnetisation);
    visit(&P::broyden_mixing, &S::broyden);
    visit(&P::lbroy, &S::broyden_l);
    visit(&P::ibroy, &S::broyden_start);
    visit(&P::nbroy, &S::broyden_update);
    visit(&P::admixb, &S::mixing_low_l);
    visit(&P::admixh, &S::mixing_high_l);
    visit(&P::admix1, &S::linear_mixing);
    visit(&P::adspin, &S::spin_mixing);
    visit(&P::screened, &S::tight_binding_lmto);
    visit(&P::rcls, &S::cluster_size);
    visit(&P::nkap, &S::kappa_count);
    visit(&P::default_kappas, &S::default_kappas);
    visit(&P::ekap, &S::kappas);
    visit(&P::auto_fft, &S::automatic_fft);
    visit(&P::nfft, &S::fft_grid);
    visit(&P::accelerate_fft, &S::accelerate_fft);
    visit(&P::bzm, &S::bz_factor);
    visit(&P::epsr, &S::eps_direct);
    visit(&P::epsg, &S::eps_reciprocal);
    visit(&P::auto_ndiv, &S::automatic_valence_mesh);
    visit(&P::ndiv, &S::valence_mesh);
    visit(&P::auto_ndic, &S::automatic_semicore_mesh);
    visit(&P::ndic, &S::semicore_mesh);
    visit(&P::tetrahedra, &S::tetrahedron);
    visit(&P::gausbr, &S::broadening);
}

}  // namespace

void store_method_settings(const MethodSettings& settings, setup::MethodPages& pages) {
    same_fields([&](auto page_field, auto settings_field) { pages.*page_field = settings.*settings_field; });
    // Exactly one mixing scheme and one integration are chosen.
    pages.linear_mixing = !settings.broyden;
    pages.gaussian = !settings.tetrahedron;
}

// The reverse of store_method_settings, with the paired flags read from their second member.
MethodSettings method_settings_of(const setup::MethodPages& pages) {
    MethodSettings settings;
    same_fields([&](auto page_field, auto settings_field) { settings.*settings_field = pages.*page_field; });
    // This replaces the value just copied from broyden_mixing, so it has to come after
    // same_fields. The linear flag decides: with both flags set, or with linear alone, broyden is
    // false; with neither set it is true. The integration flags below follow the same rule with
    // gaussian.
    settings.broyden = !pages.linear_mixing;
    settings.tetrahedron = !pages.gaussian;
    return settings;
}

}  // namespace nalbora
