/*
 * Serves the notebook to phones from a windowless event loop, and answers serve requests for a
 * program that is already running. Both routes lay the given options over the service's own and
 * send back the same report. The loop's start-up order matters: claim the notebook, finish an
 * interrupted move, load the service, install the command handler, then start serving. Exit status
 * 1 means the claim was not won, 2 that recovery, loading or serving failed.
 */
#include "servecommand.h"
#include "servingreport.h"

#include <notebookinstance.h>
#include <notebookkey.h>
#include <notebookmover.h>
#include <phoneservice.h>
#include <notebookwatcher.h>
#include <notehistory.h>
#include <notestore.h>
#include <qrcodeimage.h>
#include <terminationsignals.h>

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

using namespace talvorw;

namespace {

// The given options over the remembered ones: an empty field keeps what was chosen last.
ServeOptions chosenOptions(const ServeOptions &remembered, const QString &listen, int port,
                           const QString &certificate, const QString &key, bool plainHttp)
{
    ServeOptions options = remembered;
    // Plain HTTP has no "not given" state, so it is overwritten each time: a request without it
    // goes back to HTTPS even if the remembered options had it on.
    options.plainHttp = plainHttp;
    if (!listen.isEmpty())
        options.listenAddress = listen;
    // Port 0 means not given. That is also what toInt yields for an empty field.
    if (port > 0)
        options.port = port;
    // Certificate and key change as a pair, so a new certificate is not combined with a remembered
    // key.
    if (!certificate.isEmpty()) {
        options.certificatePath = certificate;
        options.keyPath = key;
    }
    return options;
}

// What the serving command prints: every address, the fingerprint to compare on the phone,
// and a one-time pairing address, also as a QR code for the phone's camera.
QByteArray servingReport(PhoneService &serving)
{
    QString report;
    for (const QString &address : serving.addresses())
        report += QStringLiteral("serving %1\n").arg(address);
    report += QStringLiteral("fingerprint %1\n").arg(serving.fingerprint());
    // Fetched once and used twice, so that the printed line and the QR code carry the same
    // one-time address.
    const QString pairing = serving.pairingAddress();
    report += QStringLiteral("pair %1\n").arg(pairing);
    report += qrCodeAsText(pairing.toUtf8());
    return report.toUtf8();
}

// The command-line side strips this eight-character prefix to show the bare reason, so both sides
// must keep the same spelling.
QByteArray refusal(const QString &why)
{
    return "refused " + why.toUtf8();
}

} // namespace

// The tab is part of the test so that a longer word such as "server" does not match; a bare
// "serve" counts as a request with no options.
bool isServeRequest(const QByteArray &command)
{
    return command == "serve" || command.startsWith("serve\t");
}

QByteArray answerServeRequest(PhoneService *serving, const QByteArray &command)
{
    if (!serving)
        return refusal(QStringLiteral("the serving part of the program cannot be loaded"));
    const QList<QByteArray> fields = command.split('\t');
    // Field 0 is the word "serve" itself. For "serve\t\t9000\t\t\tplain", field 1 is empty and
    // keeps the address, field 2 sets port 9000, fields 3 and 4 keep the certificate and key, and
    // field 5 selects plain HTTP. value gives an empty array for a missing index, so a shorter
    // request is valid too.
    const auto field = [&fields](int i) { return QString::fromUtf8(fields.value(i)); };
    const ServeOptions now = serving->isServing() ? serving->activeOptions() : serving->options();
    const ServeOptions asked =
        chosenOptions(now, field(1), field(2).toInt(), field(3), field(4), field(5) == QLatin1String("plain"));
    // When nothing would change, switchOn is skipped and the request just gets a new report, with
    // a pairing address asked for again.
    const bool sameServing = serving->isServing() && asked == now;
    if (!sameServing) {
        if (const QString problem = serving->switchOn(asked); !problem.isEmpty())
            return refusal(problem);
    }
    return "ok\n" + servingReport(*serving);
}

int runServeCommand(int &argc, char **argv, const TalvorwWindowRequest &request)
{
    QCoreApplication app(argc, argv);
    const QString directory = QDir::currentPath();
    NotebookInstance instance(directory);
    const NotebookInstance::Claim claim = instance.claim();
    if (claim != NotebookInstance::Claim::Owner) {
        std::fprintf(stderr, "talvorw: %s\n",
                     claim == NotebookInstance::Claim::HandedOver
                         ? "the notebook was opened meanwhile; run talvorw --serve again to have that program serve it"
                         : qPrintable(instance.problem()));
        return 1;
    }
    // An owner can still have a problem to report; it is printed as a warning and serving goes on.
    if (!instance.problem().isEmpty())
        std::fprintf(stderr, "talvorw: %s\n", qPrintable(instance.problem()));

    // A phone must never see a half-moved notebook: a move a kill cut short is finished
    // (or the serving refused) before anything is served.
    moves::NotebookMover mover(directory);
    // Declared ahead of the loaded service, which receives its address, so that the history is
    // destroyed after the service.
    NoteHistory history(directory);
    mover.setHistory(&history);
    const moves::Recovery recovery = mover.recover();
    if (recovery.outcome == moves::Recovery::Outcome::Foreign || recovery.outcome == moves::Recovery::Outcome::Failed) {
        std::fprintf(stderr, "talvorw: a move that was interrupted earlier cannot be finished (its journal is %s); "
                             "open the notebook in the program to see why\n",
                     qPrintable(mover.journalPath()));
        return 2;
    }

    const NoteStore store(directory);
    LoadedPhoneService loaded =
        loadPhoneService(directory, &history, NotebookKey::findOrCreate(store.directory(), NoteHistory::defaultRoot()));
    if (!loaded.service) {
        std::fprintf(stderr, "talvorw: cannot serve: %s\n", qPrintable(loaded.problem));
        return 2;
    }
    PhoneService &serving = *loaded.service;
    NotebookWatcher watcher(store.directory());
    serving.setConflictCopies([&watcher](int note) { return int(watcher.conflictCopies(note).size()); });
    // Notes whose conflict copies changed are reported along with edited ones, since the callback
    // above supplies the service with their number of copies.
    QObject::connect(&watcher, &NotebookWatcher::changed, &app,
                     [&serving](const NotebookChanges &changes) { serving.notesChanged(changes.notes + changes.conflicts); });

    // Only one program writes the notebook: while it is served, writing commands and the
    // program's windows are refused, and told why.
    const QString servedHere = QStringLiteral("the notebook is being served to phones by talvorw --serve (process %1); "
                                              "stop it first")
                                   .arg(QCoreApplication::applicationPid());
    instance.refuseStarts(servedHere);
    // A later --serve is answered by this process, so it can change the address or port without a
    // restart. Other commands get the reason, which includes the process number needed to stop it.
    instance.setCommandHandler([&serving, servedHere](const QByteArray &command) {
        return isServeRequest(command) ? answerServeRequest(&serving, command) : refusal(servedHere);
    });

    // Null strings in the request become empty QStrings and port 0 means not given, so fields left
    // out fall back on the service's options.
    const ServeOptions options =
        chosenOptions(serving.options(), QString::fromUtf8(request.serveListen), request.servePort,
                      QString::fromUtf8(request.serveCertificate), QString::fromUtf8(request.serveKey),
                      request.servePlainHttp != 0);
    if (const QString problem = serving.serveWithoutRemembering(options); !problem.isEmpty()) {
        std::fprintf(stderr, "talvorw: cannot serve: %s\n", qPrintable(problem));
        return 2;
    }
    printServingReport(servingReport(serving));

    TerminationSignals terminationSignals;
    // Leaving through the event loop lets exec return and the objects above be destroyed in order,
    // which death by the signal's default action would skip.
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
