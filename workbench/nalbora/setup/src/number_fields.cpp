/*
 * Checks the text typed into a number field and words the complaint when it does not fit.
 * NumberProblem takes a rule and the text, and returns an empty string for an acceptable entry or
 * a message that names the field. The functions of number_rules build those rules, so the range
 * that is tested and the range that the message quotes come from the same two bounds. A bound of
 * -1e300 or 1e300 means that side has no limit.
 */
#include "setup/number_fields.h"

#include "setup/text_tools.h"

#include <cstdio>

namespace nalbora::setup {

namespace {

// "%g" keeps six significant digits and drops trailing zeros: 1000 reads "1000", while 1000000
// reads "1e+06".
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Words the range for the end of a message, with its own leading blank. The tests at 1e299 lie
// just inside the open bounds of 1e300, so an open side is left out: low 1 and high 3 give " from
// 1 to 3", low 0 and high 1e300 give " of at least 0".
std::string limits(const NumberRule& rule) {
    if (rule.low > -1e299 && rule.high < 1e299) return " from " + number_text(rule.low) + " to " + number_text(rule.high);
    if (rule.low > -1e299) return " of at least " + number_text(rule.low);
    if (rule.high < 1e299) return " of at most " + number_text(rule.high);
    return "";
}

// Both ends belong to the range. A NaN fails both comparisons and is refused under any rule.
bool within(const NumberRule& rule, double value) { return value >= rule.low && value <= rule.high; }

}  // namespace

std::string NumberProblem(const NumberRule& rule, std::string_view text) {
    const std::string given(text);
    const std::string bare = blank_free(given);
    // Messages quote the typed text with only its ends trimmed, not the blank-free form that is
    // parsed, so users recognise their entry.
    const std::string quoted = "\"" + trim(given) + "\"";
    // Blank entries are settled here for every kind, so the cases below only see text with
    // something in it.
    if (bare.empty()) return rule.blank_ok ? std::string() : rule.field + " is not set.";
    switch (rule.kind) {
    case NumberKind::integer: {
        const auto value = parse_int(bare);
        // Text that does not parse and a value out of range share one message: "4" for nKap gives
        // nKap: "4" is not a whole number from 1 to 3.
        if (value && within(rule, *value)) return {};
        return rule.field + ": " + quoted + " is not a whole number" + limits(rule) + ".";
    }
    case NumberKind::real: {
        const auto value = parse_real(bare);
        if (value && within(rule, *value)) return {};
        return rule.field + ": " + quoted + " is not a number" + limits(rule) + ".";
    }
    case NumberKind::integers3: {
        const auto words = split_words(given);
        // Starts from the word count and can only turn false, so one bad word refuses the entry:
        // "4, 0, 4" fails a mesh rule because 0 is below 1.
        bool fits = words.size() == 3;
        for (const std::string& word : words) {
            const auto value = parse_int(word);
            fits = fits && value && within(rule, *value);
        }
        if (fits) return {};
        return rule.field + ": " + quoted + " is not three whole numbers" + limits(rule) + ", separated by commas.";
    }
    case NumberKind::expression: {
        std::string message;
        // An expression must evaluate to one value; the bounds of the rule are not applied to it.
        // The evaluator's own message, if there is one, goes in brackets after the complaint.
        if (evaluates(bare, 1, &message)) return {};
        return rule.field + ": " + quoted + " does not give a number" + (message.empty() ? "." : " (" + message + ")");
    }
    }
    // A kind without a case above counts as acceptable.
    return {};
}

namespace number_rules {

namespace {

// The closing true, here and in the two helpers below, lets the field stay blank.
NumberRule integer(std::string field, double low, double high) {
    return {std::move(field), NumberKind::integer, low, high, true};
}
NumberRule real(std::string field, double low = -1e300, double high = 1e300) {
    return {std::move(field), NumberKind::real, low, high, true};
}
// The bounds hold for each of the three divisions, not for their product.
NumberRule mesh(std::string field) { return {std::move(field), NumberKind::integers3, 1, 1000, true}; }

}  // namespace

// The ranges of the spin buttons of the method settings.
NumberRule iterations() { return integer("Iterations", 1, 1000); }
NumberRule broyden_l() { return integer("Broyden mixing for l components", -1, 1000); }
NumberRule broyden_start() { return integer("Start Broyden after skipping first N iterations", 0, 1000); }
NumberRule broyden_update() { return integer("Update Broyden mixing each N iterations", 1, 1000); }
NumberRule kappa_count() { return integer("nKap", 1, 3); }
// The engine reads and writes BZM as a real.
NumberRule bz_factor() { return real("Use BZ factor", 1, 1000); }
// Fields without a spin take any number.
// A convergence criterion bounds the modulus of a change: below zero no
// change meets it, and the engine refuses it.
NumberRule eps_total() { return real("Total energy convergency", 0); }
NumberRule eps_density() { return real("Charge density convergency", 0); }
NumberRule eps_magnetisation() { return real("Magnetization convergency", 0); }
NumberRule mixing_low_l() { return real("Mixing for low l components"); }
NumberRule mixing_high_l() { return real("Mixing for high l components"); }
NumberRule density_mixing() { return real("Density Mixing"); }
NumberRule magnetisation_mixing() { return real("Magnetization Mixing"); }
NumberRule cluster_size() { return real("Cluster size for calculating hopping integrals"); }
NumberRule eps_direct() { return real("Direct space accuracy"); }
NumberRule eps_reciprocal() { return real("Reciprocal space accuracy"); }
NumberRule broadening() { return real("Gaussian broadening"); }
// Meshes count divisions: at least one each.
NumberRule valence_mesh() { return mesh("BZ divisions for valence k-mesh"); }
NumberRule semicore_mesh() { return mesh("BZ divisions for semicore k-mesh"); }
NumberRule fft_grid() { return mesh("FFT grid"); }
// A crystal has lengths above zero.
NumberRule lattice_parameter() { return {"Lattice Parameter", NumberKind::real, 1e-6, 1e6, false}; }
// Spelled out instead of built with real(), because a blank entry is refused here: the last member
// is false.
NumberRule b_over_a() { return {"b/a", NumberKind::real, 1e-6, 1e6, false}; }
NumberRule c_over_a() { return {"c/a", NumberKind::real, 1e-6, 1e6, false}; }
// Both arguments count from 0, and component must be 0 to 2 to name x, y or z: translation(0, 2)
// is labelled "Primitive Translations, vector 1 z".
NumberRule translation(int vector, int component) {
    return {"Primitive Translations, vector " + std::to_string(vector + 1) + " " +
                std::string(1, static_cast<char>('x' + component)),
            NumberKind::expression, -1e300, 1e300, false};
}
NumberRule window_limit(std::string field) { return real(std::move(field), -1e6, 1e6); }
NumberRule window_points() { return integer("# of Points", 1, 1'000'000); }
NumberRule window_mesh(std::string field) { return mesh(std::move(field)); }

// Its spin goes down to 0.
NumberRule direction_divisions() { return integer("Divide every high-symmetry direction by", 0, 1'000'000); }
NumberRule cube_divisions() { return mesh("Cube divisions to compute Fermi Surface"); }
NumberRule cube_field(std::string field) { return real(std::move(field), -1e6, 1e6); }

}  // namespace number_rules

}  // namespace nalbora::setup
