// The Help menu's web side: the addresses made from the distributor's web address, the
// version file as a server on this machine serves it (newer, same, older, malformed, cut
// at 1,024 bytes, links that are no web links), and what reaches the browser.
#include "program/shell/update_check.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "program/shell/brenic_app.h"
#include "shell_test_support.h"
#include "tests/program/offscreen_app.h"

namespace {

TEST(UpdateUrls, TheWebAddressGivesHostHomePageAndVersionFile) {
  struct Case {
    const char* web;
    const char* host;
    const char* home;
    const char* version;
  } cases[] = {
      {"http://www.ombrelo.example/", "www.ombrelo.example", "http://www.ombrelo.example/",
       "http://www.ombrelo.example/software/velmora_orbis.txt"},
      {"HTTP://ombrelo.example", "www.ombrelo.example", "http://www.ombrelo.example",
       "http://www.ombrelo.example/software/velmora_orbis.txt"},
      {"Http:ww.ombrelo.example", "www.ombrelo.example", "http://www.ombrelo.example",
       "http://www.ombrelo.example/software/velmora_orbis.txt"},
      {"wwww.ombrelo.example", "www.ombrelo.example", "http://www.ombrelo.example",
       "http://www.ombrelo.example/software/velmora_orbis.txt"},
      {"WWW.Ombrelo.example", "WWW.Ombrelo.example", "http://WWW.Ombrelo.example",
       "http://WWW.Ombrelo.example/software/velmora_orbis.txt"},
      // Both schemes go, and only the host is looked up; the page keeps its path.
      {"https://www.ombrelo.example/shop/loggers.html", "www.ombrelo.example",
       "https://www.ombrelo.example/shop/loggers.html", "http://www.ombrelo.example/software/velmora_orbis.txt"},
      {"http://ombrelo.example:8080/a?b=1", "www.ombrelo.example", "http://www.ombrelo.example:8080/a?b=1",
       "http://www.ombrelo.example:8080/software/velmora_orbis.txt"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    const UpdateUrls urls = BuildUpdateUrls(c.web, "Velmora Orbis");
    EXPECT_EQ(urls.homeHost, c.host) << c.web;
    EXPECT_EQ(urls.homeAddress, c.home) << c.web;
    EXPECT_EQ(urls.versionAddress, c.version) << c.web;
  }
}

// Section and key names match in any case, and blanks and quotes around a value are dropped.
// Version=1.1.1 is passed over because it stands in another section, and 9.9.9 because the first
// Version of the section wins.
TEST(VersionFile, ValuesOfItsSectionAreRead) {
  const VersionFileAnswer a = ParseVersionFile(
      "; the newest version\r\n[Other]\r\nVersion=1.1.1\r\n[verctrl]\r\n  version = 2.6.3 \r\nLINK=\"https://www.ombrelo.example/download\"\r\n"
      "Version=9.9.9\r\n");
  EXPECT_EQ(a.version, "2.6.3");
  EXPECT_EQ(a.link, "https://www.ombrelo.example/download");
  // Without a section heading the same keys count for nothing, and both values stay empty.
  const VersionFileAnswer none = ParseVersionFile("Version=2.6.3\nLink=http://x.example/\n");
  EXPECT_EQ(none.version, "");
  EXPECT_EQ(none.link, "");
}

TEST(VersionFile, OnlyWellFormedVersionsWithWebLinksAreUsed) {
  struct Case {
    const char* version;
    const char* link;
    bool usable;
  } cases[] = {
      {"2.6.3", "http://www.ombrelo.example/download", true},
      {"2.6.3", "https://www.ombrelo.example/download", true},
      {"2.6", "http://www.ombrelo.example/", false},
      {"2.6.3.1", "http://www.ombrelo.example/", false},
      {"2.6a.3", "http://www.ombrelo.example/", false},
      {"", "http://www.ombrelo.example/", false},
      {"2.6.3", "", false},
      {"2.6.3", "file:///etc/passwd", false},
      {"2.6.3", "javascript:alert(1)", false},
      {"2.6.3", "/usr/bin/xterm", false},
      {"2.6.3", "ftp://www.ombrelo.example/", false},
      {"2.6.3", "http://", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUsableAnswer({c.version, c.link}), c.usable) << c.version << " " << c.link;
}

// Each part is compared as a number, so "03" equals "3", and 10.0.0 is above 9.99.99 although it
// sorts lower as text.
TEST(VersionFile, VersionsCompareByTheirNumbers) {
  EXPECT_EQ(CompareVersions("2.3.2", "2.03.02"), 0);
  EXPECT_GT(CompareVersions("2.5.69", "2.5.68"), 0);
  EXPECT_LT(CompareVersions("2.4.99", "2.5.0"), 0);
  EXPECT_GT(CompareVersions("10.0.0", "9.99.99"), 0);
}

// A web server on this machine that serves fixed files and keeps the requests it got.
class VersionServer {
 public:
  VersionServer() {
    // Port 0 lets the system pick a free port, so Url() has to ask for the port afterwards.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied each time.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // A request may arrive in pieces. Each connection gathers its own in this buffer, which
        // the readyRead handler keeps alive.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
          *request += socket->readAll();
          // The blank line ends the request's headers; until it has come, nothing is recorded or
          // answered.
          if (!request->contains("\r\n\r\n")) return;
          requests.push_back(*request);
          // The second word of "GET /newer.txt HTTP/1.1" is the path. A request without one gives
          // an empty path and so a 404.
          const QByteArray path = request->split(' ').value(1);
          auto found = files_.find(path);
          QByteArray reply;
          if (found == files_.end()) {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          } else {
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                    QByteArray::number(found->second.size()) + "\r\nConnection: close\r\n\r\n" + found->second;
          }
          socket->write(reply);
          // The socket closes only after the reply still waiting in its buffer has been sent.
          socket->disconnectFromHost();
        });
        // The socket is still emitting this signal, so it is deleted later from the event loop,
        // not here.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  std::string Url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  // The path needs its leading slash, as it is compared with the one in the request line. Serving
  // the same path again replaces the body.
  void Serve(const char* path, const QByteArray& body) { files_[path] = body; }
  std::vector<QByteArray> requests;

 private:
  QTcpServer server_;
  std::map<QByteArray, QByteArray> files_;
};

QByteArray File(const char* version, const char* link) {
  return QByteArray("[VerCtrl]\r\nVersion=") + version + "\r\nLink=" + link + "\r\n";
}

class VersionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    progtest::OffscreenApp();
    // Made once Qt runs, so that the server's socket is watched by its event loop.
    server_ = std::make_unique<VersionServer>();
    ASSERT_TRUE(english_.Loaded());
    // Stands in for the browser: the link is recorded and reported as opened.
    app_.m_openUrl = [this](const QUrl& url) {
      opened.push_back(url.toString().toStdString());
      return true;
    };
    // Yes is the answer to a yes/no question, so an offered download is accepted and its link
    // reaches m_openUrl.
    previous_ = fw::SetMessageHandler([this](const fw::MessageRequest& r) {
      shown.push_back(r);
      return r.buttons == fw::kMbYesNo ? fw::kIdYes : fw::kIdOk;
    });
  }
  // The handler refers to this fixture, so the previous one must be back before the fixture goes.
  void TearDown() override { fw::SetMessageHandler(previous_); }

  // Checks the version file at `path` of the server; the texts of the boxes shown.
  std::vector<QString> Check(const char* path) {
    // Both records start empty, so a test sees only what its latest check caused. The server's
    // requests are not cleared and add up over the checks.
    shown.clear();
    opened.clear();
    app_.SetVersionAddress(server_->Url(path));
    // The boxes are read as soon as this returns, so the whole exchange with the server, which
    // runs on this same thread, has to happen inside the call.
    app_.OnCheckForNewVersion();
    std::vector<QString> texts;
    for (const auto& m : shown) texts.push_back(m.text);
    return texts;
  }

  shelltest::EnglishTexts english_;
  CBrenicApp app_;
  std::unique_ptr<VersionServer> server_;
  std::vector<fw::MessageRequest> shown;
  std::vector<std::string> opened;
  fw::MessageHandler previous_;
};

TEST_F(VersionCheckTest, TheAnswerFollowsTheNewestVersionNamed) {
  // The program's own version is served as "same", so that case holds whatever the number is;
  // 99.0.0 and 1.9.99 are meant to lie on either side of it.
  const std::string own = ProgramVersionText();
  server_->Serve("/newer.txt", File("99.0.0", "https://www.ombrelo.example/download"));
  server_->Serve("/same.txt", File(own.c_str(), "https://www.ombrelo.example/download"));
  server_->Serve("/older.txt", File("1.9.99", "https://www.ombrelo.example/download"));
  struct Case {
    const char* path;
    uint32_t message;
    bool opens;
  } cases[] = {{"/newer.txt", 20129, true}, {"/same.txt", 20128, false}, {"/older.txt", 20128, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Check(c.path), (std::vector<QString>{DisplayText(c.message)})) << c.path;
    EXPECT_EQ(opened, c.opens ? std::vector<std::string>{"https://www.ombrelo.example/download"}
                              : std::vector<std::string>{})
        << c.path;
  }
  // With no request recorded, the loop below would pass without checking anything.
  ASSERT_FALSE(server_->requests.empty());
  // Past every cache.
  for (const QByteArray& request : server_->requests) {
    EXPECT_TRUE(request.contains("Cache-Control: no-cache")) << request.toStdString();
    EXPECT_TRUE(request.contains("Pragma: no-cache")) << request.toStdString();
  }
}

TEST_F(VersionCheckTest, AnAnswerThatIsNoneIsSaidSoAndOpensNothing) {
  server_->Serve("/one-dot.txt", File("2.6", "https://www.ombrelo.example/download"));
  server_->Serve("/letter.txt", File("2.6.x", "https://www.ombrelo.example/download"));
  // The version is newer than the program's here and in the entries below, so only the link can be
  // the reason for the refusal.
  server_->Serve("/no-link.txt", "[VerCtrl]\r\nVersion=99.0.0\r\n");
  server_->Serve("/file-link.txt", File("99.0.0", "file:///etc/passwd"));
  server_->Serve("/script-link.txt", File("99.0.0", "javascript:alert(document.cookie)"));
  server_->Serve("/program-link.txt", File("99.0.0", "/usr/bin/xterm"));
  for (const char* path : {"/one-dot.txt", "/letter.txt", "/no-link.txt", "/file-link.txt", "/script-link.txt",
                           "/program-link.txt"}) {
    EXPECT_EQ(Check(path), (std::vector<QString>{DisplayText(20127)})) << path;
    EXPECT_TRUE(opened.empty()) << path;
  }
}

TEST_F(VersionCheckTest, OnlyTheFirst1024BytesCount) {
  const QByteArray padding = "; " + QByteArray(1100, '-') + "\r\n";
  // The link lies beyond the bytes that are read.
  server_->Serve("/link-cut-off.txt", "[VerCtrl]\r\nVersion=99.0.0\r\n" + padding + "Link=https://www.ombrelo.example/\r\n");
  // Everything needed comes first; a long rest is not read.
  server_->Serve("/long.txt", File("99.0.0", "https://www.ombrelo.example/") + QByteArray(512 * 1024, ';'));
  EXPECT_EQ(Check("/link-cut-off.txt"), (std::vector<QString>{DisplayText(20127)}));
  EXPECT_EQ(Check("/long.txt"), (std::vector<QString>{DisplayText(20129)}));
  // Check() clears the list first, so this is the link from the second file alone.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://www.ombrelo.example/"}));
}

// A 404 and a refused connection lead to the same message.
TEST_F(VersionCheckTest, AFileThatCannotBeReadIsSaidSo) {
  EXPECT_EQ(Check("/missing.txt"), (std::vector<QString>{DisplayText(20126)}));
  // Nobody listens at this port.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  // The port has to be read before close(), after which serverPort() gives 0.
  const quint16 port = closed.serverPort();
  closed.close();
  // This address is not the test server's, so Check() cannot be used; without clearing, the box
  // from the missing file would be counted too.
  shown.clear();
  app_.SetVersionAddress("http://127.0.0.1:" + std::to_string(port) + "/velmora.txt");
  app_.OnCheckForNewVersion();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, DisplayText(20126));
}

TEST_F(VersionCheckTest, TheFileIsReadInMemoryNotThroughAFile) {
  namespace fs = std::filesystem;
  const fs::path temporary = fs::temp_directory_path();
  auto entries = [&] {
    std::vector<fs::path> names;
    for (const auto& e : fs::recursive_directory_iterator(temporary)) names.push_back(e.path());
    return names;
  };
  // The listing is taken before the check and compared after it, so a file left behind anywhere
  // below the temporary folder shows as an extra path.
  const std::vector<fs::path> before = entries();
  server_->Serve("/velmora.txt", File("99.0.0", "https://www.ombrelo.example/"));
  EXPECT_EQ(Check("/velmora.txt"), (std::vector<QString>{DisplayText(20129)}));
  EXPECT_EQ(entries(), before);
}

}  // namespace
