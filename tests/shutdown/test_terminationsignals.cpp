#include <terminationsignals.h>

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

using talvorw::TerminationSignals;

// The three signals that end a program reach the event loop as `received`, the process
// living on; once the object is gone they end the process as before.
class TestTerminationSignals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachSignalReachesTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void eachSignalReachesTheEventLoop()
    {
        QFETCH(int, signalNumber);
        TerminationSignals signals;
        QVERIFY(signals.isListening());
        QSignalSpy spy(&signals, &TerminationSignals::received);
        // Twice before the loop runs: neither is lost, nor told as another.
        QCOMPARE(::raise(signalNumber), 0);
        QCOMPARE(::raise(signalNumber), 0);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 30000);
        QCOMPARE(spy.at(0).at(0).toInt(), signalNumber);
        QCOMPARE(spy.at(1).at(0).toInt(), signalNumber);
    }

    void theDefaultComesBackWithTheObjectGone()
    {
        {
            TerminationSignals signals;
            struct sigaction now {};
            QCOMPARE(::sigaction(SIGTERM, nullptr, &now), 0);
            QVERIFY(now.sa_handler != SIG_DFL);
        }
        for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
            struct sigaction now {};
            QCOMPARE(::sigaction(signalNumber, nullptr, &now), 0);
            QVERIFY(now.sa_handler == SIG_DFL);
        }
        // A new object listens again.
        TerminationSignals again;
        QVERIFY(again.isListening());
    }

    void oneObjectPerProcess()
    {
        TerminationSignals first;
        TerminationSignals second;
        QVERIFY(first.isListening());
        QVERIFY(!second.isListening());
        QSignalSpy spy(&first, &TerminationSignals::received);
        QCOMPARE(::raise(SIGHUP), 0);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 30000);
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "test_terminationsignals.moc"
