/* Checks that the von Barth-Hedin correlation the Fe reference run uses
 * (Libxc's LDA_C_VBH) is the engine's "Barth" set: rP = 30, rF = 75,
 * cP = 0.0504 Ry, cF = 0.0254 Ry, f(zeta) spin interpolation.
 * Not part of the build; run by hand where libxc-dev is installed:
 *     gcc xc_parametrisation_check.c -o /tmp/xc_check -lxc -lm && /tmp/xc_check
 * Exits 1 if any energy density differs by more than 1e-12 Ha. */
#include <math.h>
#include <stdio.h>
#include <xc.h>

static double bh_F(double x) {
    return (1.0 + x * x * x) * log(1.0 + 1.0 / x) + x / 2.0 - x * x - 1.0 / 3.0;
}

int main(void) {
    xc_func_type func;
    if (xc_func_init(&func, XC_LDA_C_VBH, XC_POLARIZED) != 0) {
        fprintf(stderr, "LDA_C_VBH is not available in this Libxc\n");
        return 1;
    }
    const double rs_values[] = {0.5, 1.0, 2.0, 3.0, 6.0};
    const double zeta_values[] = {0.0, 0.3, 0.7, 1.0};
    double worst = 0.0;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) {
            const double rs = rs_values[i], zeta = zeta_values[j];
            const double n = 3.0 / (4.0 * M_PI * rs * rs * rs);
            double rho[2] = {n * (1.0 + zeta) / 2.0, n * (1.0 - zeta) / 2.0}, exc = 0.0;
            xc_lda_exc(&func, 1, rho, &exc);
            const double fz = (pow(1.0 + zeta, 4.0 / 3.0) + pow(1.0 - zeta, 4.0 / 3.0) - 2.0) /
                              (pow(2.0, 4.0 / 3.0) - 2.0);
            const double ep = -0.0504 * bh_F(rs / 30.0), ef = -0.0254 * bh_F(rs / 75.0);
            const double expected_ha = (ep + fz * (ef - ep)) / 2.0;
            const double diff = fabs(exc - expected_ha);
            if (diff > worst) worst = diff;
            printf("rs=%4.1f zeta=%3.1f  libxc %.12f  Barth set %.12f Ha\n", rs, zeta, exc, expected_ha);
        }
    }
    xc_func_end(&func);
    printf("largest difference %.3e Ha\n", worst);
    return worst > 1e-12 ? 1 : 0;
}
