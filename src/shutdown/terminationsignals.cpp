#include "terminationsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvorw {

namespace {

constexpr int kHandledSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The end the handler writes to; -1 while no object listens.
volatile sig_atomic_t g_writeEnd = -1;

extern "C" void handOverSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full socket drops the byte: the ones before it will end the program all the same.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    int ends[2];
    if (g_writeEnd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return;
    m_readEnd = ends[0];
    g_writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = handOverSignal;
    sigemptyset(&action.sa_mask);
    // A system call the signal interrupts goes on: the event loop learns of it by the socket.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kHandledSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            restoreDefaults();
            return;
        }
    }
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
}

TerminationSignals::~TerminationSignals()
{
    restoreDefaults();
}

void TerminationSignals::restoreDefaults()
{
    if (m_readEnd < 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kHandledSignals)
        ::sigaction(signalNumber, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    const int writeEnd = g_writeEnd;
    g_writeEnd = -1;
    ::close(writeEnd);
    ::close(m_readEnd);
    m_readEnd = -1;
}

void TerminationSignals::readSignals()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t got = ::read(m_readEnd, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t i = 0; i < got; ++i)
            Q_EMIT received(bytes[i]);
    }
}

} // namespace talvorw
