#pragma once
// A drop-down list of atomic states n l (1s, 2s, 2p, ... 7f).  The text of
// an entry begins with its principal quantum number.

#include <QComboBox>

namespace glemmar {

class CAtomStateList : public QComboBox {
    Q_OBJECT
public:
    explicit CAtomStateList(QWidget* parent = nullptr);
    ~CAtomStateList() override;

    // Fills the list with the states of orbital moment l (0 to 3: s, p, d,
    // f; n from l+1 to 7), or of all moments for -1 (ordered by n, then l).
    // Nothing is selected afterwards.  Other moments give an empty list.
    void CreateAtomStateList(int moment);
    // Selects the state n l; returns 1 when the list holds it, otherwise 0
    // and no state is selected.
    int SetSelectedState(int n, int l);
    // Non-zero with n and l set when a state is selected.
    int GetSelectedState(int& n, int& l) const;
};

}  // namespace glemmar
