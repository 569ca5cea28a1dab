/*
 * Derives site addresses from a configured web address, downloads a small version file and judges
 * what it says. BuildUpdateUrls supplies the version address, FetchVersionFile turns an address
 * into bytes, ParseVersionFile extracts a version and a link, and IsUsableAnswer checks both
 * before CompareVersions has numbers worth comparing. The functions share no state. The text
 * functions work on their arguments alone, while FetchVersionFile blocks its caller in a local
 * event loop until the transfer ends.
 */
#include "program/shell/update_check.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr size_t kMaxWebAddress = 256;
constexpr size_t kMaxVersionText = 127;
constexpr size_t kMaxLinkText = 259;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::char_traits<char>::length(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    // The casts are needed because tolower is undefined for negative char values, which non-ASCII
    // bytes can be.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  // Text of blanks alone ends here; substr would throw with npos as its start.
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool SameNoCase(const std::string& a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) && StartsWithNoCase(a, b);
}

void ParseVersionParts(const std::string& text, unsigned parts[3]) {
  parts[0] = parts[1] = parts[2] = 0;
  // sscanf stops at the first part it cannot read, and the zeros set above stand for the rest:
  // "2.5" becomes 2, 5, 0.
  std::sscanf(text.c_str(), "%u.%u.%u", &parts[0], &parts[1], &parts[2]);
}

}  // namespace

UpdateUrls BuildUpdateUrls(const std::string& webAddress, const std::string& title) {
  UpdateUrls urls;
  std::string text = webAddress.substr(0, kMaxWebAddress);
  if (text.empty()) return urls;

  // Both schemes go, with every ':' and '/' after them; the page keeps its own scheme.
  std::string scheme = "http";
  size_t at = 0;
  // `at` is left on the ':' itself so that the loop below skips the whole "://". The length test
  // means a bare "https:" is not taken for a scheme.
  if (text.size() > 5 && StartsWithNoCase(text, "https:")) {
    scheme = "https";
    at = 5;
  } else if (text.size() > 4 && (StartsWithNoCase(text, "http:") || StartsWithNoCase(text, "http/"))) {
    at = 4;
  }
  if (at != 0) {
    while (at < text.size() && (text[at] == ':' || text[at] == '/')) ++at;
  }
  std::string rest = text.substr(at);
  // The host ends where a path, query or fragment begins; a port stays with it in the
  // addresses but not in the name that is looked up.
  const size_t end = rest.find_first_of("/?#");
  // For "host:8080/en?x=1" the authority is "host:8080" and the path "/en?x=1". Without a path
  // `end` is npos, and substr takes the whole rest.
  std::string authority = rest.substr(0, end);
  const std::string path = end == std::string::npos ? std::string() : rest.substr(end);
  if (authority.empty()) return urls;

  if (authority.size() > 3 && !StartsWithNoCase(authority, "www.")) {
    if (StartsWithNoCase(authority, "ww."))
      authority.erase(0, 3);
    else if (authority.size() > 4 && StartsWithNoCase(authority, "wwww."))
      authority.erase(0, 5);
    authority = "www." + authority;
  }

  urls.homeHost = authority.substr(0, authority.find(':'));
  urls.homeAddress = scheme + "://" + authority + path;
  QString file = QString::fromStdString(title).toLower();
  file.replace(QLatin1Char(' '), QLatin1Char('_'));
  // The version file is addressed over http whatever the scheme of the web address, and the path
  // of that address is left out. The title "My Program" asks for "/software/my_program.txt".
  urls.versionAddress = "http://" + authority + "/software/" + file.toStdString() + ".txt";
  return urls;
}

VersionFileAnswer ParseVersionFile(const QByteArray& bytes) {
  VersionFileAnswer answer;
  const std::string text(bytes.constData(), std::min<size_t>(static_cast<size_t>(bytes.size()), kMaxVersionFileBytes));
  bool inSection = false;
  // Flags, not a test for empty text, decide which value counts: after "Version=" a later
  // "Version=1.2.3" is ignored and the version stays empty.
  bool haveVersion = false, haveLink = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A section line without ']' also ends the current section, so the keys after it are
      // skipped.
      inSection = close != std::string::npos && SameNoCase(Trim(line.substr(1, close - 1)), "VerCtrl");
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, equals));
    std::string value = Trim(line.substr(equals + 1));
    // A lone quote is both the first and the last character; the length test keeps it from passing
    // as a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // The first value of a name counts.
    if (!haveVersion && SameNoCase(key, "Version")) {
      answer.version = value.substr(0, kMaxVersionText);
      haveVersion = true;
    } else if (!haveLink && SameNoCase(key, "Link")) {
      answer.link = value.substr(0, kMaxLinkText);
      haveLink = true;
    }
  }
  return answer;
}

bool IsWebLink(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

// Strict mode makes QUrl reject a malformed address instead of repairing it, so the text is judged
// as written.
bool IsWebLink(const QString& text) { return IsWebLink(QUrl(text, QUrl::StrictMode)); }

bool IsUsableAnswer(const VersionFileAnswer& answer) {
  if (answer.version.empty() || answer.link.empty()) return false;
  const bool digitsAndDots = std::all_of(answer.version.begin(), answer.version.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.';
  });
  if (!digitsAndDots || std::count(answer.version.begin(), answer.version.end(), '.') != 2) return false;
  return IsWebLink(QString::fromStdString(answer.link));
}

int CompareVersions(const std::string& a, const std::string& b) {
  unsigned x[3], y[3];
  ParseVersionParts(a, x);
  ParseVersionParts(b, y);
  for (int i = 0; i < 3; ++i) {
    // The first differing part decides, compared as a number: "1.10.0" is newer than "1.9.5"
    // because 10 exceeds 9, though as text it would sort lower.
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

bool FetchVersionFile(const QString& address, QByteArray& bytes, int timeoutMs) {
  bytes.clear();
  QNetworkAccessManager manager;
  QNetworkRequest request{QUrl(address)};
  // Always the file as it is on the server now: neither taken from nor put in a cache.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setRawHeader("Pragma", "no-cache");
  request.setRawHeader("Cache-Control", "no-cache");
  // Qt restarts this timeout whenever data moves, so it limits a stall and not the total duration.
  request.setTransferTimeout(timeoutMs);
  QNetworkReply* reply = manager.get(request);

  QEventLoop loop;
  bool enough = false;
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    // With 1000 bytes held, at most 24 more are read from this batch.
    const qint64 room = static_cast<qint64>(kMaxVersionFileBytes) - bytes.size();
    if (room > 0) bytes.append(reply->read(room));
    // The rest of a longer file is not wanted: the transfer ends here.
    if (bytes.size() >= static_cast<qsizetype>(kMaxVersionFileBytes) && !enough) {
      // Set before abort, because abort emits finished at once and leaves an error on the reply;
      // the flag marks this ending as a success.
      enough = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A reply that has already finished would not emit the signal again, and the loop would wait
  // forever. User input is held back so that no command starts during the wait.
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

  bool ok = enough;
  if (!enough && reply->error() == QNetworkReply::NoError) {
    const qint64 room = static_cast<qint64>(kMaxVersionFileBytes) - bytes.size();
    // Picks up bytes that arrived with the end of the transfer and were not yet drained by the
    // handler.
    if (room > 0) bytes.append(reply->read(room));
    ok = true;
  }
  delete reply;
  if (!ok) bytes.clear();
  return ok;
}
