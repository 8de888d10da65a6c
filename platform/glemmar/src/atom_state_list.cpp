/*
 * Fills a combo box with atomic states such as 2p and reads the choice back as the pair n, l. The
 * pair travels as one integer in each item's user data, so the text is for display only, and the
 * list must be filled before a state can be selected.
 */
#include "glemmar/atom_state_list.h"

namespace glemmar {

namespace {
constexpr int MAX_PRINCIPAL = 7;
constexpr char MOMENT_LETTERS[] = "spdf";
constexpr int STATE_ROLE = Qt::UserRole;

// Packs 3d (n = 3, l = 2) as 32; l stays below 10, so division by 10 and its remainder recover the
// pair.
int StateKey(int n, int l) { return n * 10 + l; }
}  // namespace

CAtomStateList::CAtomStateList(QWidget* parent) : QComboBox(parent) {}

CAtomStateList::~CAtomStateList() = default;

void CAtomStateList::CreateAtomStateList(int moment) {
    const QSignalBlocker blocker(this);
    clear();
    // -1 lists every moment; other values outside 0..3 leave the list empty.
    if (moment < -1 || moment > 3) return;
    for (int n = 1; n <= MAX_PRINCIPAL; ++n) {
        for (int l = 0; l <= 3 && l < n; ++l) {
            if (moment >= 0 && l != moment) continue;
            addItem(QStringLiteral("%1%2").arg(n).arg(QChar::fromLatin1(MOMENT_LETTERS[l])), StateKey(n, l));
        }
    }
    setCurrentIndex(-1);
}

int CAtomStateList::SetSelectedState(int n, int l) {
    const int index = (l >= 0 && l <= 3) ? findData(StateKey(n, l), STATE_ROLE) : -1;
    setCurrentIndex(index);
    return index >= 0 ? 1 : 0;
}

int CAtomStateList::GetSelectedState(int& n, int& l) const {
    const QVariant value = currentData(STATE_ROLE);
    if (!value.isValid()) return 0;
    n = value.toInt() / 10;
    l = value.toInt() % 10;
    return 1;
}

}  // namespace glemmar
