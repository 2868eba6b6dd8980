// A notebook's kept versions as this machine finds them after a crash, a full disk or a
// hand edit: the input is a note's list of versions, a version's stored bytes and the
// list of removed notes, split at NUL bytes. Listing, reading back, keeping one more
// version and listing the removed notes must refuse what is damaged and go on.
#include <notehistory.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace talvorw;

constexpr int kNote = 2;

struct Fixture {
    QTemporaryDir notebook;
    QTemporaryDir root;
    QString keyDir;

    Fixture()
    {
        QFile note(notebook.filePath(QStringLiteral("2.txt")));
        if (!note.open(QIODevice::WriteOnly) || note.write("first\r\n") < 0)
            std::abort();
        note.close();
        NoteHistory history(notebook.path(), root.path());
        if (history.keep(kNote, "first\r\n", ChangeCause::OwnSave).error)
            std::abort();
        keyDir = history.historyDirectory();
    }
};

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    put(fixture.keyDir + QStringLiteral("/notes/%1").arg(kNote), parts.value(0));
    put(fixture.keyDir + QStringLiteral("/removed"), parts.value(2));

    NoteHistory history(fixture.notebook.path(), fixture.root.path());
    for (const NoteVersion &version : history.versions(kNote)) {
        const QByteArray hash = version.hash;
        put(fixture.keyDir + QStringLiteral("/objects/") + QString::fromLatin1(hash.left(2)) + u'/'
                + QString::fromLatin1(hash.mid(2)),
            parts.value(1));
        std::optional<FileError> error;
        const std::optional<QByteArray> bytes = history.bytesOf(version, &error);
        if (bytes && QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex() != version.hash)
            std::abort(); // damaged bytes are never handed out as a version
    }
    history.keep(kNote, QByteArray("next\r\n") + QByteArray::number(qulonglong(size)), ChangeCause::OwnSave);
    history.removedNotes();
    return 0;
}
