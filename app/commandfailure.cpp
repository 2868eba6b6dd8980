#include "commandfailure.h"

#include <exportformat.h>

#include <QStringList>
#include <cstdio>

int failCommand(const QString &message)
{
    std::fprintf(stderr, "talvorw: %s\n", qPrintable(message));
    return 2;
}

QString formatNameList()
{
    QStringList names;
    for (const talvorw::ExportFormatInfo &info : talvorw::exportFormats())
        names << info.name;
    return names.join(QStringLiteral(", "));
}
