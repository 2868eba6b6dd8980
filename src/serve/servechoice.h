#pragma once

// The user's choice of serving a notebook to phones (on or off, where to listen, which
// certificate), remembered for the notebook on this machine in the configuration folder,
// never in the notebook folder: a sync engine would carry it to other machines, which
// would then serve too. Read without the server, so that a start that serves nothing
// loads none of it.

#include "serveoptions.h"

#include <QString>

namespace talvorw {

struct ServeChoice {
    bool on = false;
    ServeOptions options;
};

// The choice for the notebook whose key is `notebookKey`; the defaults when none was made.
ServeChoice readServeChoice(const QString &notebookKey);
// Only a convenience for the next start: a choice that cannot be written is let go.
void writeServeChoice(const QString &notebookKey, const ServeChoice &choice);

} // namespace talvorw
