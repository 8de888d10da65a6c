#include "floquet/floquet_state.h"

#include <algorithm>

namespace floquet {

namespace {

std::size_t at(int i) { return static_cast<std::size_t>(std::max(i, 0)); }

// The result arrays outlive the step; they keep their values unless the
// window of a later iteration gives them another size (a window that moves
// with the Fermi energy), which a kept array could not hold.
template <class T>
void ensure(std::vector<T>& a, std::size_t n) {
    if (a.size() != n) a.assign(n, T{});
}

template <class T>
void release(std::vector<T>& a) {
    a.clear();
    a.shrink_to_fit();
}

}  // namespace

void file_by_mode(std::vector<double>& main, std::vector<double>& twin, int rows, int row, int k, double value, int mode,
                bool equal) {
    const std::size_t x = static_cast<std::size_t>(row) + static_cast<std::size_t>(rows) * static_cast<std::size_t>(k - 1);
    if (mode == 0) {
        main[x] = value;
        if (equal) twin[x] = value;
    } else if (mode == 1) {
        twin[x] = equal ? main[x] : value;
    } else if (equal) {
        twin[x] = main[x];
    }
}

void tight_binding_window(FloquetState& st) {
    const int n = st.sz.nband;
    st.window.bndlow = 1;
    st.window.bndtop = n;
    st.window.numbnd = n;
    st.window.nextra = st.zones() * n - n;
}

void FLO_ALLOCATE(FloquetState& st, std::string_view mode) {
    const FloquetSizes& z = st.sz;
    const std::size_t n = at(z.nband) * at(z.nspin);
    const std::size_t nall = at(z.nband + st.window.nextra) * at(z.nspin);
    const std::size_t nf = at(st.order());
    ensure(st.eband, n * at(z.nkpt));
    ensure(st.eband_wgt, n * at(z.nkpt_wgt));
    ensure(st.eband_all, nall * at(z.nkpt));
    ensure(st.eband_all_wgt, nall * at(z.nkpt_wgt));
    ensure(st.flo_eband, nf * at(z.nkpt));
    ensure(st.flo_eband_wgt, nf * at(z.nkpt_wgt));
    ensure(st.flo_weight, nf * at(z.nkpt));
    ensure(st.flo_char, nf * at(z.nkpt) * 13);
    const char c = mode.empty() ? ' ' : mode.front();
    if (c == 'A') {
        // The tight-binding form keeps its static problem in the window
        // matrices and its Floquet problem in HFLO/OFLO; the LMTO form
        // solves the Floquet problem of the window in the window matrices.
        const bool tb = z.form == FORM_TIGHT_BINDING;
        st.hmat_order = static_cast<int>(tb ? n : std::max(n, nf));
        const std::size_t nh = at(st.hmat_order) * at(st.hmat_order);
        st.hmat.assign(nh, cplx{});
        st.omat.assign(nh, cplx{});
        if (tb) {
            st.hflo.assign(nf * nf, cplx{});
            st.oflo.assign(nf * nf, cplx{});
            st.peierls.assign(at(st.zones()) * at(st.zones()) * at(z.natom) * at(z.nnbmax + 1), cplx{});
        }
        st.work_allocated = true;
    } else if (c == 'D') {
        for (auto* a : {&st.hflo, &st.oflo, &st.hmat, &st.omat, &st.peierls, &st.dwin}) release(*a);
        st.hmat_order = 0;
        st.work_allocated = false;
    }
}

}  // namespace floquet
