/*
 * Turns the --serve options into a request and offers it to the program that has the notebook
 * open. If one answers, its report or refusal is printed and this process is finished. If there is
 * none, the same values are put into the window module's request, and the empty result tells the
 * caller to serve from here. That request points into this object, which must therefore outlive
 * its use.
 */
#include "servecommandline.h"

#include "clitext.h"
#include "commandfailure.h"
#include "servingreport.h"

#include <notebookinstance.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

ServeCommandLine::ServeCommandLine(QCommandLineParser &parser)
    : m_parser(parser)
    , m_serve(QStringLiteral("serve"),
              cliText("Serve the notebook to phones' browsers over HTTPS until stopped (Ctrl+C), without windows; "
                      "when the program has the notebook open, it serves instead. Prints the addresses, the "
                      "certificate's fingerprint and a one-time pairing address with its QR code.",
                      "ノートブックをスマートフォンのブラウザに HTTPS で公開します（Ctrl+C で止まるまで、ウィンドウなし）。"
                      "プログラムがノートブックを開いていれば、そちらが公開します。アドレス、証明書の指紋、"
                      "1 回だけ使えるペアリングのアドレスとその QR コードを出力します。"))
    , m_listen(QStringLiteral("listen"),
               cliText("With --serve: the address to listen on (default: every address of this machine, "
                       "or the last one chosen).",
                       "--serve で待ち受けるアドレス（省略時はこの機械のすべてのアドレス、または前回選んだもの）。"),
               QStringLiteral("ADDRESS"))
    , m_port(QStringLiteral("port"), cliText("With --serve: the port (default 8466).", "--serve のポート（省略時は 8466）。"),
             QStringLiteral("N"))
    , m_certificate(QStringLiteral("cert"),
                    cliText("With --serve: your own certificate (PEM) instead of the notebook's self-signed one.",
                            "--serve で、ノートブックの自己署名証明書の代わりに使う証明書（PEM）。"),
                    QStringLiteral("FILE"))
    , m_key(QStringLiteral("key"), cliText("With --serve: the key of --cert (PEM).", "--cert の鍵（PEM）。"),
            QStringLiteral("FILE"))
    , m_plainHttp(QStringLiteral("plain-http"),
                  cliText("With --serve on a loopback address only: plain HTTP, for a reverse proxy in front "
                          "that does the TLS.",
                          "--serve でループバックアドレスの場合だけ: 平文の HTTP（TLS を受け持つリバースプロキシの後ろで使います）。"))
{
    parser.addOption(m_serve);
    parser.addOption(m_listen);
    parser.addOption(m_port);
    parser.addOption(m_certificate);
    parser.addOption(m_key);
    parser.addOption(m_plainHttp);
}

bool ServeCommandLine::isRequested() const
{
    return m_parser.isSet(m_serve);
}

// Each field gets its tab even when empty, because the receiver finds fields by position. A
// request with just port 9000 becomes "serve\t\t9000\t\t\t".
QByteArray ServeCommandLine::requestLine(const QStringList &fields)
{
    QByteArray line("serve");
    for (const QString &field : fields)
        line += '\t' + field.toUtf8();
    return line;
}

std::optional<int> ServeCommandLine::askRunningProgram(TalvorwWindowRequest &request)
{
    const QString port = m_parser.value(m_port);
    // A missing port is fine and stays empty; the range check applies to a value that was given.
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        // 0 is turned away here because further on it means "no port given" and would silently
        // select the remembered one.
        if (!ok || number < 1 || number > 65535)
            return failCommand(cliText("--port takes a number from 1 to 65535", "--port には 1 から 65535 の数を指定してください"));
    }
    // Unequal means exactly one of the two was given. Both or neither pass.
    if (m_parser.isSet(m_certificate) != m_parser.isSet(m_key))
        return failCommand(cliText("--cert and --key go together", "--cert と --key は両方指定してください"));
    // Files named on the command line are taken from where it was typed, not from the notebook.
    const auto absolute = [](const QString &path) { return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath(); };
    // The order is shared with answerServeRequest, which reads these as fields 1 to 5, and with
    // the indexes used below. Paths not given stay empty instead of turning into the current
    // directory.
    const QStringList fields{m_parser.value(m_listen), port, absolute(m_parser.value(m_certificate)),
                             absolute(m_parser.value(m_key)),
                             m_parser.isSet(m_plainHttp) ? QStringLiteral("plain") : QString()};
    QByteArray answer;
    switch (talvorw::NotebookInstance::sendCommand(QDir::currentPath(), requestLine(fields), &answer)) {
    // The one case that leaves the switch and goes on to fill in the request; the other cases
    // return an exit status.
    case talvorw::NotebookInstance::Delivery::NoProgram:
        break;
    case talvorw::NotebookInstance::Delivery::NotAnswering:
        return failCommand(cliText("the notebook is open in a program that does not answer",
                                   "ノートブックを開いているプログラムが応答しません"));
    case talvorw::NotebookInstance::Delivery::Answered:
        // Drops the eight characters of "refused " to leave the reason; an answer with neither
        // known prefix is shown whole.
        if (!answer.startsWith("ok\n"))
            return failCommand(QString::fromUtf8(answer.startsWith("refused ") ? answer.mid(8) : answer));
        // Skips the three bytes of "ok\n", leaving the report itself.
        printServingReport(answer.mid(3));
        return 0;
    }
    // Copied into the member before pointers are taken, since the local list ends with this
    // function. Options not given arrive as empty strings, not null.
    for (const QString &field : fields)
        m_requestFields.append(field.toUtf8());
    request.serve = 1;
    request.serveListen = m_requestFields[0].constData();
    // The port travels as a number: it was validated above, and an empty text gives 0, which
    // chosenOptions treats as not given.
    request.servePort = port.toInt();
    request.serveCertificate = m_requestFields[2].constData();
    request.serveKey = m_requestFields[3].constData();
    request.servePlainHttp = m_parser.isSet(m_plainHttp) ? 1 : 0;
    return std::nullopt;
}
