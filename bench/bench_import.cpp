// Bringing a whole plan in: an OPML of 16105 items (a full notebook's own export) imported
// by the command line into an empty notebook, against `grep -rlF` over the folder it makes
// (both touch every note file once). Each import starts from an empty folder; emptying it
// is not timed. The in-process figures show how much of it is reading and fitting, and how
// much the durable writing of the batch.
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
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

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

void emptyTarget()
{
    QDir target(targetPath());
    target.removeRecursively();
    if (!QDir(work->path()).mkdir(QStringLiteral("notebook")))
        qFatal("cannot make %s", qPrintable(targetPath()));
}

bool runProcess(benchmark::State &state, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // grep says 1 when it found nothing, which is what it is given to look for.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1) {
        state.SkipWithError(qPrintable(program + QStringLiteral(" failed: ") + process.readAllStandardError()));
        return false;
    }
    return true;
}

void BM_ImportCommand(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        emptyTarget();
        state.ResumeTiming();
        if (!runProcess(state, QStringLiteral(TALVORW_PROGRAM),
                        {QStringLiteral("--import"), QStringLiteral("opml"), planPath(), QStringLiteral("--into"),
                         QStringLiteral("1"), targetPath()}))
            return;
    }
    if (NoteStore(targetPath()).storedNotes().size() != size_t(kLastNote))
        state.SkipWithError("the import did not write every note");
}

void BM_GrepImported(benchmark::State &state)
{
    for (auto _ : state)
        if (!runProcess(state, QStringLiteral("grep"),
                        {QStringLiteral("-rlF"), QStringLiteral("text no note holds"), targetPath()}))
            return;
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

// The grep runs over the folder the last import left; the import runs first.
BENCHMARK(BM_ImportCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kRepetitions);
BENCHMARK(BM_GrepImported)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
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

    bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    bench::printRatio("import of 16105 OPML items / grep -rlF", reporter.milliseconds("BM_ImportCommand"),
                      reporter.milliseconds("BM_GrepImported"), 2.0);
    bench::printRatio("reading and fitting in process / grep -rlF", reporter.milliseconds("BM_ReadAndFitInProcess"),
                      reporter.milliseconds("BM_GrepImported"));
    bench::printRatio("writing the batch in process / grep -rlF", reporter.milliseconds("BM_WriteInProcess"),
                      reporter.milliseconds("BM_GrepImported"));
    work.reset();
    benchmark::Shutdown();
    return 0;
}
