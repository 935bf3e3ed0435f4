// The live page's server as a browser and a stranger reach it: the page and
// its parts behind the token and the loopback Host only, and the events of
// the feed pushed to every page as they come.
#include <chrono>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "tools/live/LiveFeed.h"
#include "tools/live/LiveServer.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

struct Reply {
    int status = 0;
    std::string head, body;
};

// One request on a connection of its own, read to the server's close.
Reply fetch(uint16_t port, const std::string& method, const std::string& target, const std::string& host) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    asio::write(socket, asio::buffer(request));
    std::string whole;
    boost::system::error_code error;
    char chunk[4096];
    for (;;) {
        std::size_t got = socket.read_some(asio::buffer(chunk), error);
        whole.append(chunk, got);
        if (error) break;
    }
    Reply reply;
    const std::size_t end = whole.find("\r\n\r\n");
    if (end == std::string::npos || whole.size() < 12) return reply;
    reply.head = whole.substr(0, end);
    reply.body = whole.substr(end + 4);
    reply.status = std::stoi(whole.substr(9, 3));
    return reply;
}

// An event stream read line by line, as EventSource reads it.
class EventReader {
public:
    EventReader(uint16_t port, const std::string& token) : socket_(io_) {
        socket_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        const std::string request = "GET /" + token + "/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nAccept: text/event-stream\r\n\r\n";
        asio::write(socket_, asio::buffer(request));
        asio::read_until(socket_, buffer_, "\r\n\r\n");
        std::istream in(&buffer_);
        std::string line;
        while (std::getline(in, line) && line != "\r") head_ += line + "\n";
    }

    const std::string& head() const { return head_; }

    // The data of the next event (comments and retry lines skipped).
    std::string next() {
        for (;;) {
            asio::read_until(socket_, buffer_, "\n\n");
            std::istream in(&buffer_);
            std::string line, data;
            while (std::getline(in, line) && !line.empty())
                if (line.compare(0, 6, "data: ") == 0) data = line.substr(6);
            if (!data.empty()) return data;
        }
    }

private:
    asio::io_context io_;
    tcp::socket socket_;
    asio::streambuf buffer_;
    std::string head_;
};

class LiveServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(0, error)) << error;
        host = "127.0.0.1:" + std::to_string(server.port());
        base = "/" + server.token() + "/";
    }

    LiveFeed feed;
    LiveServer server{feed};
    std::string host, base;
};

GreyImage stripes(int width, int height) {
    GreyImage image{width, height, 500, 500, std::vector<unsigned char>(static_cast<std::size_t>(width) * height)};
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = (i / 3) % 2 ? 40 : 220;
    return image;
}

TEST_F(LiveServerTest, AddressNamesLoopbackThePortAndARandomToken) {
    EXPECT_EQ(server.address(), "http://127.0.0.1:" + std::to_string(server.port()) + "/" + server.token() + "/");
    EXPECT_EQ(server.token().size(), 32u);
    EXPECT_EQ(server.token().find_first_not_of("0123456789abcdef"), std::string::npos);
    LiveFeed otherFeed;
    LiveServer other(otherFeed);
    std::string error;
    ASSERT_TRUE(other.start(0, error)) << error;
    EXPECT_NE(other.token(), server.token());
    EXPECT_NE(other.port(), server.port());
}

// Bound to 127.0.0.1 itself, not to every address: another address of the
// loopback network, which a server on all addresses would answer, is refused.
TEST_F(LiveServerTest, ListensOn127001AloneNotOnEveryAddress) {
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.2"), server.port()), error);
    EXPECT_TRUE(error) << "127.0.0.2 was answered";
    tcp::socket loopback(io);
    loopback.connect(tcp::endpoint(asio::ip::address_v4::loopback(), server.port()), error);
    EXPECT_FALSE(error) << error.message();
}

TEST_F(LiveServerTest, ServesThePageItsScriptAndStyleWithAPolicyThatLoadsNothingFromElsewhere) {
    const struct {
        std::string path, type, contains;
    } parts[] = {{"", "text/html", "<script src=\"page.js\">"},
                 {"page.js", "text/javascript", "new EventSource('events')"},
                 {"page.css", "text/css", ".frame"}};
    for (const auto& part : parts) {
        Reply reply = fetch(server.port(), "GET", base + part.path, host);
        EXPECT_EQ(reply.status, 200) << part.path;
        EXPECT_NE(reply.head.find("Content-Type: " + part.type), std::string::npos) << reply.head;
        EXPECT_NE(reply.head.find("default-src 'none'"), std::string::npos) << reply.head;
        EXPECT_NE(reply.head.find("Cache-Control: no-store"), std::string::npos) << reply.head;
        EXPECT_NE(reply.body.find(part.contains), std::string::npos) << part.path;
        EXPECT_EQ(reply.body.find("http"), std::string::npos) << part.path << " names an address elsewhere";
    }
    Reply head = fetch(server.port(), "HEAD", base, host);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
    EXPECT_NE(head.head.find("Content-Length: " + std::to_string(fetch(server.port(), "GET", base, host).body.size())),
              std::string::npos);
}

TEST_F(LiveServerTest, RefusesRequestsWithoutTheTokenOrForAnotherHost) {
    const std::string port = std::to_string(server.port());
    std::string otherToken = server.token();
    otherToken[0] = otherToken[0] == 'a' ? 'b' : 'a';
    const struct {
        std::string method, target, host;
        int status;
    } cases[] = {
        {"GET", base, "localhost:" + port, 200},
        {"GET", base + "?reload=1", host, 200},
        {"GET", "/", host, 404},
        {"GET", "/page.js", host, 404},
        {"GET", "/" + server.token(), host, 404},
        {"GET", "/" + otherToken + "/", host, 404},
        {"GET", "/" + server.token().substr(0, 31) + "/", host, 404},
        {"GET", base + "../" + server.token() + "/", host, 404},
        {"GET", base + "frame/1.png", host, 404},
        {"GET", base, "attacker.example:" + port, 403},
        {"GET", base, "127.0.0.1", 403},
        {"GET", base, "127.0.0.1:1", 403},
        {"GET", base, "", 403},
        {"POST", base, host, 405},
        {"DELETE", base + "events", host, 405},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fetch(server.port(), c.method, c.target, c.host).status, c.status)
            << c.method << " " << c.target << " Host: " << c.host;
}

TEST_F(LiveServerTest, AnOversizedOrGarbledRequestIsDroppedAndTheServerServesOn) {
    for (const std::string& junk :
         {std::string(20000, 'A'), std::string("\x16\x03\x01\x02\x00", 5),
          "GET " + base + " HTTP/1.1\r\nHost: " + host + "\r\nX: " + std::string(9000, 'x') + "\r\n\r\n"}) {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), server.port()));
        boost::system::error_code error;
        asio::write(socket, asio::buffer(junk), error);
        char reply[64];
        socket.read_some(asio::buffer(reply), error);
        EXPECT_TRUE(error) << "the server kept a garbled request's connection open";
    }
    EXPECT_EQ(fetch(server.port(), "GET", base, host).status, 200);
}

TEST_F(LiveServerTest, EveryPageGetsTheSnapshotThenEachEventAsItComes) {
    feed.scanner(LiveScanner{true, "FutrDEMO0001", "FS88", "DEMO0001A"});
    EventReader first(server.port(), server.token());
    EXPECT_NE(first.head().find("Content-Type: text/event-stream"), std::string::npos) << first.head();
    EXPECT_EQ(first.next(), "{\"type\":\"reset\"}");
    EXPECT_EQ(first.next(),
              "{\"type\":\"scanner\",\"plugged\":true,\"sensor\":\"FutrDEMO0001\",\"model\":\"FS88\","
              "\"serial\":\"DEMO0001A\"}");

    EventReader second(server.port(), server.token());
    EXPECT_EQ(second.next(), "{\"type\":\"reset\"}");
    EXPECT_NE(second.next().find("\"plugged\":true"), std::string::npos);

    LiveFrame frame;
    frame.image = stripes(40, 60);
    frame.quality = 77;
    frame.prompt = "hold still";
    feed.frame(frame);
    for (EventReader* page : {&first, &second}) {
        const std::string event = page->next();
        EXPECT_EQ(event.find("{\"type\":\"frame\",\"number\":1,\"image\":\"data:image/png;base64,iVBORw0KGgo"), 0u);
        EXPECT_NE(event.find("\",\"width\":40,\"height\":60,\"quality\":77,\"prompt\":\"hold still\",\"fake\":false}"),
                  std::string::npos)
            << event;
    }

    feed.scanner(LiveScanner{});
    EXPECT_EQ(first.next(), "{\"type\":\"scanner\",\"plugged\":false}");
}

TEST_F(LiveServerTest, StoppingHandsEveryPageItsLastEventsThenCloses) {
    EventReader reader(server.port(), server.token());
    EXPECT_EQ(reader.next(), "{\"type\":\"reset\"}");
    feed.ended("enrolment done");
    server.stop();
    EXPECT_EQ(reader.next(), "{\"type\":\"ended\",\"text\":\"enrolment done\"}");
    feed.instruction("nobody listens");
    asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), server.port()), error);
    EXPECT_TRUE(error);
}

TEST(LiveServerPort, AGivenPortIsServedAndOneInUseIsRefusedWithTheReason) {
    LiveFeed feed;
    LiveServer first(feed), second(feed);
    std::string error;
    ASSERT_TRUE(first.start(0, error)) << error;
    ASSERT_TRUE(second.start(0, error)) << error;
    const uint16_t taken = second.port();
    second.stop();
    LiveServer again(feed);
    ASSERT_TRUE(again.start(taken, error)) << error;
    EXPECT_EQ(again.port(), taken);
    LiveServer clash(feed);
    EXPECT_FALSE(clash.start(first.port(), error));
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(first.port())), std::string::npos) << error;
}

}  // namespace
