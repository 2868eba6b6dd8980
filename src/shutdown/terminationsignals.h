#pragma once

// SIGTERM, SIGHUP and SIGINT as an ordinary Qt signal.
//
// A logout without a session manager, a service manager stopping the program, a closing
// terminal and Ctrl+C end a process with one of these; by default it dies on the spot and
// whatever the user typed but had not left is gone. While an object of this class lives,
// the handler does the one thing a signal handler may safely do: it writes the signal's
// number into a socket pair. The event loop reads it there and emits `received`, where
// saving and ending are as safe as anywhere else.
//
// One object per process: the handler has nowhere else to write.

#include <QObject>

class QSocketNotifier;

namespace talvorw {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the socket pair or a handler could not be set up; the signals then end
    // the process as they do by default.
    bool isListening() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // One of the three arrived (its number); a second one before the first is dealt with
    // arrives too.
    void received(int signalNumber);

private:
    void readSignals();
    void restoreDefaults();

    int m_readEnd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace talvorw
