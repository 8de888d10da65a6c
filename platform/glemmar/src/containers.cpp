#include "glemmar/containers.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>

namespace glemmar {

void CFontContainer::Create(const QPaintDevice*) {
    // Qt offers the same families on every paint device of a session.
    const QStringList families = QFontDatabase::families();
    names_.assign(families.begin(), families.end());
    std::sort(names_.begin(), names_.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    created_ = true;
}

}  // namespace glemmar
