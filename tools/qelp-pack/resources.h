// The resource section of a PE image (Microsoft's "PE Format" document,
// ".rsrc Section"): a tree of three directory levels, type, name and
// language. Each directory table is 16 bytes (the counts of named and of
// numbered entries at 12 and 14) followed by 8-byte entries: a name (an
// id, or with the high bit an offset to a length-prefixed UTF-16 string)
// and an offset (with the high bit, to the next table; without, to a
// 16-byte data entry holding the data's RVA, size and code page). Named
// entries come first, sorted by name, then numbered ones by id: Windows
// looks them up by binary search. Every offset counts from the section's
// start; only the data's address is an RVA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"

namespace qelp {

constexpr uint16_t kRtIcon = 3;
constexpr uint16_t kRtDialog = 5;
constexpr uint16_t kRtGroupIcon = 14;
constexpr uint16_t kRtVersion = 16;
constexpr uint16_t kRtManifest = 24;

// A type or name: a number, or a string when `name` is not empty.
struct ResourceId {
  uint16_t id = 0;
  std::u16string name;

  static ResourceId Named(const std::string& ascii) { return {0, std::u16string(ascii.begin(), ascii.end())}; }
  bool operator<(const ResourceId& other) const;
  bool operator==(const ResourceId& other) const { return id == other.id && name == other.name; }
};

struct Resource {
  ResourceId type;
  ResourceId name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  Bytes data;
};

using Resources = std::vector<Resource>;

// The resources of `section`, a resource section loaded at `rva`. Failure,
// reading on from "the stub's resources ...", for a tree that leaves the
// section, is deeper than three levels or holds too many entries.
Resources ReadResources(const Bytes& section, uint32_t rva);

// The section bytes for `resources` at `rva`: tables, names, data entries,
// then the data, each piece 8-byte aligned. Failure when two resources
// share type, name and language.
Bytes WriteResources(const Resources& resources, uint32_t rva);

// The first resource of `type` (and `name`, unless null), or null.
const Resource* FindResource(const Resources& resources, const ResourceId& type, const ResourceId* name = nullptr);

}  // namespace qelp
