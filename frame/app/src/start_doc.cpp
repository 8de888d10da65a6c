/*
 * Picks line k, from 0, of a text; other indexes give an empty string.
 */
#include "frame/start_doc.h"

#include <QStringList>

QString StartDocString(int k) {
    const QStringList fields = QString::fromUtf8(SORVANE_DOC_STRING).split(QLatin1Char('\n'));
    return k >= 0 && k < fields.size() ? fields[k] : QString();
}
