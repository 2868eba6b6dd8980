// A move's journal as a start after a crash reads it: whatever it says, it is either
// refused or understood, and what is understood is written back the same.
#include <journal.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using talvorw::moves::Journal;
    const std::optional<Journal> journal =
        Journal::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (journal) {
        const std::optional<Journal> again = Journal::fromJson(journal->toJson());
        if (!again || again->notebook != journal->notebook || again->entries != journal->entries)
            std::abort();
    }
    return 0;
}
