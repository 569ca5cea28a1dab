// The program's help window: a topic of the help file in a text browser, with the
// contents, back, forward and close buttons. Links lead from topic to topic inside the
// file; nothing is fetched from outside, so the help works without a browser or network.
#pragma once

#include <QDialog>
#include <QString>
#include <QTextBrowser>

#include <cstdint>
#include <memory>

#include "program/framework/help_file.h"

class QPushButton;

namespace fw {

// The browser of the topics: a "topic:<id>" address is the topic's page.
class CHelpBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  CHelpBrowser(const CHelpFile& file, QWidget* parent);
  QVariant loadResource(int type, const QUrl& name) override;
  // The page of topic `id`: its title as a heading over its body.
  QString PageOf(uint32_t id) const;

 private:
  const CHelpFile& file_;
};

class CHelpWindow : public QDialog {
  Q_OBJECT

 public:
  // The texts of the window in the display language.
  struct Texts {
    QString caption;
    QString contents;
    QString back;
    QString forward;
    QString close;
  };

  CHelpWindow(std::shared_ptr<const CHelpFile> file, const Texts& texts, QWidget* parent = nullptr);

  // Shows topic `id`, or the contents when the file has no such topic; the window comes
  // to the front.
  void ShowTopic(uint32_t id);
  uint32_t CurrentTopic() const { return current_; }
  CHelpBrowser* Browser() const { return browser_; }

  static QUrl UrlOf(uint32_t id);
  // The topic of a "topic:<id>" address; false for any other address.
  static bool TopicOf(const QUrl& url, uint32_t& id);

 private:
  void OnSourceChanged(const QUrl& url);

  std::shared_ptr<const CHelpFile> file_;
  Texts texts_;
  CHelpBrowser* browser_;
  QPushButton* back_;
  QPushButton* forward_;
  uint32_t current_ = CHelpFile::kContents;
};

}  // namespace fw
