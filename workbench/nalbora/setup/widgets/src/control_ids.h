// Shared by the set-up widgets' sources: a control carries its dialog id both
// for context help and as its object name ("c<id>"), by which the tests and
// the help sheets find it.
#pragma once

#include "platform/ui/context_help.h"

#include <QString>

#include <string>

namespace nalbora::setup {

template <class W>
W* control(W* w, int id) {
    platform::ui::SetControlId(w, id);
    w->setObjectName(QString("c%1").arg(id));
    return w;
}

inline QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace nalbora::setup
