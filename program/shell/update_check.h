// The web side of the Help menu: the addresses of the distributor's site derived from the
// distributor's web address, the small version file that names the newest version with
// its download page, and the rule for which links the program hands to the browser.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

class QUrl;

struct UpdateUrls {
  // The host name alone (no scheme, port or path): what the home-page command looks up.
  std::string homeHost;
  // The page the home-page command opens: the web address with its scheme ("http" when
  // it names none), the host with its "www." and any port and path.
  std::string homeAddress;
  // "http://<host>/software/<title in lower case, blanks as '_'>.txt".
  std::string versionAddress;
};

// The addresses of a web address (at most 256 characters are used). All empty for an
// empty address.
UpdateUrls BuildUpdateUrls(const std::string& webAddress, const std::string& title);

// Of a version file only this many bytes are read and parsed.
inline constexpr size_t kMaxVersionFileBytes = 1024;

struct VersionFileAnswer {
  std::string version;  // "Version" of section "VerCtrl", at most 127 characters
  std::string link;     // "Link" of section "VerCtrl", at most 259 characters
};

// Reads the values of a version file's first kMaxVersionFileBytes bytes (profile layout:
// "[section]" lines and "key=value" lines; names compare ignoring case). Absent values
// are empty.
VersionFileAnswer ParseVersionFile(const QByteArray& bytes);

// A usable answer: the version is digits with exactly two '.' in it, and the link is a
// web link.
bool IsUsableAnswer(const VersionFileAnswer& answer);

// Only http and https addresses with a host are ever opened in the browser: a link from
// outside must not start a program or open a local file.
bool IsWebLink(const QUrl& url);
bool IsWebLink(const QString& text);

// Compares two "%u.%u.%u" version texts by major, minor and build: below 0 when a is
// older, 0 when equal, above 0 when a is newer. Missing parts count as 0.
int CompareVersions(const std::string& a, const std::string& b);

// Downloads the version file at `address` past every cache, keeping at most
// kMaxVersionFileBytes bytes; false when it could not be read. Runs a local event loop
// until the transfer ends (or gives up after `timeoutMs`).
bool FetchVersionFile(const QString& address, QByteArray& bytes, int timeoutMs = 30000);
