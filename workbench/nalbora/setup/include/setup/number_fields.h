#pragma once
// What each number field of the band windows takes: whole numbers, reals,
// three whole numbers (a mesh) or an expression of the calculator, with the
// limits the controls give (their spin ranges) or the engine needs.  The
// writers of the engine files refuse a text that does not fit, and the
// windows mark it as it is typed; both say which field it is.

#include <string>
#include <string_view>

namespace nalbora::setup {

enum class NumberKind { integer, real, integers3, expression };

struct NumberRule {
    std::string field;  // the field's name as its window shows it
    NumberKind kind = NumberKind::real;
    double low = -1e300;  // inclusive limits of each number
    double high = 1e300;
    bool blank_ok = true;  // a blank field means the engine's default
};

// Empty when the text fits; otherwise a message that names the field and
// says what it takes, for example
//   Iterations: "abc" is not a whole number from 1 to 1000.
std::string NumberProblem(const NumberRule& rule, std::string_view text);
// The rules of the fields, by what they set.
namespace number_rules {
NumberRule iterations();
NumberRule eps_total();
NumberRule eps_density();
NumberRule eps_magnetisation();
NumberRule broyden_l();
NumberRule broyden_start();
NumberRule broyden_update();
NumberRule mixing_low_l();
NumberRule mixing_high_l();
NumberRule density_mixing();
NumberRule magnetisation_mixing();
NumberRule cluster_size();
NumberRule kappa_count();
NumberRule bz_factor();
NumberRule eps_direct();
NumberRule eps_reciprocal();
NumberRule valence_mesh();
NumberRule semicore_mesh();
NumberRule fft_grid();
NumberRule broadening();
NumberRule lattice_parameter();
NumberRule b_over_a();
NumberRule c_over_a();
// vector and component from 0.
NumberRule translation(int vector, int component);
// An energy or frequency window's limit ("Emin", "OmgMax"), its number
// of points and its k-mesh.
NumberRule window_limit(std::string field);
NumberRule window_points();
NumberRule window_mesh(std::string field);
// The fat bands' divisions of each direction, the Fermi surface's cube.
NumberRule direction_divisions();
NumberRule cube_divisions();
// A component of the Fermi surface's cube ("Ax" ... "Oz").
NumberRule cube_field(std::string field);
}  // namespace number_rules

}  // namespace nalbora::setup
