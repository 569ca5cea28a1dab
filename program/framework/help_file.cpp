/*
 * Turns a help text into a map of topics keyed by id. Load drops what was held, decodes the file
 * as UTF-8 and hands it to Parse, which checks the first line and then gathers body lines under
 * the mark seen last. Lookups read the map that the last parse left.
 */
#include "program/framework/help_file.h"

#include <QFile>
#include <QStringList>

namespace fw {

namespace {
const QLatin1String kMagic("VELMORA HELP 1");
const QLatin1String kTopicMark("@topic ");
}  // namespace

bool CHelpFile::Load(const QString& path) {
  topics_.clear();
  path_.clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  if (!Parse(QString::fromUtf8(file.readAll()))) return false;
  // Set only once the parse has succeeded, so a failed load leaves the path empty.
  path_ = path;
  return true;
}

bool CHelpFile::Parse(const QString& text) {
  topics_.clear();
  const QStringList lines = text.split(QLatin1Char('\n'));
  if (lines.isEmpty() || lines.front().trimmed() != kMagic) return false;
  Topic* current = nullptr;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.startsWith(kTopicMark)) {
      const QString rest = line.mid(kTopicMark.size());
      const qsizetype space = rest.indexOf(QLatin1Char(' '));
      bool ok = false;
      // Base 0 takes decimal as well as a 0x prefix: "@topic 0x10 Print" gives id 16 and the title
      // "Print".
      const uint32_t id = rest.left(space < 0 ? rest.size() : space).toUInt(&ok, 0);
      // A damaged mark: its lines go nowhere rather than into the topic before.
      if (!ok) {
        current = nullptr;
        continue;
      }
      // Map nodes stay in place, so the pointer survives later insertions. A repeated id starts
      // its topic afresh: the last one wins.
      current = &topics_[id];
      current->title = space < 0 ? QString() : rest.mid(space + 1).trimmed();
      current->body.clear();
      continue;
    }
    if (current != nullptr) {
      current->body += line;
      current->body += QLatin1Char('\n');
    }
  }
  return !topics_.empty();
}

const CHelpFile::Topic* CHelpFile::Find(uint32_t id) const {
  auto it = topics_.find(id);
  return it != topics_.end() ? &it->second : nullptr;
}

std::vector<uint32_t> CHelpFile::Ids() const {
  std::vector<uint32_t> ids;
  ids.reserve(topics_.size());
  for (const auto& [id, topic] : topics_) ids.push_back(id);
  return ids;
}

}  // namespace fw
