// The program's help: one file per display language, beside its language library, that
// the build makes from the help's source text. It holds topics, each named by a help id
// (a window's, a dialog's or a page's id, or a context the program names), with a title
// and a body of simple HTML; topic 0 is the contents. The file is plain UTF-8:
//
//   VELMORA HELP 1
//   @topic <id> <title>
//   <body lines>
//   @topic <id> <title>
//   ...
//
// Links between topics are "topic:<id>" addresses; the help needs no network.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace fw {

class CHelpFile {
 public:
  static constexpr uint32_t kContents = 0;

  struct Topic {
    QString title;
    QString body;
  };

  // Reads the file; false (and no topics) when it cannot be read or is no help file.
  bool Load(const QString& path);
  // Takes the text of a help file.
  bool Parse(const QString& text);

  bool Has(uint32_t id) const { return topics_.count(id) != 0; }
  // The topic of `id`; null when the file has none.
  const Topic* Find(uint32_t id) const;
  std::vector<uint32_t> Ids() const;
  const QString& Path() const { return path_; }

 private:
  std::map<uint32_t, Topic> topics_;
  QString path_;
};

}  // namespace fw
