/* Reference kernels for xc_response_test.cpp, from libxc (Debian libxc-dev):
 *   cc xc_kernel_reference.c -lxc -lm && ./a.out
 * The local functional is Slater exchange plus the Perdew-Wang 1992
 * correlation with the parameters the engine writes (its 2A and f''(0)).
 * Printed in Ry / bohr^3: d v_s / d rho_s' of the polarised form (uu, ud, dd)
 * and d v / d n of the unpolarised form. */
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <xc.h>

static void init(xc_func_type* f, int id, int pol) {
    xc_func_init(f, id, pol);
    if (id == XC_LDA_C_PW) {
        int n = xc_func_info_get_n_ext_params(f->info);
        double v[32];
        for (int i = 0; i < n; ++i) {
            const char* name = xc_func_info_get_ext_params_name(f->info, i);
            v[i] = xc_func_info_get_ext_params_default_value(f->info, i);
            if (!strcmp(name, "_a[0]")) v[i] = 0.0621814 / 2.0;
            if (!strcmp(name, "_a[1]")) v[i] = 0.0310907 / 2.0;
            if (!strcmp(name, "_a[2]")) v[i] = 0.0337738 / 2.0;
            if (!strcmp(name, "_fz20")) v[i] = 1.709921;
        }
        xc_func_set_ext_params(f, v);
    }
}

int main(void) {
    const double rss[] = {0.5, 1.0, 2.0, 5.0, 10.0}, zetas[] = {0.0, 0.5, -0.5};
    xc_func_type xp, cp, xu, cu;
    init(&xp, XC_LDA_X, XC_POLARIZED);
    init(&cp, XC_LDA_C_PW, XC_POLARIZED);
    init(&xu, XC_LDA_X, XC_UNPOLARIZED);
    init(&cu, XC_LDA_C_PW, XC_UNPOLARIZED);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j) {
            const double n = 3.0 / (4.0 * M_PI * pow(rss[i], 3)), z = zetas[j];
            const double rho[2] = {n * (1 + z) / 2, n * (1 - z) / 2};
            double a[3], b[3], ua, ub;
            xc_lda_fxc(&xp, 1, rho, a);
            xc_lda_fxc(&cp, 1, rho, b);
            xc_lda_fxc(&xu, 1, &n, &ua);
            xc_lda_fxc(&cu, 1, &n, &ub);
            printf("{%.1f, %.1f, %.17g, %.17g, %.17g, %.17g},\n", rss[i], z, 2 * (a[0] + b[0]), 2 * (a[1] + b[1]),
                   2 * (a[2] + b[2]), 2 * (ua + ub));
        }
    return 0;
}
