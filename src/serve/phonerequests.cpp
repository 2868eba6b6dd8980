/*
 * Connects the phone's HTTP routes to the notebook, the paired devices and the change feed.
 * Requests pass one chain of checks: those without a body before routing, writes inside their
 * handler once the body is read. A handler then parses its input, runs the notebook work through
 * m_calls with a time limit, and answers in JSON. A phone first pairs to get its cookie, then asks
 * for the session to get the CSRF token that its later writes must carry.
 */
#include "phonerequests.h"

#include "changefeed.h"
#include "paireddevices.h"
#include "phonejson.h"
#include "phonenotebook.h"
#include "secrets.h"
#include "webfiles.h"

#include <notestore.h>

#include <thread>

namespace talvorw {

namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

constexpr char kJson[] = "application/json; charset=utf-8";
// The same bound PhoneNotebook::hasPage keeps, so the two must change together. Saves use
// kLastNote instead, since the lowest notes can be edited though they have no page.
constexpr int kLastPageNote = 1464;
// Counted in UTF-16 units, as QString::size counts.
constexpr int kLongestQuery = 1000;
// Long enough for a search over a full notebook on a slow disk; a desktop busy for longer
// than this gets its phone told to try again rather than holding a worker on and on.
constexpr std::chrono::milliseconds kNotebookPatience{10'000};
// In seconds, 365 days of 86,400 each; a string because it is pasted into the cookie header.
constexpr char kDeviceCookieLifetime[] = "31536000";

QString bannedWhy()
{
    return QStringLiteral("失敗が続いたため、この端末からの接続をしばらく受け付けません");
}

void answer(Response &response, int status, const QByteArray &json)
{
    response.status = status;
    response.set_content(json.toStdString(), kJson);
}

void refuse(Response &response, int status, const QString &why)
{
    answer(response, status, errorJson(why));
}

// A note number as the phone writes it: decimal digits, no sign, no leading zero, no more
// than `last`; 0 for anything else (a path, an overflow, an encoded slash).
int noteNumberOf(const std::string &text, int last)
{
    // Five digits make at most 99999, so the sum below cannot overflow an int. With `last` at
    // 1464, "1464" gives 1464, while "1465", "07" and "0" give 0.
    if (text.empty() || text.size() > 5 || text[0] == '0')
        return 0;
    int number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + (c - '0');
    }
    return number <= last ? number : 0;
}

// The routes a phone reaches before it has a device token.
bool isPairingRoute(const Request &request)
{
    if (request.method == "POST")
        return request.path == "/api/pair";
    // The icon has no route and ends as a 404. Listing it here lets a browser that asks for it
    // unprompted get that answer without a device token.
    return request.path == "/pair" || request.path == "/pair.js" || request.path == "/style.css"
        || request.path == "/favicon.ico";
}

// The methods whose body the library reads before a route's handler runs.
bool isWrite(const Request &request)
{
    return request.method == "POST" || request.method == "PUT" || request.method == "PATCH"
        || request.method == "DELETE";
}

// The CSRF token and the event streams are tied to this hash, not to the token itself. It has to
// be computed just as in refused(), or the CSRF token handed out by the session would not be
// accepted there.
QByteArray tokenHashOf(const Request &request)
{
    return sha256Hex(deviceTokenOf(request.get_header_value("Cookie")).toUtf8());
}

// The callers pass fixed names, so no part of the request's path chooses the file.
void serveFile(Response &response, const QString &name)
{
    if (const std::optional<WebFile> file = webFile(name))
        response.set_content(file->bytes.toStdString(), file->contentType);
    else
        refuse(response, 404, QStringLiteral("見つかりません"));
}

QString firstLine(const QString &text)
{
    return text.section(QLatin1Char('\n'), 0, 0);
}

} // namespace

PhoneRequests::PhoneRequests(PhoneNotebook &notebook, PairedDevices &devices, ChangeFeed &feed, Setup setup)
    : m_notebook(notebook),
      m_devices(devices),
      m_feed(feed),
      m_setup(std::move(setup)),
      m_calls(notebook, kNotebookPatience)
{
}

void PhoneRequests::stop()
{
    m_calls.stop();
}

void PhoneRequests::install(httplib::Server &server)
{
    // The page may load scripts, styles and data from this server alone and cannot be framed by
    // another. no-store keeps note texts out of the browser's cache.
    server.set_default_headers({
        {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    });
    // A write is checked once its body is read: refused before, it would leave the body
    // on the connection, to be read as the next request, whose answer the browser would
    // take for that of its own next request there.
    server.set_pre_routing_handler([this](const Request &request, Response &response) {
        // Handled ends the request with the answer refused() has filled in. For a write the left
        // side is false, so refused() is not run here and a failed attempt is counted once, in
        // checkedWrite.
        return !isWrite(request) && refused(request, response) ? HandlerResponse::Handled : HandlerResponse::Unhandled;
    });
    // The library's own refusals (no such route, a body too large, a request it cannot
    // read) get a JSON reason like every other.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const Request &, Response &response) {
        // The library calls this for error answers of the handlers too; a body means the reason is
        // already there and must stay.
        if (!response.body.empty())
            return HandlerResponse::Unhandled;
        switch (response.status) {
        case 404:
            refuse(response, 404, QStringLiteral("見つかりません"));
            break;
        case 413:
            refuse(response, 413, QStringLiteral("本文が大きすぎます（1 MB まで）"));
            break;
        default:
            refuse(response, response.status, QStringLiteral("要求を受け付けられません"));
        }
        return HandlerResponse::Handled;
    }));

    server.Get("/pair", [this](const Request &, Response &response) { pairPage(response); });
    server.Get("/pair.js", [](const Request &, Response &response) { serveFile(response, QStringLiteral("pair.js")); });
    server.Get("/style.css", [](const Request &, Response &response) { serveFile(response, QStringLiteral("style.css")); });
    server.Post("/api/pair", checkedWrite(&PhoneRequests::pair));
    server.Get("/", [](const Request &, Response &response) { serveFile(response, QStringLiteral("index.html")); });
    server.Get("/app.js", [](const Request &, Response &response) { serveFile(response, QStringLiteral("app.js")); });
    server.Get("/api/session", [this](const Request &request, Response &response) { session(request, response); });
    // The pattern takes whatever follows the slash, so a malformed number reaches the handler and
    // gets the reason that fits a page.
    server.Get("/api/page/(.*)", [this](const Request &request, Response &response) { page(request, response); });
    server.Put("/api/note/(.*)", checkedWrite(&PhoneRequests::save));
    server.Get("/api/search", [this](const Request &request, Response &response) { search(request, response); });
    server.Get("/api/events", [this](const Request &request, Response &response) { events(request, response); });
    // Every other write, after the same checks.
    const httplib::Server::Handler noSuchRoute = checkedWrite(&PhoneRequests::noSuchRoute);
    // These must stay last: httplib takes the first pattern that matches in order of registration,
    // and ".*" would otherwise swallow /api/pair and /api/note.
    server.Post(".*", noSuchRoute);
    server.Put(".*", noSuchRoute);
    server.Patch(".*", noSuchRoute);
    server.Delete(".*", noSuchRoute);
}

// Wraps a member function so that it runs only when the checks pass. The handler holds `this`, so
// this object must outlive the server's use of it.
httplib::Server::Handler PhoneRequests::checkedWrite(void (PhoneRequests::*answer)(const Request &, Response &))
{
    return [this, answer](const Request &request, Response &response) {
        if (!refused(request, response))
            (this->*answer)(request, response);
    };
}

void PhoneRequests::noSuchRoute(const Request &, Response &response)
{
    refuse(response, 404, QStringLiteral("見つかりません"));
}

// Returns true once it has filled in a refusal, and the caller must then leave the response alone.
// The checks run from ban to Host, to Origin and content type for writes, to device token, to CSRF
// token. Pairing routes leave after the content type but still go through everything before it.
bool PhoneRequests::refused(const Request &request, Response &response)
{
    if (m_limiter.isBanned(request.remote_addr)) {
        refuse(response, 429, bannedWhy());
        return true;
    }
    if (!m_setup.origins.allowsHost(request.get_header_value("Host"))) {
        refuse(response, 421, QStringLiteral("このアドレスでは応答しません"));
        return true;
    }
    if (isWrite(request)) {
        if (!m_setup.origins.allowsOrigin(request.get_header_value("Origin"))) {
            refuse(response, 403, QStringLiteral("ほかのサイトからの書き込みは受け付けません"));
            return true;
        }
        // Tests the start of the header, so "application/json; charset=utf-8" passes as well. An
        // HTML form cannot send this type.
        if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
            refuse(response, 415, QStringLiteral("本文は JSON で送ってください"));
            return true;
        }
    }
    // A phone that is still pairing has neither a cookie nor a CSRF token, so the remaining checks
    // cannot apply to it.
    if (isPairingRoute(request))
        return false;
    const QString notPaired = QStringLiteral("この端末はつながっていません。パソコンに表示されるQRコードから接続してください。");
    const QString token = deviceTokenOf(request.get_header_value("Cookie"));
    // A request with no token at all guesses at nothing: it is refused, not counted. A page
    // elsewhere that makes the phone's browser ask (without the cookie, which SameSite
    // keeps back) must not get the paired phone's own address banned.
    if (token.isEmpty()) {
        refuse(response, 401, notPaired);
        return true;
    }
    // An unknown token, unlike a missing one, counts as a failed attempt. A device that was
    // removed but still sends its old cookie ends up here too.
    if (!m_devices.deviceOfToken(token)) {
        answerFailure(request, response, 401, notPaired);
        return true;
    }
    // The expected token belongs to this device's hash, so a page has to fetch /api/session before
    // its first write.
    if (isWrite(request) && !m_csrf.accepts(request.get_header_value("X-CSRF-Token"), sha256Hex(token.toUtf8()))) {
        refuse(response, 403, QStringLiteral("ページを開き直してください（確認用のトークンが違います）"));
        return true;
    }
    return false;
}

// Counts the failure and lets the limiter choose how to answer. Late holds this worker thread for
// kDelay and must be followed by answered(); Refused replaces the caller's status and reason with
// the ban's 429.
void PhoneRequests::answerFailure(const Request &request, Response &response, int status, const QString &why)
{
    switch (m_limiter.failed(request.remote_addr)) {
    case AttemptLimiter::Answer::Late:
        std::this_thread::sleep_for(AttemptLimiter::kDelay);
        m_limiter.answered(request.remote_addr);
        refuse(response, status, why);
        break;
    case AttemptLimiter::Answer::Now:
        refuse(response, status, why);
        break;
    case AttemptLimiter::Answer::Refused:
        refuse(response, 429, bannedWhy());
        break;
    }
}

// nullopt means the notebook gave no result in time and the 503 is already filled in, so callers
// simply return.
template <typename Result>
std::optional<Result> PhoneRequests::onNotebook(Response &response, std::function<Result()> work)
{
    std::optional<Result> result = m_calls.run<Result>(std::move(work));
    if (!result) {
        refuse(response, 503, QStringLiteral("ノートブックが応答しません。少し待ってからもう一度お試しください。"));
        response.set_header("Retry-After", "5");
    }
    return result;
}

void PhoneRequests::pairPage(Response &response) const
{
    // The namespace is spelled out because the member of the same name hides the free function.
    const QByteArray page = talvorw::pairPage(m_setup.fingerprint);
    if (page.isEmpty())
        refuse(response, 404, QStringLiteral("見つかりません"));
    else
        response.set_content(page.toStdString(), "text/html; charset=utf-8");
}

void PhoneRequests::pair(const Request &request, Response &response)
{
    QString problem;
    const std::optional<PairRequest> body = pairRequestOf(request.body, &problem);
    // A malformed body gets a plain 400 and is not counted; a code that does not pair goes through
    // answerFailure and is.
    if (!body) {
        refuse(response, 400, problem);
        return;
    }
    const std::optional<QString> token = m_devices.pair(body->code, body->name, &problem);
    if (!token) {
        answerFailure(request, response, 403, problem);
        return;
    }
    // HttpOnly hides the token from the page's own scripts, which is why the session hands them a
    // separate CSRF token.
    std::string cookie = std::string(kDeviceCookie) + '=' + token->toStdString()
        + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + kDeviceCookieLifetime;
    // Over plain HTTP a browser would not send a Secure cookie back, and the phone would seem
    // unpaired right after pairing.
    if (m_setup.https)
        cookie += "; Secure";
    response.set_header("Set-Cookie", cookie);
    answer(response, 200, QByteArrayLiteral("{\"ok\":true}"));
    // Runs on the server's worker thread, before the library sends the answer, so the callback
    // must not assume the notebook's thread or take long.
    if (m_setup.devicePaired)
        m_setup.devicePaired();
}

void PhoneRequests::session(const Request &request, Response &response)
{
    PhoneNotebook &notebook = m_notebook;
    const std::optional<QString> title = onNotebook<QString>(response, [&notebook] {
        // Note 1 has a page, so the empty title is only a fallback. An unreadable top note also
        // gives an empty title, as its cell's text is then empty.
        const std::optional<PhonePage> root = notebook.page(1);
        return root ? firstLine(root->centerCell.text) : QString();
    });
    if (title)
        answer(response, 200, sessionJson(m_csrf.tokenFor(tokenHashOf(request)), m_setup.fingerprint, *title));
}

void PhoneRequests::page(const Request &request, Response &response)
{
    const int center = noteNumberOf(request.matches[1], kLastPageNote);
    if (center == 0) {
        refuse(response, 404, QStringLiteral("そのページはありません"));
        return;
    }
    PhoneNotebook &notebook = m_notebook;
    // The outer optional tells whether the notebook answered at all, the inner one whether the
    // page exists; the first case already has its 503.
    const std::optional<std::optional<PhonePage>> page =
        onNotebook<std::optional<PhonePage>>(response, [&notebook, center] { return notebook.page(center); });
    if (!page)
        return;
    if (*page)
        answer(response, 200, pageJson(**page));
    else
        refuse(response, 404, QStringLiteral("そのページはありません"));
}

void PhoneRequests::save(const Request &request, Response &response)
{
    const int note = noteNumberOf(request.matches[1], kLastNote);
    if (note == 0) {
        refuse(response, 404, QStringLiteral("そのノートはありません"));
        return;
    }
    QString problem;
    const std::optional<SaveRequest> body = saveRequestOf(request.body, &problem);
    if (!body) {
        refuse(response, 400, problem);
        return;
    }
    PhoneNotebook &notebook = m_notebook;
    // Text and base are copied into the work, and `notebook` refers to the member's object, so the
    // work holds nothing that lives on this handler's stack.
    const std::optional<PhoneSave> saved = onNotebook<PhoneSave>(
        response, [&notebook, note, text = body->text, base = body->base] { return notebook.save(note, text, base); });
    // A conflict is a 200, since the phone's text was kept in a copy; the phone tells the cases
    // apart by "status". A 500 carries the same JSON shape, and the error handler leaves it alone
    // because it has a body.
    if (saved)
        answer(response, saved->status == PhoneSaveStatus::Failed ? 500 : 200, saveJson(*saved));
}

void PhoneRequests::search(const Request &request, Response &response)
{
    // A missing "q" reads as an empty string, which the notebook answers with no hits.
    const QString query = QString::fromStdString(request.get_param_value("q"));
    if (query.size() > kLongestQuery) {
        refuse(response, 400, QStringLiteral("検索語が長すぎます"));
        return;
    }
    PhoneNotebook &notebook = m_notebook;
    const std::optional<std::vector<PhoneHit>> hits =
        onNotebook<std::vector<PhoneHit>>(response, [&notebook, query] { return notebook.search(query); });
    if (hits)
        answer(response, 200, hitsJson(*hits));
}

void PhoneRequests::events(const Request &request, Response &response)
{
    // Opened under the device's token hash; null means no further stream is to be had now, and the
    // phone is told to wait 30 seconds.
    const std::shared_ptr<ChangeFeed::Stream> stream = m_feed.open(tokenHashOf(request).toStdString());
    if (!stream) {
        refuse(response, 503, QStringLiteral("同時に開ける画面の数を超えました"));
        response.set_header("Retry-After", "30");
        return;
    }
    ChangeFeed &feed = m_feed;
    // The library calls the provider again and again for the next piece. When the feed has no
    // more, done() closes the stream in good order; a failed write returns false and drops the
    // connection. The last callback hands the stream back to the feed in both cases. Both lambdas
    // refer to the feed, which must therefore outlive the open connections.
    response.set_chunked_content_provider(
        "text/event-stream",
        [&feed, stream](size_t, httplib::DataSink &sink) {
            const std::optional<std::string> text = feed.next(*stream);
            if (!text) {
                sink.done();
                return true;
            }
            return sink.write(text->data(), text->size());
        },
        [&feed, stream](bool) { feed.release(stream); });
}

} // namespace talvorw
