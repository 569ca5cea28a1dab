/*
 * Passes file names from a second start to the running program over a local socket. The second
 * start blocks in SendFiles, which sends one message with its length in front and waits for a
 * short answer. In the running program Listen sets up the server, and the event loop then drives
 * OnConnection for new sockets and OnReadable for each piece of a message, until the whole list
 * reaches the callback. Both sides must get the same name from ChannelName.
 */
#include "program/shell/instance_channel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/registry.h"

namespace {

constexpr char kMagic[] = "VELMORA-OPEN 1\n";
constexpr qsizetype kMagicSize = sizeof kMagic - 1;
// A command line's files take a few kilobytes; a longer message is not one.
constexpr quint32 kMaxPayload = 1024 * 1024;
constexpr char kAccepted[] = "OK\n";

// The mode may give nothing to group or others: 0700 passes, 0750 fails because 0750 & 077 leaves
// 050. A relative path or a failed stat counts as not private.
bool IsPrivateFolder(const QByteArray& path) {
  if (path.isEmpty() || path[0] != '/') return false;
  struct stat st {};
  return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

// Only a program of the same user may hand over files.
bool PeerIsSameUser(const QLocalSocket* socket) {
  struct ucred peer {};
  socklen_t size = sizeof peer;
  const auto fd = static_cast<int>(socket->socketDescriptor());
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// The magic text, the payload's length (4 bytes, little-endian) and the payload: the
// paths in UTF-8, each ended by a NUL (which no path holds).
QByteArray Message(const QStringList& files) {
  QByteArray payload;
  for (const QString& file : files) payload += file.toUtf8() + '\0';
  QByteArray message(kMagic, kMagicSize);
  const auto size = static_cast<quint32>(payload.size());
  // Low byte first, whatever the machine's own order: a payload of 300 bytes (0x12C) is announced
  // as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) message += static_cast<char>((size >> shift) & 0xFF);
  return message + payload;
}

}  // namespace

QString CInstanceChannel::ChannelName() {
  const QString settings = QString::fromStdString(std::filesystem::absolute(plat::SettingsDir()).string());
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  QString folder;
  if (IsPrivateFolder(runtime)) {
    folder = QString::fromLocal8Bit(runtime);
  } else {
    std::error_code ec;
    std::filesystem::create_directories(plat::SettingsDir(), ec);
    folder = settings;
  }
  // Programs with different settings folders get different names even in one runtime folder;
  // sixteen hex digits keep the path short.
  const QByteArray hash = QCryptographicHash::hash(settings.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  const QString name = folder + QStringLiteral("/velmora-") + QString::fromLatin1(hash) + QStringLiteral(".socket");
  // The path needs room for its closing NUL: sun_path has 108 bytes on Linux, so 107 is the
  // longest.
  return static_cast<size_t>(name.toLocal8Bit().size()) < sizeof(sockaddr_un{}.sun_path) ? name : QString();
}

bool CInstanceChannel::SendFiles(const QString& channel, const QStringList& files, int timeoutMs, int answerMs) {
  if (channel.isEmpty() || files.isEmpty()) return false;
  QStringList absolute;
  // The running program has its own working directory, where a relative name could mean another
  // file.
  for (const QString& file : files) absolute << QFileInfo(file).absoluteFilePath();
  QLocalSocket socket;
  socket.connectToServer(channel);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(Message(absolute));
  if (!socket.waitForBytesWritten(answerMs)) return false;
  QByteArray answer;
  while (answer.size() < static_cast<qsizetype>(sizeof kAccepted - 1)) {
    // The answer may arrive in pieces, and each wait gets the full answerMs anew. Bytes already
    // buffered are taken first, as waitForReadyRead waits for new ones.
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(answerMs)) return false;
    answer += socket.readAll();
  }
  return answer.startsWith(kAccepted);
}

CInstanceChannel::CInstanceChannel() = default;

CInstanceChannel::~CInstanceChannel() {
  if (server_) server_->close();
}

bool CInstanceChannel::IsListening() const { return server_ && server_->isListening(); }

bool CInstanceChannel::Listen(const QString& channel, std::function<void(const QStringList&)> onFiles) {
  if (channel.isEmpty()) return false;
  onFiles_ = std::move(onFiles);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &CInstanceChannel::OnConnection);
  if (server_->listen(channel)) return true;
  // A socket left by a program that ended without removing it answers nobody.
  QLocalSocket probe;
  // If somebody accepts within half a second the name is in use; only otherwise is the old socket
  // removed and listening tried once more.
  probe.connectToServer(channel);
  if (probe.waitForConnected(500)) {
    server_.reset();
    return false;
  }
  QLocalServer::removeServer(channel);
  if (server_->listen(channel)) return true;
  server_.reset();
  return false;
}

void CInstanceChannel::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsSameUser(socket)) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
    // Data that came before the connect above has already had its signal, so it is read by hand.
    if (socket->bytesAvailable() > 0) OnReadable(socket);
  }
}

void CInstanceChannel::OnReadable(QLocalSocket* socket) {
  // The message so far is kept with its socket until it is whole.
  QByteArray buffer = socket->property("message").toByteArray() + socket->readAll();
  if (buffer.size() > kMagicSize + 4 + static_cast<qsizetype>(kMaxPayload) ||
      (buffer.size() >= kMagicSize && !buffer.startsWith(QByteArray(kMagic, kMagicSize)))) {
    socket->abort();
    return;
  }
  if (buffer.size() < kMagicSize + 4) {
    socket->setProperty("message", buffer);
    return;
  }
  quint32 length = 0;
  for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<uchar>(buffer[kMagicSize + i]);
  if (length > kMaxPayload) {
    socket->abort();
    return;
  }
  if (buffer.size() < kMagicSize + 4 + static_cast<qsizetype>(length)) {
    socket->setProperty("message", buffer);
    return;
  }
  const QByteArray payload = buffer.mid(kMagicSize + 4, length);
  socket->setProperty("message", QByteArray());
  // The last path needs its NUL too. An empty payload passes and gives an empty list.
  if (!payload.isEmpty() && !payload.endsWith('\0')) {
    socket->abort();
    return;
  }
  QStringList files;
  for (const QByteArray& file : payload.split('\0')) {
    if (!file.isEmpty()) files << QString::fromUtf8(file);
  }
  // Answered before the callback, so that the sender does not wait while files are opened: the
  // answer means received, not opened. flush() sends without waiting for the event loop, and
  // nothing here touches the socket afterwards.
  socket->write(kAccepted);
  socket->flush();
  if (onFiles_) onFiles_(files);
}
