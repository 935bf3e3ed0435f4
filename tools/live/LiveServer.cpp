#include "tools/live/LiveServer.h"

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "tools/live/LivePage.h"
#include "tools/live/RequestGate.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A request must arrive whole within this, and every write must be taken by
// the client within it: a client that stalls is dropped, not waited for.
const std::chrono::seconds kIoDeadline(10);
// A comment line on each idle event stream, so that one whose client is
// gone is found and closed.
const std::chrono::seconds kHeartbeat(15);
const std::size_t kLargestRequestHeader = 8192;
const int kMostConnections = 32;
const std::size_t kMostEventStreams = 8;
// Events queued for a client that does not read are dropped with the client.
const std::size_t kMostPendingEventBytes = std::size_t(8) << 20;
// How long stopping waits for the pages to take their last events.
const std::chrono::milliseconds kDrainDeadline(1000);
const std::chrono::milliseconds kDrainStep(10);

const char kContentSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src data:; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

template <typename Message>
void setCommonHeaders(Message& message) {
    message.set(http::field::server, "zocap");
    message.set(http::field::cache_control, "no-store");
    message.set("X-Content-Type-Options", "nosniff");
    message.set("Referrer-Policy", "no-referrer");
    message.set("Content-Security-Policy", kContentSecurityPolicy);
}

class EventStream;

}  // namespace

struct LiveServer::Impl {
    explicit Impl(LiveFeed& f) : feed(f) {}

    LiveFeed& feed;
    std::string token;
    uint16_t port = 0;
    // Touched on the server's thread only; declared before the context,
    // whose end destroys the connections that count themselves here.
    int connections = 0;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::set<std::shared_ptr<EventStream>> streams;
    std::thread thread;

    void accept();
    void wakeStreams();
    // Stops once every page has its last events, or at the deadline.
    void drain(std::chrono::steady_clock::time_point deadline);
    std::unique_ptr<asio::steady_timer> drainTimer;
};

namespace {

class EventStream : public std::enable_shared_from_this<EventStream> {
public:
    EventStream(beast::tcp_stream&& stream, LiveServer::Impl& server)
        : stream_(std::move(stream)), server_(server), heartbeat_(server.io) {}

    void begin(std::string header) {
        pending_ = std::move(header);
        pull();
        watchForClose();
        armHeartbeat();
    }

    void pull() {
        for (const LiveEvent& event : server_.feed.eventsAfter(lastId_, lastId_))
            pending_ += "id: " + std::to_string(event.id) + "\ndata: " + event.json + "\n\n";
        flush();
    }

    // Sends what is left, then closes.
    void finish() {
        finishing_ = true;
        pull();
        if (!writing_) close();
    }

    void close() {
        if (closed_) return;
        closed_ = true;
        heartbeat_.cancel();
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
        server_.streams.erase(shared_from_this());
    }

private:
    void flush() {
        if (closed_ || writing_ || pending_.empty()) return;
        if (pending_.size() > kMostPendingEventBytes) {
            close();
            return;
        }
        writing_ = true;
        out_.swap(pending_);
        pending_.clear();
        stream_.expires_after(kIoDeadline);
        asio::async_write(stream_, asio::buffer(out_),
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              self->writing_ = false;
                              self->out_.clear();
                              if (error) {
                                  self->close();
                                  return;
                              }
                              self->flush();
                              if (self->finishing_ && !self->writing_) self->close();
                          });
    }

    // The client sends nothing more on an event stream: readable means gone.
    void watchForClose() {
        stream_.socket().async_wait(tcp::socket::wait_read,
                                    [self = shared_from_this()](beast::error_code) { self->close(); });
    }

    void armHeartbeat() {
        heartbeat_.expires_after(kHeartbeat);
        heartbeat_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error || self->closed_) return;
            self->pending_ += ":\n\n";
            self->flush();
            self->armHeartbeat();
        });
    }

    beast::tcp_stream stream_;
    LiveServer::Impl& server_;
    asio::steady_timer heartbeat_;
    uint64_t lastId_ = LiveFeed::kSnapshot;
    std::string pending_, out_;
    bool writing_ = false, closed_ = false, finishing_ = false;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket&& socket, LiveServer::Impl& server) : stream_(std::move(socket)), server_(server) {
        ++server_.connections;
    }
    ~Connection() { --server_.connections; }

    void readRequest() {
        parser_.emplace();
        parser_->header_limit(kLargestRequestHeader);
        parser_->body_limit(0);
        stream_.expires_after(kIoDeadline);
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) {
                self->shut();
                return;
            }
            self->answer();
        });
    }

private:
    using Request = http::request<http::empty_body>;

    void answer() {
        const Request& request = parser_->get();
        const LiveRoute route = routeLiveRequest(std::string(request.method_string()), std::string(request.target()),
                                                 std::string(request[http::field::host]), server_.token, server_.port);
        switch (route) {
            case LiveRoute::Page: return send(http::status::ok, "text/html; charset=utf-8", livePageHtml());
            case LiveRoute::Script: return send(http::status::ok, "text/javascript; charset=utf-8", livePageScript());
            case LiveRoute::Style: return send(http::status::ok, "text/css; charset=utf-8", livePageStyle());
            case LiveRoute::Events: return openEventStream();
            case LiveRoute::WrongHost:
                return send(http::status::forbidden, "text/plain; charset=utf-8",
                            "forbidden: this server answers requests for 127.0.0.1 only\n");
            case LiveRoute::WrongMethod:
                return send(http::status::method_not_allowed, "text/plain; charset=utf-8", "only GET and HEAD\n");
            case LiveRoute::NotFound: break;
        }
        send(http::status::not_found, "text/plain; charset=utf-8", "not found\n");
    }

    void send(http::status status, const char* type, std::string body) {
        const Request& request = parser_->get();
        const bool keepAlive = request.keep_alive() && status == http::status::ok;
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        setCommonHeaders(*response);
        response->set(http::field::content_type, type);
        response->keep_alive(keepAlive);
        if (status == http::status::method_not_allowed) response->set(http::field::allow, "GET, HEAD");
        const std::size_t length = body.size();
        if (request.method() != http::verb::head) response->body() = std::move(body);
        response->content_length(length);
        stream_.expires_after(kIoDeadline);
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response, keepAlive](beast::error_code error, std::size_t) {
                              if (error || !keepAlive) {
                                  self->shut();
                                  return;
                              }
                              self->readRequest();
                          });
    }

    void openEventStream() {
        const Request& request = parser_->get();
        if (server_.streams.size() >= kMostEventStreams) {
            send(http::status::service_unavailable, "text/plain; charset=utf-8", "too many pages open\n");
            return;
        }
        http::response<http::empty_body> response(http::status::ok, request.version());
        setCommonHeaders(response);
        response.set(http::field::content_type, "text/event-stream");
        response.keep_alive(false);
        std::string header;
        for (const auto& field : response.base()) {
            header += std::string(field.name_string()) + ": " + std::string(field.value()) + "\r\n";
        }
        header = "HTTP/1.1 200 OK\r\n" + header + "\r\n";
        if (request.method() == http::verb::head) {
            send(http::status::ok, "text/event-stream", std::string());
            return;
        }
        // A new page learns how soon to come back after a dropped stream.
        header += "retry: 1000\n\n";
        auto stream = std::make_shared<EventStream>(std::move(stream_), server_);
        server_.streams.insert(stream);
        stream->begin(std::move(header));
    }

    void shut() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    LiveServer::Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
};

}  // namespace

void LiveServer::Impl::accept() {
    acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (!error) {
            if (connections >= kMostConnections) {
                beast::error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<Connection>(std::move(socket), *this)->readRequest();
            }
        }
        accept();
    });
}

void LiveServer::Impl::wakeStreams() {
    // Copied: a stream whose write fails leaves the set.
    const std::set<std::shared_ptr<EventStream>> current = streams;
    for (const auto& stream : current) stream->pull();
}

void LiveServer::Impl::drain(std::chrono::steady_clock::time_point deadline) {
    if (streams.empty() || std::chrono::steady_clock::now() >= deadline) {
        const std::set<std::shared_ptr<EventStream>> current = streams;
        for (const auto& stream : current) stream->close();
        io.stop();
        return;
    }
    drainTimer->expires_after(kDrainStep);
    drainTimer->async_wait([this, deadline](beast::error_code) { drain(deadline); });
}

LiveServer::LiveServer(LiveFeed& feed) : impl_(new Impl(feed)) {}

LiveServer::~LiveServer() { stop(); }

bool LiveServer::start(uint16_t port, std::string& error) {
    impl_->token = newLiveToken();
    if (impl_->token.empty()) {
        error = "the system gave no random bytes for the page's token";
        return false;
    }
    beast::error_code code;
    const tcp::endpoint loopback(asio::ip::address_v4::loopback(), port);
    impl_->acceptor.open(loopback.protocol(), code);
    if (!code) impl_->acceptor.bind(loopback, code);
    if (!code) impl_->acceptor.listen(asio::socket_base::max_listen_connections, code);
    if (code) {
        error = "cannot serve the page on 127.0.0.1:" + std::to_string(port) + ": " + code.message();
        impl_->acceptor.close(code);
        return false;
    }
    impl_->port = impl_->acceptor.local_endpoint(code).port();
    Impl* server = impl_.get();
    impl_->feed.setListener([server] { asio::post(server->io, [server] { server->wakeStreams(); }); });
    impl_->accept();
    impl_->thread = std::thread([server] { server->io.run(); });
    return true;
}

void LiveServer::stop() {
    if (!impl_->thread.joinable()) return;
    impl_->feed.setListener(nullptr);
    Impl* server = impl_.get();
    asio::post(server->io, [server] {
        beast::error_code ignored;
        server->acceptor.close(ignored);
        const std::set<std::shared_ptr<EventStream>> current = server->streams;
        for (const auto& stream : current) stream->finish();
        server->drainTimer = std::make_unique<asio::steady_timer>(server->io);
        server->drain(std::chrono::steady_clock::now() + kDrainDeadline);
    });
    impl_->thread.join();
}

uint16_t LiveServer::port() const { return impl_->port; }

const std::string& LiveServer::token() const { return impl_->token; }

std::string LiveServer::address() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + "/" + impl_->token + "/";
}
