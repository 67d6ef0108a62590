/*
 * Parses a PE resource section into a flat list of Resources, each carrying its full type, name
 * and language path, and builds a section back from such a list. TreeReader walks the directory
 * tables depth first from offset 0. It fills one Resource as it descends and copies it out at each
 * data entry, bounding every read and the total work, so a malformed section fails rather than
 * loops. TreeWriter groups the resources into nested sorted maps and plans the layout once to
 * learn the section's size. It then writes tables, names, data entries and data, following the
 * same map order as the plan.
 */
#include "resources.h"

#include <map>

namespace qelp {
namespace {

constexpr uint32_t kSubdirectory = 0x80000000;
constexpr uint32_t kNameIsString = 0x80000000;
constexpr size_t kTableHeadSize = 16;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
constexpr size_t kPieceAlignment = 8;
constexpr int kLanguageLevel = 2;

// e.g. a table of 3 entries takes 16 + 3 * 8 = 40 bytes.
size_t TableSize(size_t entries) { return kTableHeadSize + kDirectoryEntrySize * entries; }
// Rounds up to 8, e.g. Aligned(13) = 16 and Aligned(16) = 16.
size_t Aligned(size_t n) { return (n + kPieceAlignment - 1) / kPieceAlignment * kPieceAlignment; }

void Set16(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Set32(Bytes& out, size_t at, uint32_t v) {
  Set16(out, at, v & 0xFFFF);
  Set16(out, at + 2, v >> 16);
}

// ------------------------------------------------------------- reading

class TreeReader {
 public:
  TreeReader(const Bytes& section, uint32_t rva) : s_(section), rva_(rva) {}

  Resources Read() {
    Resource path;
    ReadTable(0, 0, path);
    return std::move(out_);
  }

 private:
  [[noreturn]] static void Fail(const std::string& why) { throw Failure("the stub's resources " + why); }

  uint32_t At32(uint64_t at) const {
    if (at + 4 > s_.size()) Fail("point outside their section");
    return Get32(&s_[at]);
  }

  ResourceId Id(uint32_t field) const {
    // Without the high bit the low 16 bits are the numeric id; with it, the rest is an offset to a
    // count of UTF-16 units followed by those units.
    if (!(field & kNameIsString)) return {static_cast<uint16_t>(field), {}};
    const uint64_t at = field & ~kNameIsString;
    if (at + 2 > s_.size()) Fail("point outside their section");
    const size_t length = Get16(&s_[at]);
    // A zero-length name is refused: in ResourceId an empty `name` means a numeric id, so it could
    // not be told apart.
    if (length == 0 || at + 2 + 2 * length > s_.size()) Fail("hold a name outside their section");
    ResourceId id;
    for (size_t i = 0; i < length; ++i) id.name += static_cast<char16_t>(Get16(&s_[at + 2 + 2 * i]));
    return id;
  }

  void ReadTable(uint64_t at, int level, Resource& path) {
    if (at + kTableHeadSize > s_.size()) Fail("point outside their section");
    // Named plus numbered entries, each count 16 bits.
    const size_t count = size_t{Get16(&s_[at + 12])} + Get16(&s_[at + 14]);
    if (at + TableSize(count) > s_.size()) Fail("point outside their section");
    // A sound tree visits each entry once; one that leads back into its
    // own tables would otherwise make this walk grow without end.
    visited_ += count;
    // All tables together may list no more entries than the section could hold at 8 bytes each: a
    // 4096-byte section allows 512, so a loop back into a table fails once past that.
    if (visited_ * kDirectoryEntrySize > s_.size()) Fail("revisit their own tables");
    for (size_t i = 0; i < count; ++i) {
      const uint64_t entry = at + TableSize(i);
      const ResourceId id = Id(At32(entry));
      const uint32_t target = At32(entry + 4);
      // `path` is shared down the recursion: each level overwrites only its own field, so every
      // leaf sees its own type, name and language.
      if (level == 0) path.type = id;
      else if (level == 1) path.name = id;
      else if (!id.name.empty()) Fail("name a language by a string");
      else path.language = id.id;
      if ((target & kSubdirectory) && level == kLanguageLevel) Fail("go deeper than type, name and language");
      if (target & kSubdirectory) ReadTable(target & ~kSubdirectory, level + 1, path);
      else if (level != kLanguageLevel) Fail("hold data above the language level");
      else ReadData(target, path);
    }
  }

  void ReadData(uint64_t at, Resource& path) {
    const uint32_t rva = At32(at), size = At32(at + 4);
    path.codePage = At32(at + 8);
    // The data's address is an RVA: section RVA 0x6000 and data at 0x6230 give offset 0x230. rva <
    // rva_ is checked first so the subtraction cannot wrap.
    if (rva < rva_ || uint64_t{rva - rva_} + size > s_.size()) Fail("hold data outside their section");
    dataBytes_ += size;
    // Sound resources never share data, so they cannot hold more than their section.
    if (dataBytes_ > s_.size()) Fail("hold more data than their section");
    path.data.assign(s_.begin() + (rva - rva_), s_.begin() + (rva - rva_) + size);
    out_.push_back(path);
  }

  const Bytes& s_;
  uint32_t rva_;
  Resources out_;
  size_t visited_ = 0;
  uint64_t dataBytes_ = 0;
};

// ------------------------------------------------------------- writing

using LanguageMap = std::map<uint16_t, const Resource*>;
using NameMap = std::map<ResourceId, LanguageMap>;
using TypeMap = std::map<ResourceId, NameMap>;

class TreeWriter {
 public:
  TreeWriter(const Resources& resources, uint32_t rva) : rva_(rva) {
    for (const Resource& r : resources) {
      // emplace fails when type, name and language repeat; the stored pointers point into
      // `resources`, which outlives the writer inside WriteResources.
      if (!tree_[r.type][r.name].emplace(r.language, &r).second)
        throw Failure("two resources of the same type share name and language");
    }
  }

  Bytes Write() {
    Plan();
    out_.assign(size_, 0);
    // Root table, then for each type its name table, then each name's language table: tables land
    // in depth-first order, each reserved at nextTable_ before its children.
    WriteTable(tree_, [this](const NameMap& names) {
      return WriteTable(names, [this](const LanguageMap& languages) { return WriteLanguages(languages); });
    });
    return std::move(out_);
  }

 private:
  // Where each piece goes: all tables, then the names, the data entries and the data.
  void Plan() {
    // Table space counts the root plus every table at both deeper levels; each resource's data is
    // rounded up to 8.
    size_t tables = TableSize(tree_.size()), leaves = 0, data = 0;
    for (const auto& [type, names] : tree_) {
      tables += TableSize(names.size());
      for (const auto& [name, languages] : names) {
        tables += TableSize(languages.size());
        leaves += languages.size();
        for (const auto& [language, r] : languages) data += Aligned(r->data.size());
      }
    }
    // Names start right after the tables.
    size_t at = tables;
    for (const auto& [type, names] : tree_) {
      at = PlanName(type, at);
      for (const auto& [name, languages] : names) at = PlanName(name, at);
    }
    // Names end on any even offset, so the data entries start at the next multiple of 8.
    nextEntry_ = Aligned(at);
    nextData_ = nextEntry_ + kDataEntrySize * leaves;
    size_ = nextData_ + data;
  }

  size_t PlanName(const ResourceId& id, size_t at) {
    // Numeric ids take no space, and a string placed once, say the same text used as a type and as
    // a name, is shared.
    if (id.name.empty() || strings_.count(id.name)) return at;
    strings_[id.name] = at;
    return at + 2 + 2 * id.name.size();
  }

  uint32_t NameField(const ResourceId& id) {
    if (id.name.empty()) return id.id;
    const size_t at = strings_.at(id.name);
    // The string is written at its planned place on each use, with the same bytes each time.
    Set16(out_, at, static_cast<uint32_t>(id.name.size()));
    for (size_t i = 0; i < id.name.size(); ++i) Set16(out_, at + 2 + 2 * i, id.name[i]);
    return kNameIsString | static_cast<uint32_t>(at);
  }

  // A table at the next free place; each entry's subtree written by `child`.
  template <typename Map, typename Child>
  uint32_t WriteTable(const Map& map, Child child) {
    const size_t at = nextTable_;
    nextTable_ += TableSize(map.size());
    size_t named = 0, index = 0;
    // ResourceId::operator< puts named entries first in the map, so they fill the front of the
    // table, as the counts at 12 and 14 require.
    for (const auto& [id, subtree] : map) named += !id.name.empty();
    Set16(out_, at + 12, static_cast<uint32_t>(named));
    Set16(out_, at + 14, static_cast<uint32_t>(map.size() - named));
    for (const auto& [id, subtree] : map) {
      const size_t entry = at + TableSize(index++);
      Set32(out_, entry, NameField(id));
      // The child's table offset with the high bit set marks a subdirectory.
      Set32(out_, entry + 4, kSubdirectory | child(subtree));
    }
    return static_cast<uint32_t>(at);
  }

  uint32_t WriteLanguages(const LanguageMap& languages) {
    const size_t at = nextTable_;
    nextTable_ += TableSize(languages.size());
    // Languages are numbers only, so the named count at 12 stays zero from the zero fill.
    Set16(out_, at + 14, static_cast<uint32_t>(languages.size()));
    size_t index = 0;
    for (const auto& [language, r] : languages) {
      const size_t entry = at + TableSize(index++);
      Set32(out_, entry, language);
      Set32(out_, entry + 4, static_cast<uint32_t>(nextEntry_));
      // The data entry holds the data's RVA: the section's RVA plus its planned offset.
      Set32(out_, nextEntry_, rva_ + static_cast<uint32_t>(nextData_));
      Set32(out_, nextEntry_ + 4, static_cast<uint32_t>(r->data.size()));
      Set32(out_, nextEntry_ + 8, r->codePage);
      std::copy(r->data.begin(), r->data.end(), out_.begin() + nextData_);
      nextEntry_ += kDataEntrySize;
      // Advances by the aligned size, as Plan summed it, so the last data ends exactly at size_.
      nextData_ += Aligned(r->data.size());
    }
    return static_cast<uint32_t>(at);
  }

  uint32_t rva_;
  TypeMap tree_;
  std::map<std::u16string, size_t> strings_;
  Bytes out_;
  size_t size_ = 0, nextTable_ = 0, nextEntry_ = 0, nextData_ = 0;
};

}  // namespace

bool ResourceId::operator<(const ResourceId& other) const {
  // Named ids sort before numbered ones; named ones compare by UTF-16 code units, numbered ones by
  // id.
  if (name.empty() != other.name.empty()) return !name.empty();  // named entries first
  return name.empty() ? id < other.id : name < other.name;
}

Resources ReadResources(const Bytes& section, uint32_t rva) { return TreeReader(section, rva).Read(); }

Bytes WriteResources(const Resources& resources, uint32_t rva) { return TreeWriter(resources, rva).Write(); }

const Resource* FindResource(const Resources& resources, const ResourceId& type, const ResourceId* name) {
  for (const Resource& r : resources) {
    // A linear search in list order, so with duplicates the earliest in `resources` wins.
    if (r.type == type && (name == nullptr || r.name == *name)) return &r;
  }
  return nullptr;
}

}  // namespace qelp
