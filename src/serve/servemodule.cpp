// The serving module, talvorw-serve.so: the phone server and what it serves from, loaded
// by the window module when serving is first wanted (see phoneservice.h).
#include "notebookserving.h"

// The serving module's entry (see phoneservice.h).
extern "C" Q_DECL_EXPORT talvorw::PhoneService *talvorw_make_phone_service(const QString &notebookDirectory,
                                                                           talvorw::NoteHistory *history,
                                                                           const QString &notebookKey)
{
    return new talvorw::NotebookServing(notebookDirectory, history, notebookKey);
}

// The loader calls the entry through this type.
[[maybe_unused]] static constexpr TalvorwMakePhoneService kEntryAsCalled = talvorw_make_phone_service;
