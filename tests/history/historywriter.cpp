// history_writer NOTEBOOK_DIR HISTORY_ROOT: keeps a new 8 MB version of note 2 over and
// over, printing "kept" after each, until it is killed.
#include <notehistory.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    talvorw::NoteHistory history(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QByteArray bytes(8 * 1024 * 1024, Qt::Uninitialized);
    for (;;) {
        // Random bytes do not compress, so each write is long enough to be cut.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        if (history.keep(2, bytes, talvorw::ChangeCause::OwnSave).error)
            return 1;
        std::puts("kept");
        std::fflush(stdout);
    }
}
