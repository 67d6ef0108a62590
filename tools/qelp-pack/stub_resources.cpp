/*
 * Writes the icon, version information and execution level chosen on the command line into a copy
 * of the stub's PE resources, and reads them back from a package. SetStubResourceOption checks
 * each option as it comes and gathers it into StubResourceOptions, keeping one text per version
 * key in kVersionOptions' order. CustomizeStub reads and filters the icon's frames first, then
 * runs a StubEditor over the stub (manifest, version, emptied icon group), then FitIcon adds
 * frames while the rebuilt image stays within StubSize. The finished image must still fit and must
 * hold no ZIP local header signature. StubProperties and StubExecutionLevel parse the resources in
 * the package's first StubSize bytes and turn a read Failure into a line or an empty level.
 */
#include "stub_resources.h"

#include <algorithm>
#include <optional>

#include "cp1252.h"
#include "elevation.h"
#include "header.h"
#include "icon.h"
#include "pe_image.h"
#include "resources.h"
#include "archive/package_format.h"

namespace qelp {
namespace {

// The icon group the dialogs load.
const ResourceId kIconGroup = ResourceId::Named("MNICON");
constexpr uint16_t kVersionId = 1;  // VS_VERSION_INFO
// Far more than any icon the stub can hold; a larger file is not read.
constexpr uint64_t kMaxIconFileSize = 1 << 20;

// Ties a command-line option to the version-info string key it sets.
struct VersionOption {
  const char* option;
  const char* key;
};
// In the order the texts are written.
constexpr VersionOption kVersionOptions[] = {
    {"--company", "CompanyName"},   {"--description", "FileDescription"}, {"--file-version", "FileVersion"},
    {"--copyright", "LegalCopyright"}, {"--product-name", "ProductName"}, {"--product-version", "ProductVersion"},
};

// Frames of these sizes, in the order they are taken while they fit: the
// size Windows loads for the window's icon, the title bar's, Explorer's.
constexpr uint32_t kFrameSizes[] = {32, 16, 48};

// A key's position in kVersionOptions: "CompanyName" ranks 0 and "ProductVersion" 5, and any key
// not listed ranks 6, so sorting by rank puts unknown keys last.
size_t KeyRank(const std::string& key) {
  size_t rank = 0;
  while (rank < std::size(kVersionOptions) && key != kVersionOptions[rank].key) ++rank;
  return rank;
}

// Checks the Windows-1252 form but returns the UTF-8 text, which is what the options keep. The
// length limit counts Windows-1252 bytes, so "é" counts as one byte although UTF-8 takes two.
std::string VersionText(const std::string& option, const std::string& utf8) {
  std::string problem;
  const auto cp1252 = Utf8ToCp1252(utf8, &problem);
  if (!cp1252) throw Failure(option + ": the text " + problem);
  if (cp1252->empty()) throw Failure(option + ": the text is empty");
  if (cp1252->size() > kMaxTextBytes)
    throw Failure(option + ": the text takes " + std::to_string(cp1252->size()) + " bytes; it may take " +
                  std::to_string(kMaxTextBytes));
  return utf8;
}

// The first text stored under `key`, or empty when there is none. ParseVersionNumbers is then
// handed an empty text.
std::string TextOf(const StubResourceOptions& o, const std::string& key) {
  for (const auto& [k, text] : o.version) {
    if (k == key) return text;
  }
  return "";
}

// The texts, and the numbers Windows shows as "File version" and "Product
// version": each from its own text, or from the other's where one is missing.
VersionInfo VersionOf(const StubResourceOptions& o) {
  VersionInfo info;
  // The strings go in as given. Only the two numeric versions are derived below.
  info.strings = o.version;
  const auto file = ParseVersionNumbers(TextOf(o, "FileVersion"), true);
  const auto product = ParseVersionNumbers(TextOf(o, "ProductVersion"), false);
  // For example, with only --product-version 2.1 given, the empty file text does not parse, so the
  // file version takes the product's numbers. When neither parses, both are default
  // VersionNumbers.
  info.fileVersion = file ? *file : product.value_or(VersionNumbers{});
  info.productVersion = product ? *product : file.value_or(VersionNumbers{});
  return info;
}

// The signature's four bytes are laid out least significant first, as they appear in the file.
// Returns the offset of the first occurrence, or npos.
size_t SignatureAt(const Bytes& bytes) {
  uint8_t signature[4];
  for (int i = 0; i < 4; ++i) signature[i] = static_cast<uint8_t>(LocalHeaderSignature >> (8 * i));
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature));
  return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin());
}

// A frame must not bring the bytes of a local header's signature into the
// stub; a PNG frame loses them when deflated anew.
IconFrame WithoutSignature(IconFrame frame, const std::string& path) {
  // A frame without the signature comes back unchanged, so the common case costs one scan.
  if (SignatureAt(frame.data) == std::string::npos) return frame;
  if (frame.png) {
    // Tries levels 9 down to 1 and keeps the first recompression free of the signature. A 32-bit
    // frame gets no second try and goes straight to the Failure below.
    for (int level = 9; level >= 1; --level) {
      Bytes again = RecompressPng(frame.data, level);
      if (SignatureAt(again) == std::string::npos) {
        frame.data = std::move(again);
        return frame;
      }
    }
  }
  throw Failure(path + ": the icon's " + FrameInWords(frame) + " frame holds the bytes 50 4B 03 04 at offset " +
                std::to_string(SignatureAt(frame.data)) +
                " (a ZIP local header's signature, which the stub must not hold); change a pixel there, or give "
                "the frame as PNG");
}

// The frames the stub can take, one per size (the smallest in bytes);
// each frame left out is a note.
std::vector<IconFrame> UsableFrames(const std::vector<IconFrame>& frames, const std::string& path, Reporter& reporter) {
  // Each frame is either taken or noted with one reason. A frame of the wrong size or depth is
  // never compared with others.
  std::vector<IconFrame> usable;
  for (const IconFrame& f : frames) {
    // Square, and 16, 32 or 48 px wide; a 32×16 frame fails even though both numbers are listed.
    const bool sized = f.width == f.height && std::count(std::begin(kFrameSizes), std::end(kFrameSizes), f.width);
    std::string why;
    if (!sized) why = "the stub takes 16, 32 and 48 px frames";
    else if (!f.png && f.bitCount != 32) why = "the stub takes 32-bit and PNG frames";
    const auto same = std::find_if(usable.begin(), usable.end(), [&](const IconFrame& u) { return u.width == f.width; });
    // A second good frame of a width already taken: the smaller in bytes stays and the other is
    // noted. On equal sizes the earlier one stays.
    if (why.empty() && same != usable.end()) {
      why = "a smaller frame of that size is taken";
      if (f.data.size() < same->data.size()) {
        reporter.Note(path + ": its " + FrameInWords(*same) + " frame is left out: " + why);
        *same = f;
        continue;
      }
    }
    if (why.empty()) usable.push_back(f);
    else reporter.Note(path + ": its " + FrameInWords(f) + " frame is left out: " + why);
  }
  if (usable.empty())
    throw Failure(path + ": no frame the stub can take; it takes 16, 32 and 48 px frames in 32-bit colour or PNG");
  // Orders the frames by their place in kFrameSizes, 32, 16, 48, which is the order FitIcon offers
  // them to the stub. Widths are unique by now, so the unstable sort cannot swap equals.
  std::sort(usable.begin(), usable.end(), [](const IconFrame& a, const IconFrame& b) {
    return std::find(std::begin(kFrameSizes), std::end(kFrameSizes), a.width) <
           std::find(std::begin(kFrameSizes), std::end(kFrameSizes), b.width);
  });
  // This comes after the choice, so the byte comparisons above used each frame as read from the
  // file.
  for (IconFrame& f : usable) f = WithoutSignature(std::move(f), path);
  return usable;
}

// The stub's resources, changed one kind at a time, and the image they make.
class StubEditor {
 public:
  // The three members depend on each other and are set in declaration order (image_, rva_,
  // resources_), so the field order below must not change.
  explicit StubEditor(const Bytes& stub)
      : image_(stub), rva_(image_.ResourceRva()), resources_(ReadResources(image_.ResourceSection(), rva_)) {
    const Resource* group = FindResource(resources_, ResourceId{kRtGroupIcon, {}}, &kIconGroup);
    // New resources take MNICON's language, else the first resource's, else 0.
    language_ = group ? group->language : resources_.empty() ? 0 : resources_.front().language;
  }

  // Changes only the first manifest found that has a numeric type. It throws rather than adding a
  // manifest.
  void SetExecutionLevel(const std::string& level) {
    for (Resource& r : resources_) {
      if (r.type.id == kRtManifest && r.type.name.empty()) {
        r.data = WithExecutionLevel(r.data, level);
        return;
      }
    }
    throw Failure("the stub has no manifest");
  }

  void SetVersion(const VersionInfo& info) {
    // Every version resource goes, and one with ID 1 replaces them, so repeated calls leave
    // exactly one.
    Remove([](const Resource& r) { return r.type.id == kRtVersion && r.type.name.empty(); });
    resources_.push_back({{kRtVersion, {}}, {kVersionId, {}}, language_, 0, BuildVersionInfo(info)});
  }

  // MNICON and its images replaced by `frames`, in order of size.
  void SetIcon(std::vector<IconFrame> frames) {
    // Throws when MNICON is missing. This is why CustomizeStub calls SetIcon({}) early, inside the
    // step whose failures name the stub.
    auto group = std::find_if(resources_.begin(), resources_.end(), [](const Resource& r) {
      return r.type.id == kRtGroupIcon && r.type.name.empty() && r.name == kIconGroup;
    });
    if (group == resources_.end()) throw Failure("the stub has no icon MNICON to replace");
    // Only the images the old group lists are removed. Other icons stay, and on a repeated call
    // this removes the previous call's images.
    const std::vector<uint16_t> old = GroupIconIds(group->data);
    resources_.erase(group);
    Remove([&](const Resource& r) {
      return r.type.id == kRtIcon && r.type.name.empty() && std::count(old.begin(), old.end(), r.name.id);
    });
    // New IDs start past the highest icon left: with icons 1 and 2 remaining, three frames get 3,
    // 4 and 5.
    uint16_t firstId = 1;
    for (const Resource& r : resources_) {
      if (r.type.id == kRtIcon && r.type.name.empty()) firstId = std::max<uint16_t>(firstId, r.name.id + 1);
    }
    // Smallest width first. The directory is built from this same order and firstId as the IDs
    // assigned just below.
    std::sort(frames.begin(), frames.end(), [](const IconFrame& a, const IconFrame& b) { return a.width < b.width; });
    for (size_t i = 0; i < frames.size(); ++i)
      resources_.push_back({{kRtIcon, {}}, {static_cast<uint16_t>(firstId + i), {}}, language_, 0, frames[i].data});
    resources_.push_back({{kRtGroupIcon, {}}, kIconGroup, language_, 0, GroupIconDirectory(frames, firstId)});
  }

  // Serialises the resources each time to learn the image's length without building it. FitIcon
  // calls this once per frame tried.
  uint64_t Length() const { return image_.LengthWithResources(WriteResources(resources_, rva_).size()); }
  Bytes Image() const { return image_.WithResources(WriteResources(resources_, rva_), StubSize); }

 private:
  template <typename Predicate>
  void Remove(Predicate p) {
    // Erase-remove idiom: remove_if packs the kept resources to the front, and erase drops the
    // tail.
    resources_.erase(std::remove_if(resources_.begin(), resources_.end(), p), resources_.end());
  }

  // Declared in the order the constructor's initialisers depend on.
  PeImage image_;
  uint32_t rva_;
  Resources resources_;
  uint16_t language_ = 0;
};

// Takes the frames in order while the stub still fits, and says which
// were left out.
void FitIcon(StubEditor& editor, const std::vector<IconFrame>& usable, const std::string& path, Reporter& reporter) {
  std::vector<IconFrame> taken;
  std::vector<std::string> leftOut;
  uint64_t smallest = 0;
  // Each frame is tried together with those already taken. If 32 px overflows but 16 fits, 48 is
  // then tried with 16 alone.
  for (const IconFrame& f : usable) {
    taken.push_back(f);
    editor.SetIcon(taken);
    const uint64_t length = editor.Length();
    if (length <= static_cast<uint64_t>(StubSize)) continue;
    taken.pop_back();
    // The smallest overflowing length. When nothing was taken, each try held one frame alone, so
    // this is the best any single frame reached.
    smallest = smallest == 0 ? length : std::min(smallest, length);
    leftOut.push_back(path + ": its " + FrameInWords(f) + " frame (" + std::to_string(f.data.size()) +
                      " bytes) is left out: with it the stub would take " + std::to_string(length) + " of its " +
                      std::to_string(StubSize) + " bytes");
  }
  // Every recorded length exceeded StubSize, so the subtraction in the message cannot wrap.
  if (taken.empty())
    throw Failure(path + ": the icon does not fit in the stub: with its smallest frame the stub would take " +
                  std::to_string(smallest) + " bytes, " + std::to_string(smallest - StubSize) + " more than its " +
                  std::to_string(StubSize));
  // The last SetIcon call may have held a frame that was then popped, so the taken set is applied
  // again.
  editor.SetIcon(taken);
  // Notes are reported only once the icon fits; a Failure above reports none.
  for (const std::string& note : leftOut) reporter.Note(note);
}

std::string LevelInWords(const std::string& level) {
  // An empty level means the manifest names none.
  if (level.empty()) return "none (the user's own rights)";
  if (level == kAsInvoker) return level + " (the user's own rights)";
  if (level == kRequireAdministrator) return level + " (asks for administrator rights)";
  if (level == "highestAvailable") return level + " (the highest rights the user has)";
  // An unknown level is quoted through Printable rather than described.
  return "\"" + Printable(level) + "\"";
}

// One entry per ID in MNICON's directory. An image the directory names but the stub lacks becomes
// a line instead of a Failure.
std::vector<std::string> IconInWords(const Resources& resources) {
  const Resource* group = FindResource(resources, ResourceId{kRtGroupIcon, {}}, &kIconGroup);
  if (!group) return {"none"};
  std::vector<std::string> frames;
  for (uint16_t id : GroupIconIds(group->data)) {
    const ResourceId name{id, {}};
    const Resource* image = FindResource(resources, ResourceId{kRtIcon, {}}, &name);
    frames.push_back(image ? FrameInWords(FrameOf(image->data)) : "image " + std::to_string(id) + " missing");
  }
  return frames;
}

Resources StubResourcesOf(const ByteSource& package) {
  // The stub occupies the package's first StubSize bytes, so only those are parsed as a PE image.
  const PeImage image(package.ReadSome(0, StubSize));
  return ReadResources(image.ResourceSection(), image.ResourceRva());
}

}  // namespace

bool StubResourceOptionTakesValue(const std::string& option) {
  // --elevate is a flag, so it is the one option here that takes no value.
  if (option == "--icon") return true;
  return std::any_of(std::begin(kVersionOptions), std::end(kVersionOptions),
                     [&](const VersionOption& v) { return option == v.option; });
}

bool SetStubResourceOption(const std::string& option, const std::function<std::string()>& value,
                           StubResourceOptions& o) {
  // `value` is called only for options that take one, so a flag never consumes the next argument.
  if (option == "--elevate") {
    o.elevate = true;
    return true;
  }
  if (option == "--icon") {
    o.icon = value();
    return true;
  }
  for (const VersionOption& v : kVersionOptions) {
    if (option != v.option) continue;
    const std::string text = VersionText(option, value());
    // Only the file version must parse here. A product version that does not parse is kept as
    // text, and VersionOf falls back to the file's numbers.
    if (option == "--file-version" && !ParseVersionNumbers(text, true))
      throw Failure(option + ": '" + Printable(text) + "' is no version: one to four numbers from 0 to 65535 "
                    "separated by dots, such as 1.2.0.7");
    // A repeated option replaces its earlier text, so the last one given wins.
    o.version.erase(std::remove_if(o.version.begin(), o.version.end(), [&](const auto& kv) { return kv.first == v.key; }),
                    o.version.end());
    o.version.emplace_back(v.key, text);
    // Keeps the texts in kVersionOptions' order whatever order the command line gave them in.
    std::sort(o.version.begin(), o.version.end(),
              [](const auto& a, const auto& b) { return KeyRank(a.first) < KeyRank(b.first); });
    return true;
  }
  // Any other option returns false without calling `value`.
  return false;
}

Bytes CustomizeStub(const Bytes& stub, const std::string& stubPath, const StubResourceOptions& o, Reporter& reporter) {
  // Without options the stub comes back byte for byte.
  if (!o.Wanted()) return stub;
  std::vector<IconFrame> usable;
  if (!o.icon.empty()) {
    const FileSource file(o.icon);
    // The size is checked before anything is read, so a huge file is refused without loading it.
    if (file.Size() > kMaxIconFileSize)
      throw Failure(o.icon + ": " + std::to_string(file.Size()) + " bytes, far more than the stub can hold");
    // The icon is read and filtered before the stub is touched, so its failures carry the icon's
    // path.
    usable = UsableFrames(ReadIconFile(file.Read(0, static_cast<size_t>(file.Size()), o.icon), o.icon), o.icon, reporter);
  }
  // What goes wrong with the stub names the stub; the icon's failures name the icon.
  const auto inStub = [&stubPath](const auto& step) {
    try {
      step();
    } catch (const Failure& f) {
      throw Failure(stubPath + ": " + f.what());
    }
  };
  // Held in an optional because construction can throw inside the lambda, yet the editor is needed
  // after it.
  std::optional<StubEditor> editor;
  inStub([&] {
    editor.emplace(stub);
    if (o.elevate) editor->SetExecutionLevel(kRequireAdministrator);
    if (!o.version.empty()) editor->SetVersion(VersionOf(o));
    if (!usable.empty()) editor->SetIcon({});  // fails when the stub has no MNICON to replace
  });
  // Runs outside inStub, so a frame that does not fit is reported against the icon file.
  if (!usable.empty()) FitIcon(*editor, usable, o.icon, reporter);
  Bytes image;
  inStub([&] {
    // Also covers a stub whose version or manifest alone overflows, with or without an icon.
    if (editor->Length() > static_cast<uint64_t>(StubSize))
      throw Failure("its resources do not fit: it would take " + std::to_string(editor->Length()) + " of its " +
                    std::to_string(StubSize) + " bytes");
    image = editor->Image();
    // Scans the whole rebuilt image, headers and resource section alike, not only the frames.
    const size_t at = SignatureAt(image);
    if (at != std::string::npos)
      throw Failure("its resources would put the bytes 50 4B 03 04 (a ZIP local header's signature) at offset " +
                    std::to_string(at) + ", where only the archive may hold them");
  });
  return image;
}

std::vector<std::pair<std::string, std::string>> StubProperties(const ByteSource& package) {
  std::vector<std::pair<std::string, std::string>> lines;
  // Any Failure while reading keeps the lines already made and adds a closing "Resources:" line.
  try {
    const Resources resources = StubResourcesOf(package);
    std::string icon;
    // Joins the frames with ", ", or gives "none" when there is no MNICON.
    for (const std::string& frame : IconInWords(resources)) icon += (icon.empty() ? "" : ", ") + frame;
    lines.emplace_back("Icon:", icon);
    const Resource* manifest = FindResource(resources, ResourceId{kRtManifest, {}});
    lines.emplace_back("Execution level:", manifest ? LevelInWords(ExecutionLevel(manifest->data)) : "no manifest");
    const Resource* version = FindResource(resources, ResourceId{kRtVersion, {}});
    // Without a version resource, the file and product version lines are left out entirely.
    if (!version) {
      lines.emplace_back("Version info:", "none");
      return lines;
    }
    const VersionInfo info = ReadVersionInfo(version->data);
    lines.emplace_back("File version:", VersionNumbersInWords(info.fileVersion));
    lines.emplace_back("Product version:", VersionNumbersInWords(info.productVersion));
    for (const auto& [key, text] : info.strings)
      lines.emplace_back(Printable(key) + ":", "\"" + Printable(text) + "\"");
  } catch (const Failure& f) {
    lines.emplace_back("Resources:", std::string("unreadable: ") + f.what());
  }
  return lines;
}

std::string StubExecutionLevel(const ByteSource& package) {
  try {
    // Returns empty both when there is no manifest and when the resources cannot be read.
    const Resources resources = StubResourcesOf(package);
    const Resource* manifest = FindResource(resources, ResourceId{kRtManifest, {}});
    return manifest ? ExecutionLevel(manifest->data) : "";
  } catch (const Failure&) {
    return "";
  }
}

}  // namespace qelp
