#pragma once

// The program's parts that only some runs need (the windows, the serving to phones) are
// modules of their own, loaded when first needed: a run that does without them does not
// pay for the libraries they bring. This finds a module and its one entry.

#include <QString>
#include <QStringList>

namespace talvorw {

struct ModuleEntry {
    enum class Failure { None, Missing, NotLoadable };
    void *entry = nullptr;
    Failure failure = Failure::None;
    // Missing: the places looked in, joined by ", "; NotLoadable: the loader's words.
    QString detail;
};

// Loads the first of `candidates` that is a file, with dlopen's `openFlags`, and finds
// `entryName` in it. A module is never unloaded: what it brought runs until the process ends.
ModuleEntry loadModuleEntry(const QStringList &candidates, const char *entryName, int openFlags);

} // namespace talvorw
