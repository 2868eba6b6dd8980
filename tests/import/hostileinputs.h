#pragma once

// Files shaped to make a reader go back over its input, or nest deeper than a stack
// allows: shared by the reader tests, which only need them to finish, and the import
// benchmark, which measures them.

#include <outlinereaders.h>

#include <QByteArray>
#include <vector>

namespace talvorw::hostileinputs {

struct HostileInput {
    const char *shape;
    ImportFormat format;
    QByteArray bytes;
};

// One file of about `size` bytes for each shape.
std::vector<HostileInput> longInputs(qsizetype size);

// An outline `levels` deep, one item a level, each item's text "n" followed by its level.
QByteArray deeplyNested(ImportFormat format, int levels);

} // namespace talvorw::hostileinputs
