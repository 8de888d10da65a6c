#pragma once
// The size a GUI bench works on, given as "--NAME N" after the Qt options.

#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace bench {

inline long SizeOption(const QStringList& arguments, const QString& name, long fallback) {
    const auto at = arguments.indexOf("--" + name);
    if (at < 0) return fallback;
    bool ok = false;
    const long value = at + 1 < arguments.size() ? arguments.at(at + 1).toLong(&ok) : 0;
    if (!ok || value < 1) {
        std::fprintf(stderr, "--%s wants a positive whole number\n", qPrintable(name));
        std::exit(2);
    }
    return value;
}

}  // namespace bench
