// Loads the bytes as a stored memory image through a real data file, once as an older
// section (missing parts made up from a model) and once as a current one. Whatever
// loads must save and load again to the same image.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/context/library_context.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/stream/data_file.h"
#include "fuzz/fuzz_workspace.h"
#include "vmapi_library.h"

namespace {

struct Workspace {
  std::string input;
  std::string resaved;
};

// The first call makes the folder and switches checksum testing off, so it has to come before the
// first load; later calls return the same two paths.
const Workspace& GetWorkspace() {
  static const Workspace workspace = [] {
    const std::string& folder = fuzzsupport::Workspace("image-fuzz");
    return Workspace{folder + "/input.bin", folder + "/resaved.bin"};
  }();
  return workspace;
}

// Two parts match when they know the same ranges, cover the same span and give the same bytes over
// it.
bool SamePart(const CSparseImage& a, const CSparseImage& b) {
  if (!(a.Ranges() == b.Ranges())) return false;
  if (a.Ranges().empty()) return true;  // nothing of it is known: its span is not stored
  if (a.SpanStart() != b.SpanStart() || a.SpanLength() != b.SpanLength()) return false;
  // Both buffers start as zeros, so bytes that a read leaves untouched in both compare equal.
  std::vector<uint8_t> x(a.SpanLength());
  std::vector<uint8_t> y(b.SpanLength());
  return a.Read(x.data(), a.SpanStart(), a.SpanLength(), kImageReadSpan) &&
         b.Read(y.data(), b.SpanStart(), b.SpanLength(), kImageReadSpan) && x == y;
}

bool SameImage(const CMemoryImage& a, const CMemoryImage& b) {
  const auto& ia = a.Tagged().Items();
  const auto& ib = b.Tagged().Items();
  if (ia.size() != ib.size()) return false;
  // Items are compared by position, so the same items in another order count as a change.
  for (size_t i = 0; i < ia.size(); ++i) {
    if (ia[i].key != ib[i].key || ia[i].data != ib[i].data) return false;
  }
  for (int key = kMemKeyMain; key <= kMemKeyLastSection; ++key) {
    // The tagged part is a list of items, already compared above.
    if (key == kMemKeyTagged) continue;
    if (!SamePart(*a.PartForKey(key), *b.PartForKey(key))) return false;
  }
  return true;
}

void CheckRoundTrip(CConnection& connection, const CMemoryImage& image, const std::string& path) {
  // Both passes and every input share this path, so the file of the previous save has to go first.
  std::filesystem::remove(path);
  {
    // The scope ends the writing file object before the path is opened again for reading.
    CDataFile file(&connection, nullptr, 0);
    if (!file.Open(path.c_str(), kDataFileReadWrite) || !image.Save(file) || !file.Close()) {
      std::fprintf(stderr, "a loaded image could not be saved\n");
      std::abort();
    }
  }
  CMemoryImage again;
  CDataFile file(&connection, nullptr, 0);
  // Read back as version 1 and without a model, even when the image came from the version 0 pass:
  // parts made up from the model must by then be in the file itself.
  file.SetSectionVersion(1);
  if (!file.Open(path.c_str(), kDataFileRead) || !again.Load(file, nullptr)) {
    std::fprintf(stderr, "a saved image does not load\n");
    std::abort();
  }
  if (!SameImage(image, again)) {
    std::fprintf(stderr, "an image changed on its way through a file\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Workspace& workspace = GetWorkspace();
  fuzzsupport::WriteInput(workspace.input, data, size);
  CConnection connection(0);
  const IMAGE_MODEL_VERSION model{3, 0x21, 0x7};
  // Version 0 loads with the model and version 1 without; each pass starts from a fresh image, so
  // nothing carries over.
  for (uint32_t version : {0u, 1u}) {
    CMemoryImage image;
    bool loaded = false;
    {
      CDataFile file(&connection, nullptr, 0);
      // The file was just written, so failing to open it aborts, while a failed load is an
      // ordinary outcome and only skips the round trip.
      if (!file.Open(workspace.input.c_str(), kDataFileRead)) std::abort();
      file.SetSectionVersion(version);
      loaded = image.Load(file, version == 0 ? &model : nullptr);
    }
    if (loaded) CheckRoundTrip(connection, image, workspace.resaved);
  }
  return 0;
}
