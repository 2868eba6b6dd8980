// How fast a page fills from a full notebook directory (16105 notes, some of them under
// upper-case names) compared with a directory that holds only the page's twelve notes,
// and compared with reading the same twelve files with plain std::ifstream. A lookup
// must not grow with the size of the directory, and the store's extra work (letter
// case, decoding, line rule) should stay a small multiple of the bare reads.

#include <notestore.h>
#include <textcodec.h>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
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
        ids.push_back(NoteStore::down(kCenter) + k);
    return ids;
}

void writeNote(const QString &dir, int id)
{
    const QString text = QStringLiteral("ノート %1 の見出し\r\n二行目の本文、少し長めの文章です。\r\n三行目\r\n").arg(id);
    QFile file(dir + storedName(id));
    if (!file.open(QIODevice::WriteOnly) || file.write(encodeText(text, TextEncoding::ShiftJis)) < 0) {
        std::fprintf(stderr, "bench_store: cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Made once per run, removed at exit.
struct Notebooks {
    QTemporaryDir fullDir;
    QTemporaryDir smallDir;
    NoteStore full{fullDir.path() + u'/'};
    NoteStore small{smallDir.path() + u'/'};

    Notebooks()
    {
        for (int id = 1; id <= kLastNode; ++id)
            writeNote(full.dirr(), id);
        for (int id : pageIds())
            writeNote(small.dirr(), id);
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
            if (store.nodeexists(id)) {
                NoteRead read = store.readf(store.nodepath(id), id);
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
        paths.push_back(QFile::encodeName(notebooks().full.dirr() + storedName(id)).toStdString());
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
    const int id = NoteStore::down(kCenter);
    const QString texts[] = {QStringLiteral("書き換えた本文\r\n二行目"), QStringLiteral("もう一度書き換えた本文")};
    int turn = 0;
    for (auto _ : state) {
        if (auto error = store.savecell(id, texts[turn ^= 1])) {
            state.SkipWithError(qPrintable(error->describe()));
            break;
        }
    }
}

BENCHMARK(BM_ReadPageFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPageSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPageIfstream)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveCell)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's real time per iteration (the mean, when repeated) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter()
        : ConsoleReporter(OO_None)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool plain = run.run_type == Run::RT_Iteration;
            if (run.error_occurred || !(plain || run.aggregate_name == "mean"))
                continue;
            m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void printRatio(const char *label, const char *numerator, const char *denominator,
                    double target) const
    {
        const auto top = m_times.find(numerator);
        const auto bottom = m_times.find(denominator);
        if (top == m_times.end() || bottom == m_times.end() || bottom->second <= 0)
            return;
        std::printf("%-20s %6.2f  (target <= %.1f)\n", label, top->second / bottom->second, target);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    notebooks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.printRatio("full / small", "BM_ReadPageFull", "BM_ReadPageSmall", 1.5);
    reporter.printRatio("full / ifstream", "BM_ReadPageFull", "BM_ReadPageIfstream", 3.0);
    benchmark::Shutdown();
    return 0;
}
