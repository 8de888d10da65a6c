#pragma once
// libxc as the oracle of the functional tests: energies per particle and
// potentials in Hartree, converted here to Ry.

#include <xc.h>

#include <gtest/gtest.h>

#include <vector>
#include <string>
#include <utility>

namespace xc::test {

class LibxcFunctional {
public:
    // `params`: external parameters set by name (libxc's names).
    explicit LibxcFunctional(int id, const std::vector<std::pair<const char*, double>>& params = {}) {
        if (xc_func_init(&f_, id, XC_POLARIZED) != 0) ADD_FAILURE() << "libxc lacks functional " << id;
        // Set the whole parameter vector at once: setting one parameter by
        // name does not reach the right slot in every libxc release.
        const int count = xc_func_info_get_n_ext_params(f_.info);
        std::vector<double> values(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) values[i] = xc_func_info_get_ext_params_default_value(f_.info, i);
        for (const auto& [name, value] : params) {
            int found = -1;
            for (int i = 0; i < count; ++i)
                if (std::string(xc_func_info_get_ext_params_name(f_.info, i)) == name) found = i;
            if (found < 0) ADD_FAILURE() << "libxc functional " << id << " has no parameter " << name;
            else values[found] = value;
        }
        if (count > 0) xc_func_set_ext_params(&f_, values.data());
    }
    ~LibxcFunctional() { xc_func_end(&f_); }
    LibxcFunctional(const LibxcFunctional&) = delete;
    LibxcFunctional& operator=(const LibxcFunctional&) = delete;

    struct Lda {
        double e, vup, vdn;  // Ry per particle, Ry
    };
    Lda lda(double up, double dn) const {
        const double rho[2] = {up, dn};
        double zk = 0.0, v[2] = {0.0, 0.0};
        xc_lda_exc_vxc(&f_, 1, rho, &zk, v);
        return {2.0 * zk, 2.0 * v[0], 2.0 * v[1]};
    }
    // Energy per particle (Ry) of a GGA at σ = (|∇↑|², ∇↑·∇↓, |∇↓|²).
    double gga_energy(double up, double dn, double s_uu, double s_ud, double s_dd) const {
        const double rho[2] = {up, dn}, sigma[3] = {s_uu, s_ud, s_dd};
        double zk = 0.0;
        xc_gga_exc(&f_, 1, rho, sigma, &zk);
        return 2.0 * zk;
    }

private:
    xc_func_type f_{};
};

}  // namespace xc::test
