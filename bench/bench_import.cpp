// Bringing a whole plan in: an OPML of 16105 items (a full notebook's own export) imported
// by the command line into an empty notebook, side by side with its floor (import_floor:
// the same files written with no journal and synced once) and with `grep -rlF` over the
// folder it makes (which touches every note file once). The three run in turn, round after
// round, each write into an emptied folder; emptying is not timed. The in-process figures
// show how much of it is reading and fitting, and how much the durable writing of the batch.
//
// Then the files shaped to make a reader go back over its input (hostileinputs.h), each at
// 256 KB and 1 MB: a reader that reads in one pass takes about four times as long for the
// larger one, not sixteen.

#include "benchsupport.h"
#include "hostileinputs.h"

#include <exportformat.h>
#include <importwriter.h>
#include <notebookmover.h>
#include <notebookimport.h>
#include <notestore.h>
#include <treefitting.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace talvorw;

namespace {

std::unique_ptr<QTemporaryDir> work;

QString planPath()
{
    return QDir(work->path()).filePath(QStringLiteral("plan.opml"));
}

QString targetPath()
{
    return QDir(work->path()).filePath(QStringLiteral("notebook"));
}

QString packPath()
{
    return QDir(work->path()).filePath(QStringLiteral("notes.pack"));
}

void emptyTarget()
{
    QDir target(targetPath());
    target.removeRecursively();
    if (!QDir(work->path()).mkdir(QStringLiteral("notebook")))
        qFatal("cannot make %s", qPrintable(targetPath()));
}

// The wall time of a run to its end, its output thrown away. A failed run ends the benchmark.
double runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // grep says 1 when it found nothing, which is what it is given to look for.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return timer.nsecsElapsed() / 1e6;
}

double importIntoEmptyTarget()
{
    emptyTarget();
    return runProcess(QStringLiteral(TALVORW_PROGRAM), {QStringLiteral("--import"), QStringLiteral("opml"), planPath(),
                                                        QStringLiteral("--into"), QStringLiteral("1"), targetPath()});
}

// The files an import wrote, packed for the floor program, which writes the same bytes.
void packImportedFiles()
{
    QFile pack(packPath());
    if (!pack.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(packPath()));
    QDirIterator files(targetPath(), {QStringLiteral("*.txt")}, QDir::Files);
    while (files.hasNext()) {
        QFile note(files.next());
        if (!note.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(note.fileName()));
        const QByteArray bytes = note.readAll();
        pack.write(files.fileName().toUtf8() + '\0' + QByteArray::number(bytes.size()) + '\n' + bytes);
    }
}

constexpr int kSideBySideRounds = 7;

// The import, its floor and grep in turn, so that a change in the machine's load falls on
// all three. Returns the floor's median.
double compareImportWithFloorAndGrep()
{
    importIntoEmptyTarget(); // warms the page cache and the program's libraries
    if (NoteStore(targetPath()).storedNotes().size() != size_t(kLastNote))
        qFatal("the import did not write every note");
    packImportedFiles();
    std::vector<double> imports, floors, greps;
    for (int round = 0; round < kSideBySideRounds; ++round) {
        imports.push_back(importIntoEmptyTarget());
        emptyTarget();
        floors.push_back(runProcess(QStringLiteral(IMPORT_FLOOR_PROGRAM), {packPath(), targetPath()}));
        greps.push_back(runProcess(QStringLiteral("grep"), {QStringLiteral("-rlF"), QStringLiteral("text no note holds"),
                                                            targetPath()}));
    }
    std::printf("import --import opml %.1f ms; floor (the same files, no journal) %.1f ms; grep -rlF %.1f ms "
                "(medians of %d rounds in turn)\n",
                bench::median(imports), bench::median(floors), bench::median(greps), kSideBySideRounds);
    bench::printRatio("import of 16105 OPML items / its floor", bench::median(imports), bench::median(floors), 1.3);
    bench::printRatio("import of 16105 OPML items / grep -rlF", bench::median(imports), bench::median(greps));
    bench::printRatio("its floor / grep -rlF", bench::median(floors), bench::median(greps));
    std::printf("\n");
    emptyTarget();
    return bench::median(floors);
}

void BM_ReadAndFitInProcess(benchmark::State &state)
{
    emptyTarget();
    const NoteStore store(targetPath());
    for (auto _ : state) {
        PreparedImport prepared = prepareImport(store, planPath(), ExportFormat::Opml, 1);
        benchmark::DoNotOptimize(prepared.plan);
    }
}

void BM_WriteInProcess(benchmark::State &state)
{
    const NoteStore store(targetPath());
    moves::NotebookMover mover(targetPath());
    emptyTarget();
    const ImportPlan plan = prepareImport(store, planPath(), ExportFormat::Opml, 1).plan;
    for (auto _ : state) {
        state.PauseTiming();
        emptyTarget();
        state.ResumeTiming();
        ImportWrite write = writeImport(store, plan, mover);
        if (write.error) {
            state.SkipWithError(qPrintable(write.error->reason));
            return;
        }
    }
}

// state.range(0): the shape's index in longInputs(); state.range(1): the size in bytes.
void BM_HostileShape(benchmark::State &state)
{
    const hostileinputs::HostileInput input = hostileinputs::longInputs(state.range(1)).at(size_t(state.range(0)));
    state.SetLabel(input.shape);
    for (auto _ : state) {
        const OutlineRead read = readOutlineFile(input.bytes, input.format);
        benchmark::DoNotOptimize(fitOutline(read.outline, 1));
    }
    state.SetBytesProcessed(state.iterations() * input.bytes.size());
}

void hostileShapes(benchmark::internal::Benchmark *benchmark)
{
    for (size_t shape = 0; shape < hostileinputs::longInputs(1).size(); ++shape)
        for (int64_t size : {256 * 1024, 1024 * 1024})
            benchmark->Args({int64_t(shape), size});
}

// One file nested this deep, read and fitted.
void BM_DeeplyNested(benchmark::State &state)
{
    const auto format = ImportFormat(state.range(0));
    const QByteArray bytes = hostileinputs::deeplyNested(format, int(state.range(1)));
    state.SetLabel(QString(exportFormatInfo(format).name).toStdString());
    for (auto _ : state) {
        const OutlineRead read = readOutlineFile(bytes, format);
        benchmark::DoNotOptimize(fitOutline(read.outline, 1));
    }
}

constexpr int kRepetitions = 3;

BENCHMARK(BM_ReadAndFitInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_WriteInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepetitions);
BENCHMARK(BM_HostileShape)->Apply(hostileShapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeeplyNested)
    ->Args({int64_t(ImportFormat::Opml), 100000})
    ->Args({int64_t(ImportFormat::Html), 100000})
    ->Args({int64_t(ImportFormat::Markdown), 3000})
    ->Args({int64_t(ImportFormat::Text), 3000})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!bench::startBenchmarks(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);

    work = std::make_unique<QTemporaryDir>();
    QDir(work->path()).mkdir(QStringLiteral("full"));
    QDir full(QDir(work->path()).filePath(QStringLiteral("full")));
    for (int id = 1; id <= kLastNote; ++id)
        bench::writeNote(full, id);
    QFile plan(planPath());
    const QByteArray opml = exportNotebook(NoteStore(full.path()), ExportFormat::Opml).bytes;
    if (!plan.open(QIODevice::WriteOnly) || plan.write(opml) != opml.size())
        qFatal("cannot write %s", qPrintable(planPath()));
    plan.close();
    full.removeRecursively();
    emptyTarget();

    const double floor = compareImportWithFloorAndGrep();
    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    bench::printRatio("reading and fitting in process / the floor", reporter.milliseconds("BM_ReadAndFitInProcess"), floor);
    bench::printRatio("writing the batch in process / the floor", reporter.milliseconds("BM_WriteInProcess"), floor);
    work.reset();
    benchmark::Shutdown();
    return 0;
}
