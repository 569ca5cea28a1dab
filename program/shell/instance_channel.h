// The way a second start of the program hands the files named on its command line to
// the program that already runs for the same user and settings: a local socket in a
// folder of the user's own. The running program opens them as if they had been named on
// its own command line; the second start then ends.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

class CInstanceChannel : public QObject {
  Q_OBJECT

 public:
  // The socket of the user's settings folder: in $XDG_RUNTIME_DIR when that is the user's
  // own private folder, else in the settings folder. Empty when the name would be too
  // long for a socket.
  static QString ChannelName();

  // The second start: hands the files (made absolute) to the running program; true when
  // it took them. False when no program listens (or it did not answer in time). A program
  // that took the connection is there: it may be busy (its start-up, a file it opens, a
  // loaded machine), and it is given `answerMs` to answer, far longer than the time to
  // connect, rather than a second program being started beside it.
  static bool SendFiles(const QString& channel, const QStringList& files, int timeoutMs = 5000,
                        int answerMs = 60000);

  CInstanceChannel();
  ~CInstanceChannel() override;

  // The running program: listens on the channel and calls `onFiles` with the files of
  // every second start. False when another program listens there already.
  bool Listen(const QString& channel, std::function<void(const QStringList&)> onFiles);
  bool IsListening() const;

 private:
  void OnConnection();
  void OnReadable(QLocalSocket* socket);

  std::unique_ptr<QLocalServer> server_;
  std::function<void(const QStringList&)> onFiles_;
};
