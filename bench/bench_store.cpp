// How fast a page fills from a full notebook directory (16105 notes, some of them under
// upper-case names) compared with a directory that holds only the page's twelve notes,
// and compared with reading the same twelve files with plain std::ifstream. A lookup
// must not grow with the size of the directory, and the store's extra work (letter
// case, decoding, line rule) should stay a small multiple of the bare reads.

#include "benchsupport.h"

#include <notestore.h>
#include <textcodec.h>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace talvorw;

namespace {

// A level-4 page: the last depth-3 note and its eleven children, up to note 16105.
constexpr int kCenter = 1464;

// Some notes are stored as N.TXT so that their lookups go through the letter-case
// path; 16100 and 16105 are on the measured page.
bool storedInUpperCase(int id)
{
    return id % 50 == 0 || id % 50 == 5;
}

QString storedName(int id)
{
    return QString::number(id) + QLatin1String(storedInUpperCase(id) ? ".TXT" : ".txt");
}

std::vector<int> pageIds()
{
    std::vector<int> ids{kCenter};
    for (int k = 0; k < 11; ++k)
        ids.push_back(NoteStore::firstChild(kCenter) + k);
    return ids;
}

void writeStoredNote(const QDir &directory, int id)
{
    const QString text = QStringLiteral("ノート %1 の見出し\r\n二行目の本文、少し長めの文章です。\r\n三行目\r\n").arg(id);
    QFile file(directory.filePath(storedName(id)));
    if (!file.open(QIODevice::WriteOnly) || file.write(encodeText(text, TextEncoding::ShiftJis)) < 0) {
        std::fprintf(stderr, "bench_store: cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Made once per run, removed at exit.
struct Notebooks {
    QTemporaryDir fullDir;
    QTemporaryDir smallDir;
    NoteStore full{fullDir.path()};
    NoteStore small{smallDir.path()};

    Notebooks()
    {
        for (int id = 1; id <= kLastNote; ++id)
            writeStoredNote(full.directory(), id);
        for (int id : pageIds())
            writeStoredNote(small.directory(), id);
    }
};

Notebooks &notebooks()
{
    static Notebooks instance;
    return instance;
}

// What a page does when it is filled: test, then read, every cell's note.
void readPage(benchmark::State &state, const NoteStore &store)
{
    const std::vector<int> ids = pageIds();
    for (auto _ : state) {
        for (int id : ids) {
            if (store.exists(id)) {
                NoteRead read = store.readNote(id);
                benchmark::DoNotOptimize(read.text);
            }
        }
    }
}

void BM_ReadPageFull(benchmark::State &state)
{
    readPage(state, notebooks().full);
}

void BM_ReadPageSmall(benchmark::State &state)
{
    readPage(state, notebooks().small);
}

void BM_ReadPageIfstream(benchmark::State &state)
{
    std::vector<std::string> paths;
    for (int id : pageIds())
        paths.push_back(QFile::encodeName(notebooks().full.directory().filePath(storedName(id))).toStdString());
    for (auto _ : state) {
        for (const std::string &path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            benchmark::DoNotOptimize(bytes);
        }
    }
}

void BM_SaveCell(benchmark::State &state)
{
    const NoteStore &store = notebooks().full;
    const int id = NoteStore::firstChild(kCenter);
    const QString texts[] = {QStringLiteral("書き換えた本文\r\n二行目"), QStringLiteral("もう一度書き換えた本文")};
    int turn = 0;
    for (auto _ : state) {
        if (auto error = store.saveNote(id, texts[turn ^= 1]).error) {
            state.SkipWithError(qPrintable(error->describe()));
            break;
        }
    }
}

BENCHMARK(BM_ReadPageFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPageSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPageIfstream)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveCell)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    notebooks();
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    bench::printRatio("full / small", reporter.milliseconds("BM_ReadPageFull"),
                      reporter.milliseconds("BM_ReadPageSmall"), 1.5);
    bench::printRatio("full / ifstream", reporter.milliseconds("BM_ReadPageFull"),
                      reporter.milliseconds("BM_ReadPageIfstream"), 3.0);
    benchmark::Shutdown();
    return 0;
}
