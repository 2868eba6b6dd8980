#pragma once

#include "attemptlimiter.h"
#include "ownerthreadcalls.h"
#include "requestchecks.h"

#include <QString>
#include <functional>
#include <httplib.h>
#include <optional>

namespace talvorw {

class ChangeFeed;
class PairedDevices;
class PhoneNotebook;

// The answers to the phone's requests, for one run of the server. Every request is checked
// before it is answered: a banned address, a Host the server does not serve, a missing or
// unknown device token (except on the pairing routes), and for a write a foreign Origin, a
// body that is no JSON and a wrong CSRF token are refused. Each answer carries headers
// that keep the page from being framed, sniffed or loading anything from elsewhere.
class PhoneRequests {
public:
    struct Setup {
        ServedOrigins origins;
        QString fingerprint; // empty when served without TLS
        bool https = true;
        std::function<void()> devicePaired; // on a worker thread
    };

    PhoneRequests(PhoneNotebook &notebook, PairedDevices &devices, ChangeFeed &feed, Setup setup);

    void install(httplib::Server &server);
    // Workers waiting for the notebook give up; call before stopping the server.
    void stop();

private:
    // Whether the request was refused (and answered): banned address, foreign Host, no device
    // token, and for a write a foreign Origin, no JSON or a wrong CSRF token.
    bool refused(const httplib::Request &request, httplib::Response &response);
    // A write's handler that runs once the request passed the checks.
    httplib::Server::Handler checkedWrite(void (PhoneRequests::*answer)(const httplib::Request &, httplib::Response &));
    void noSuchRoute(const httplib::Request &request, httplib::Response &response);
    // Answers a failed attempt, counted against the address: slowed, then banned.
    void answerFailure(const httplib::Request &request, httplib::Response &response, int status, const QString &why);

    void pairPage(httplib::Response &response) const;
    void pair(const httplib::Request &request, httplib::Response &response);
    void session(const httplib::Request &request, httplib::Response &response);
    void page(const httplib::Request &request, httplib::Response &response);
    void save(const httplib::Request &request, httplib::Response &response);
    void search(const httplib::Request &request, httplib::Response &response);
    void events(const httplib::Request &request, httplib::Response &response);

    // The work's result from the notebook's thread, or nullopt after answering 503.
    template <typename Result>
    std::optional<Result> onNotebook(httplib::Response &response, std::function<Result()> work);

    PhoneNotebook &m_notebook;
    PairedDevices &m_devices;
    ChangeFeed &m_feed;
    Setup m_setup;
    OwnerThreadCalls m_calls;
    AttemptLimiter m_limiter;
    CsrfTokens m_csrf;
};

} // namespace talvorw
