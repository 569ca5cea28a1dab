/*
 * Keeps registry keys and values in one text file per hive, and runs each operation as a fresh
 * read of that file or as a locked read, change and replace. Queries and enumerations go through
 * LoadKey, which loads the hive and walks to the key; changes go through Mutate, which hands a
 * private copy of the tree to a lambda and writes the result back. A RegistryKey holds a hive, a
 * path and an open flag, so no pointer into a tree outlives a call. What calls share in memory is
 * a per-hive cache of the last bytes and their parse, and a cached tree is not altered once
 * stored.
 */
#include "platform/registry.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <utility>

#include "platform/file_io.h"
#include "platform/hive_file.h"

namespace plat {
namespace {

// Larger hive files are refused rather than read into memory; no setting comes near.
constexpr size_t kMaxHiveBytes = size_t{64} << 20;

// The root name written into the file by Mutate and checked against it by Load, so both sides must
// use this one spelling.
const char* RootName(RegHive hive) {
  return hive == RegHive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::filesystem::path LockFileOf(const std::filesystem::path& hiveFile) {
  // The hive itself is replaced by rename on every write, so the lock lives in a
  // file of its own that is never replaced or removed.
  std::filesystem::path lock = hiveFile;
  // += appends to the file name itself, giving "user.reg.lock"; /= would make a path below the
  // hive file.
  lock += ".lock";
  return lock;
}

// The last text read or written of each hive and its parse. The file is read on
// every access, so writes of other processes are always seen; only the parse is
// reused while the bytes stay the same.
struct HiveCache {
  // Guards the three fields below. The tree behind data is const, so a caller may go on reading it
  // through its own shared_ptr after the mutex is released.
  std::mutex mutex;
  // Part of the match because the settings folder comes from the environment and may differ
  // between two calls.
  std::filesystem::path file;
  std::string bytes;
  std::shared_ptr<const HiveData> data;
};

HiveCache& CacheOf(RegHive hive) {
  static HiveCache caches[2];
  return caches[hive == RegHive::CurrentUser ? 0 : 1];
}

// The bytes must be the exact text the tree stands for, since Load returns the tree whenever the
// file holds those bytes.
void Remember(RegHive hive, const std::filesystem::path& file, std::string bytes,
              std::shared_ptr<const HiveData> data) {
  HiveCache& c = CacheOf(hive);
  std::lock_guard<std::mutex> lock(c.mutex);
  c.file = file;
  c.bytes = std::move(bytes);
  c.data = std::move(data);
}

// Takes no file lock: readers rely on the file being replaced atomically, and Mutate already holds
// the lock when it calls this. On failure out keeps its former value.
RegStatus Load(RegHive hive, const std::filesystem::path& file, std::shared_ptr<const HiveData>& out) {
  std::string bytes;
  FileError e = ReadWholeFile(file, kMaxHiveBytes, bytes);
  if (e == FileError::NotFound) {
    bytes.clear();  // no file yet: an empty hive
  } else if (e == FileError::TooLarge) {
    return RegStatus::BadHive;
  } else if (e != FileError::Ok) {
    return RegStatus::IoError;
  }
  {
    HiveCache& c = CacheOf(hive);
    std::lock_guard<std::mutex> lock(c.mutex);
    // Compares the whole content, not a size or time stamp, so no change to the file can be
    // mistaken for the cached text.
    if (c.data && c.file == file && c.bytes == bytes) {
      out = c.data;
      return RegStatus::Ok;
    }
  }
  auto data = std::make_shared<HiveData>();
  // Both refusals return before Remember, so a hive that fails them never enters the cache.
  if (!ParseHive(bytes, *data, nullptr)) return RegStatus::BadHive;
  // A file naming the other hive's root is not ours to read or overwrite.
  if (!data->root.empty() && !NamesEqual(data->root, RootName(hive))) return RegStatus::BadHive;
  // Must come before the call below, which moves data away.
  out = data;
  Remember(hive, file, std::move(bytes), std::move(data));
  return RegStatus::Ok;
}

// The key returned points into the tree owned by data, so the caller has to keep data alive as
// long as it uses key. On failure key is null.
RegStatus LoadKey(RegHive hive, const std::string& path, std::shared_ptr<const HiveData>& data,
                  const HiveKey*& key) {
  key = nullptr;
  std::vector<std::string> parts;
  // Split before loading, so a malformed path is reported as InvalidName whatever the state of the
  // file.
  if (!SplitKeyPath(path, parts)) return RegStatus::InvalidName;
  RegStatus s = Load(hive, HiveFile(hive), data);
  if (s != RegStatus::Ok) return s;
  key = FindKey(data->top, parts);
  return key ? RegStatus::Ok : RegStatus::NotFound;
}

// Applies a change to the current content of a hive and writes it back: under the
// hive's lock, from a fresh read, by atomic replace. change(top, changed) returns
// the status and sets changed when there is something to write.
template <typename Change>
RegStatus Mutate(RegHive hive, Change&& change) {
  std::filesystem::path file = HiveFile(hive);
  std::error_code ec;
  // The folder has to exist before the lock file can be created in it.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return RegStatus::IoError;
  ExclusiveFile lock;
  // Taken before the read, not just before the write: otherwise another process could replace the
  // hive in between and its change would be overwritten.
  if (ExclusiveFile::Open(LockFileOf(file), FileAccess::ReadWrite, FileCreate::CreateIfMissing, lock,
                          LockWait::Wait) != FileError::Ok) {
    return RegStatus::IoError;
  }
  std::shared_ptr<const HiveData> current;
  RegStatus s = Load(hive, file, current);
  if (s != RegStatus::Ok) return s;
  // Works on a copy because current may be the cached tree, which other threads can be reading.
  auto next = std::make_shared<HiveData>(*current);
  bool changed = false;
  // If this fails or changes nothing, the copy is dropped and the file stays untouched, so a
  // change that stops halfway leaves no trace.
  s = change(next->top, changed);
  if (s != RegStatus::Ok || !changed) return s;
  // Lines of a hand-edited file that did not parse are not in next, so they are
  // dropped here; everything that parsed is written back.
  next->root = RootName(hive);
  std::string text;
  // The limit for reading also applies to writing, so that a hive does not grow past what Load
  // accepts.
  if (!SerializeHive(*next, kMaxHiveBytes, text)) return RegStatus::IoError;
  if (AtomicWriteFile(file, text) != FileError::Ok) return RegStatus::IoError;
  // Done after the file is replaced, so the cache never holds a tree that failed to reach the
  // disk. The next read finds the same bytes and skips the parse.
  Remember(hive, file, std::move(text), std::move(next));
  return RegStatus::Ok;
}

// Tries HOME, then the user's passwd entry, then "/", so the result is never empty unless that
// entry names an empty folder.
std::filesystem::path HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  struct passwd pw{};
  struct passwd* found = nullptr;
  // pw_dir points into this buffer, which therefore has to live until the path has been built from
  // it.
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return "/";
}

}  // namespace

// The environment is read on each call. An empty variable counts as unset, and the first one is
// taken as given, even when relative.
std::filesystem::path SettingsDir() {
  if (const char* dir = std::getenv("OMBRELO_CONFIG_DIR"); dir && *dir) return dir;
  // XDG_CONFIG_HOME counts only when absolute.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    return std::filesystem::path(xdg) / "ombrelo";
  }
  return HomeDir() / ".config" / "ombrelo";
}

std::filesystem::path HiveFile(RegHive hive) {
  return SettingsDir() / (hive == RegHive::CurrentUser ? "user.reg" : "machine.reg");
}

RegStatus SetAsideDamagedHive(RegHive hive, std::filesystem::path& movedTo) {
  movedTo.clear();
  const std::filesystem::path file = HiveFile(hive);
  std::error_code ec;
  // Checked before locking, so a missing hive is answered with Ok without creating a lock file or
  // needing the settings folder.
  if (!std::filesystem::exists(file, ec)) return RegStatus::Ok;
  ExclusiveFile lock;
  if (ExclusiveFile::Open(LockFileOf(file), FileAccess::ReadWrite, FileCreate::CreateIfMissing, lock,
                          LockWait::Wait) != FileError::Ok) {
    return RegStatus::IoError;
  }
  std::shared_ptr<const HiveData> data;
  // Judged under the lock, because another process may have moved or rewritten the file since the
  // check above; a hive that now loads is left alone.
  const RegStatus s = Load(hive, file, data);
  if (s != RegStatus::BadHive) return s == RegStatus::IoError ? s : RegStatus::Ok;
  std::filesystem::path aside = file;
  aside += ".damaged";
  // Tries "user.reg.damaged", then ".damaged.1" up to ".damaged.999". If all are taken, the last
  // name still exists, the link below fails and the result is IoError.
  for (int n = 1; std::filesystem::exists(aside, ec) && n < 1000; ++n) {
    aside = file;
    aside += ".damaged." + std::to_string(n);
  }
  // A link, not a rename, so an existing name is never overwritten between the check
  // and the move.
  if (::link(file.c_str(), aside.c_str()) != 0 || ::unlink(file.c_str()) != 0) return RegStatus::IoError;
  movedTo = aside;
  return RegStatus::Ok;
}

RegStatus RegistryKey::Open(RegHive hive, std::string_view path, RegistryKey& out) {
  // Reset first, so a failed call leaves a closed key instead of the one held before.
  out = RegistryKey();
  std::shared_ptr<const HiveData> data;
  const HiveKey* key = nullptr;
  RegStatus s = LoadKey(hive, std::string(path), data, key);
  if (s != RegStatus::Ok) return s;
  out.hive_ = hive;
  out.path_ = std::string(path);
  out.open_ = true;
  return RegStatus::Ok;
}

RegStatus RegistryKey::Create(RegHive hive, std::string_view path, RegistryKey& out) {
  out = RegistryKey();
  std::vector<std::string> parts;
  if (!SplitKeyPath(path, parts)) return RegStatus::InvalidName;
  // All missing levels are added in one write: with "A" present, creating "A\B\C" adds B and C
  // together. When the whole path exists, changed stays false and the hive file is not rewritten.
  RegStatus s = Mutate(hive, [&](HiveKey& top, bool& changed) {
    HiveKey* k = &top;
    for (const std::string& p : parts) {
      HiveKey* sub = k->FindSubKey(p);
      if (!sub) {
        k->subkeys.push_back(HiveKey{p, {}, {}});
        // Fetched after push_back, which may move the elements of this vector. k itself lies in
        // the vector one level up, which is no longer modified, so it stays valid.
        sub = &k->subkeys.back();
        changed = true;
      }
      k = sub;
    }
    return RegStatus::Ok;
  });
  if (s != RegStatus::Ok) return s;
  out.hive_ = hive;
  out.path_ = std::string(path);
  out.open_ = true;
  return RegStatus::Ok;
}

RegStatus RegistryKey::DeleteKey(RegHive hive, std::string_view path) {
  std::vector<std::string> parts;
  if (!SplitKeyPath(path, parts) || parts.empty()) return RegStatus::InvalidName;
  // Splits off the key to delete from its parent's path: "A\B\C" gives last "C" and parts A, B.
  std::string last = parts.back();
  parts.pop_back();
  return Mutate(hive, [&](HiveKey& top, bool& changed) {
    HiveKey* parent = FindKey(top, parts);
    if (!parent) return RegStatus::NotFound;
    for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it) {
      if (NamesEqual(it->name, last)) {
        // Subkeys are stored by value, so this removes everything below the key too. The iterator
        // is invalid afterwards, hence the return at once.
        parent->subkeys.erase(it);
        changed = true;
        return RegStatus::Ok;
      }
    }
    return RegStatus::NotFound;
  });
}

RegStatus RegistryKey::QueryValue(std::string_view name, RegValue& out) const {
  if (!open_) return RegStatus::NotFound;
  std::shared_ptr<const HiveData> data;
  const HiveKey* key = nullptr;
  RegStatus s = LoadKey(hive_, path_, data, key);
  if (s != RegStatus::Ok) return s;
  const RegValue* v = key->FindValue(name);
  if (!v) return RegStatus::NotFound;
  // A copy, since v points into a tree that data may be the last to keep alive. On failure out is
  // not touched.
  out = *v;
  return RegStatus::Ok;
}

RegStatus RegistryKey::QueryString(std::string_view name, std::string& out) const {
  RegValue v;
  RegStatus s = QueryValue(name, v);
  if (s != RegStatus::Ok) return s;
  if (v.type != RegType::String) return RegStatus::WrongType;
  // Bytes are taken as stored; the loop below strips NULs from the end, while any inside the text
  // remain.
  out.assign(v.data.begin(), v.data.end());
  // A text stored with its terminator reads the same as one without.
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return RegStatus::Ok;
}

RegStatus RegistryKey::QueryDWord(std::string_view name, uint32_t& out) const {
  RegValue v;
  RegStatus s = QueryValue(name, v);
  if (s != RegStatus::Ok) return s;
  if (v.type != RegType::DWord || v.data.size() != 4) return RegStatus::WrongType;
  // Lowest byte first: 78 56 34 12 reads as 0x12345678 on any machine. The casts come before the
  // shifts because a byte would otherwise widen to a signed int, whose sign bit << 24 can reach.
  out = static_cast<uint32_t>(v.data[0]) | static_cast<uint32_t>(v.data[1]) << 8 |
        static_cast<uint32_t>(v.data[2]) << 16 | static_cast<uint32_t>(v.data[3]) << 24;
  return RegStatus::Ok;
}

RegStatus RegistryKey::QueryBinary(std::string_view name, std::vector<uint8_t>& out) const {
  RegValue v;
  RegStatus s = QueryValue(name, v);
  if (s != RegStatus::Ok) return s;
  if (v.type != RegType::Binary) return RegStatus::WrongType;
  // v is this call's own copy, so its buffer can be moved out without touching the cached tree.
  out = std::move(v.data);
  return RegStatus::Ok;
}

RegStatus RegistryKey::SetValue(const RegValue& value) { return SetValues({value}); }

RegStatus RegistryKey::SetValues(const std::vector<RegValue>& values) {
  if (!open_) return RegStatus::NotFound;
  // All names are checked before the hive is locked or read, so one bad name means none of the
  // values is set.
  for (const RegValue& value : values) {
    if (value.name.size() > kMaxValueNameBytes) return RegStatus::InvalidName;
  }
  std::vector<std::string> parts;
  if (!SplitKeyPath(path_, parts)) return RegStatus::InvalidName;
  return Mutate(hive_, [&](HiveKey& top, bool& changed) {
    HiveKey* key = FindKey(top, parts);
    if (!key) return RegStatus::NotFound;  // deleted since it was opened
    // Values are applied in order, so a name given twice ends with the later data: the second turn
    // finds the entry the first one added. Setting what is already stored leaves changed false and
    // writes nothing.
    for (const RegValue& value : values) {
      if (RegValue* v = key->FindValue(value.name)) {
        // The stored name keeps the case it was created with.
        if (v->type != value.type || v->data != value.data) {
          v->type = value.type;
          v->data = value.data;
          changed = true;
        }
      } else {
        key->values.push_back(value);
        changed = true;
      }
    }
    return RegStatus::Ok;
  });
}

RegValue RegistryKey::StringValue(std::string_view name, std::string_view value) {
  return RegValue{std::string(name), RegType::String,
                  std::vector<uint8_t>(value.begin(), value.end())};
}

// The inverse of QueryDWord: 0x12345678 is stored as 78 56 34 12, each cast keeping the low eight
// bits.
RegValue RegistryKey::DWordValue(std::string_view name, uint32_t value) {
  return RegValue{std::string(name), RegType::DWord,
                  {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                   static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)}};
}

RegStatus RegistryKey::SetString(std::string_view name, std::string_view value) {
  return SetValue(StringValue(name, value));
}

RegStatus RegistryKey::SetDWord(std::string_view name, uint32_t value) {
  return SetValue(DWordValue(name, value));
}

RegStatus RegistryKey::SetBinary(std::string_view name, const uint8_t* data, size_t size) {
  // Null with size 0 is allowed and stores an empty value.
  if (data == nullptr && size != 0) return RegStatus::InvalidName;
  return SetValue(RegValue{std::string(name), RegType::Binary,
                           size ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{}});
}

RegStatus RegistryKey::DeleteValue(std::string_view name) {
  if (!open_) return RegStatus::NotFound;
  std::vector<std::string> parts;
  if (!SplitKeyPath(path_, parts)) return RegStatus::InvalidName;
  // The key is looked up again in the fresh tree, as it may have been deleted since Open. A
  // missing key or value gives NotFound without a rewrite.
  return Mutate(hive_, [&](HiveKey& top, bool& changed) {
    HiveKey* key = FindKey(top, parts);
    if (!key) return RegStatus::NotFound;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
      if (NamesEqual(it->name, name)) {
        key->values.erase(it);
        changed = true;
        return RegStatus::Ok;
      }
    }
    return RegStatus::NotFound;
  });
}

RegStatus RegistryKey::EnumSubKeys(std::vector<std::string>& names) const {
  // Cleared before any check, so a failed call leaves an empty list and not the names of an
  // earlier one.
  names.clear();
  if (!open_) return RegStatus::NotFound;
  std::shared_ptr<const HiveData> data;
  const HiveKey* key = nullptr;
  RegStatus s = LoadKey(hive_, path_, data, key);
  if (s != RegStatus::Ok) return s;
  for (const HiveKey& k : key->subkeys) names.push_back(k.name);
  return RegStatus::Ok;
}

RegStatus RegistryKey::EnumValues(std::vector<RegValue>& values) const {
  values.clear();
  if (!open_) return RegStatus::NotFound;
  std::shared_ptr<const HiveData> data;
  const HiveKey* key = nullptr;
  RegStatus s = LoadKey(hive_, path_, data, key);
  if (s != RegStatus::Ok) return s;
  // The whole list comes from a single read of the hive, so it never mixes the states before and
  // after another writer's change.
  values = key->values;
  return RegStatus::Ok;
}

}  // namespace plat
