// The phone server on a full notebook of 16105 short Shift_JIS notes, over TLS on 127.0.0.1,
// with cpp-httplib's own client as the phone:
//
// - one level-4 page's data through the server, on a kept connection and on a new one
//   each time (a TLS handshake), against reading the same page straight from the notebook;
// - fifty phones reading pages at once, each on its own connection: the time per request
//   and the requests per second of all of them together;
// - a search through the server;
// - a change told by the desktop until a phone's event stream has it;
// - what a hundred open phone pages cost the desktop: a note saved on the notebook's side
//   with none open and with a hundred event streams open, each told of every save.

#include "benchsupport.h"

#include <notestore.h>
#include <paireddevices.h>
#include <phonenotebook.h>
#include <phoneserver.h>

#include <httplib.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace talvorw;
using namespace talvorw::bench;

namespace {

constexpr int kFirstLevelFourPage = 134;
constexpr int kLevelFourPages = 1464 - 134 + 1;

// The notebook's thread runs its own event loop, as the desktop's does, so that the
// benchmark's threads can be the phones.
struct ServedNotebook {
    QTemporaryDir dir;
    QThread notebookThread;
    std::unique_ptr<PhoneNotebook> notebook;
    std::unique_ptr<PairedDevices> devices;
    std::unique_ptr<PhoneServer> server;
    httplib::Headers phoneHeaders;
    int port = 0;

    ServedNotebook()
    {
        const QDir directory(dir.path() + QStringLiteral("/notebook"));
        QDir().mkpath(directory.path());
        for (int id = 1; id <= kLastNote; ++id)
            writeNote(directory, id);
        notebook = std::make_unique<PhoneNotebook>(NoteStore(directory.path()), nullptr);
        // The desktop tells the conflict copies it knows from its watcher; a full notebook has none.
        notebook->setConflictCopies([](int) { return 0; });
        notebook->moveToThread(&notebookThread);
        notebookThread.start();
        devices = std::make_unique<PairedDevices>(QStringLiteral("id-bench"), dir.path() + QStringLiteral("/phones"));
        server = std::make_unique<PhoneServer>(*notebook, *devices);
        ServeOptions options;
        options.listenAddress = QStringLiteral("127.0.0.1");
        options.port = 0;
        if (const QString problem = server->start(options); !problem.isEmpty()) {
            std::fprintf(stderr, "cannot serve: %s\n", qPrintable(problem));
            std::exit(1);
        }
        port = server->addresses().value(0).section(u':', -1).chopped(1).toInt();
        QString problem;
        const std::optional<QString> token = devices->pair(devices->newPairingCode(), QStringLiteral("bench"), &problem);
        if (!token) {
            std::fprintf(stderr, "cannot pair: %s\n", qPrintable(problem));
            std::exit(1);
        }
        phoneHeaders = {{"Cookie", "talvorw_device=" + token->toStdString()}};
    }

    ~ServedNotebook()
    {
        server.reset();
        notebookThread.quit();
        notebookThread.wait();
    }

    std::unique_ptr<httplib::SSLClient> phone() const
    {
        auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        client->enable_server_certificate_verification(false);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        client->set_read_timeout(30, 0);
        return client;
    }
};

std::unique_ptr<ServedNotebook> served;

std::string pagePath(int64_t request)
{
    return "/api/page/" + std::to_string(kFirstLevelFourPage + (request * 97) % kLevelFourPages);
}

// Pages on level 4 in turn, each thread on its own kept connection.
void readPages(benchmark::State &state)
{
    const std::unique_ptr<httplib::SSLClient> phone = served->phone();
    int64_t request = state.thread_index() * 13;
    int64_t bytes = 0;
    for (auto _ : state) {
        const httplib::Result answer = phone->Get(pagePath(request++), served->phoneHeaders);
        if (!answer || answer->status != 200) {
            state.SkipWithError("a page was not served");
            break;
        }
        bytes += int64_t(answer->body.size());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}

void BM_PageKeptConnection(benchmark::State &state)
{
    readPages(state);
}

void BM_FiftyReaders(benchmark::State &state)
{
    readPages(state);
}

void BM_PageNewConnection(benchmark::State &state)
{
    int64_t request = 0;
    for (auto _ : state) {
        const httplib::Result answer = served->phone()->Get(pagePath(request++), served->phoneHeaders);
        if (!answer || answer->status != 200) {
            state.SkipWithError("a page was not served");
            break;
        }
    }
}

// What the server adds to: the same pages read on this thread, straight from the notebook.
void BM_PageRead(benchmark::State &state)
{
    int64_t request = 0;
    for (auto _ : state) {
        const std::optional<PhonePage> page =
            served->notebook->page(kFirstLevelFourPage + int((request++ * 97) % kLevelFourPages));
        benchmark::DoNotOptimize(page);
    }
}

void BM_Search(benchmark::State &state)
{
    const std::unique_ptr<httplib::SSLClient> phone = served->phone();
    const std::string path =
        "/api/search?q=" + QUrl::toPercentEncoding(QStringLiteral("ノート 12345 の")).toStdString();
    for (auto _ : state) {
        const httplib::Result answer = phone->Get(path, served->phoneHeaders);
        if (!answer || answer->status != 200 || answer->body.find("12345") == std::string::npos) {
            state.SkipWithError("the search found nothing");
            break;
        }
    }
}

// From PhoneServer::notesChanged on this thread to the stream's bytes on a phone's thread.
void BM_ChangeToPhone(benchmark::State &state)
{
    std::mutex mutex;
    std::condition_variable told;
    std::string received;
    std::atomic<bool> done = false;
    std::thread phone([&] {
        const std::unique_ptr<httplib::SSLClient> client = served->phone();
        client->Get("/api/events", served->phoneHeaders, [&](const char *data, size_t length) {
            {
                std::lock_guard lock(mutex);
                received.append(data, length);
            }
            told.notify_all();
            return !done;
        });
    });
    {
        std::unique_lock lock(mutex);
        told.wait(lock, [&] { return received.find("retry:") != std::string::npos; });
    }
    int note = 2;
    for (auto _ : state) {
        const std::string expected = "{\"notes\":[" + std::to_string(note) + "]}";
        served->server->notesChanged({note});
        std::unique_lock lock(mutex);
        told.wait(lock, [&] { return received.find(expected) != std::string::npos; });
        received.clear();
        note = note % kLastNote + 1;
    }
    done = true;
    // The stream ends at the next keep-alive comment or change; a change ends it now.
    served->server->notesChanged({1});
    phone.join();
}

// A note's save as the notebook's thread makes it (its text, then the push to open pages).
void saveNotes(benchmark::State &state)
{
    const NoteStore store(served->dir.path() + QStringLiteral("/notebook"));
    int64_t round = 0;
    for (auto _ : state) {
        const int note = 2 + int(round % 1000);
        const QString text = QStringLiteral("保存 %1").arg(round++);
        if (served->notebook->save(note, text, PhoneNotebook::hashOf(store.currentBytes(note))).status
            != PhoneSaveStatus::Saved) {
            state.SkipWithError("a save failed");
            break;
        }
    }
}

void BM_SaveNoPhoneOpen(benchmark::State &state)
{
    saveNotes(state);
}

// A hundred phones' pages open, as many devices as a device's streams allow, each stream
// on its own connection and thread.
void BM_SaveHundredPhonesOpen(benchmark::State &state)
{
    constexpr int kStreams = 100;
    constexpr int kStreamsPerDevice = 4;
    std::mutex mutex;
    std::condition_variable greeted;
    int open = 0;
    std::atomic<bool> done = false;
    std::vector<std::thread> phones;
    httplib::Headers device;
    for (int i = 0; i < kStreams; ++i) {
        if (i % kStreamsPerDevice == 0) {
            QString problem;
            const std::optional<QString> token =
                served->devices->pair(served->devices->newPairingCode(), QStringLiteral("phone %1").arg(i), &problem);
            device = {{"Cookie", "talvorw_device=" + token.value_or(QString()).toStdString()}};
        }
        phones.emplace_back([&, headers = device] {
            const std::unique_ptr<httplib::SSLClient> client = served->phone();
            bool counted = false;
            client->Get("/api/events", headers, [&](const char *, size_t) {
                if (!counted) {
                    counted = true;
                    std::lock_guard lock(mutex);
                    ++open;
                    greeted.notify_all();
                }
                return !done;
            });
        });
    }
    {
        std::unique_lock lock(mutex);
        if (!greeted.wait_for(lock, std::chrono::seconds(60), [&] { return open == kStreams; })) {
            state.SkipWithError("not every phone's page opened");
        }
    }
    saveNotes(state);
    done = true;
    served->server->notesChanged({1});
    for (std::thread &phone : phones)
        phone.join();
}

BENCHMARK(BM_PageRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PageKeptConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PageNewConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FiftyReaders)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(50);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChangeToPhone)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveNoPhoneOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveHundredPhonesOpen)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (!startBenchmarks(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    served = std::make_unique<ServedNotebook>();

    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printRatio("page over TLS / page read", reporter.milliseconds("BM_PageKeptConnection"),
               reporter.milliseconds("BM_PageRead"));
    printRatio("new connection / kept connection", reporter.milliseconds("BM_PageNewConnection"),
               reporter.milliseconds("BM_PageKeptConnection"));
    if (const std::optional<double> fifty = reporter.milliseconds("BM_FiftyReaders"))
        std::printf("%-38s %5.0f pages/s\n", "fifty readers together", 1000.0 / *fifty); // the wall time per page of all
    printFrameCheck("a change until a phone has it", reporter.milliseconds("BM_ChangeToPhone"));
    printRatio("a save with 100 phones open / with none", reporter.milliseconds("BM_SaveHundredPhonesOpen"),
               reporter.milliseconds("BM_SaveNoPhoneOpen"));
    served.reset();
    benchmark::Shutdown();
    return 0;
}
