// Making a package: the stub, the header and an archive of the INPUTs or
// of an existing archive (--zip), written to a temporary file and renamed.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "compress.h"
#include "cp1252.h"
#include "encode.h"
#include "header.h"
#include "report.h"
#include "sign.h"
#include "stub_resources.h"

namespace qelp {

// libdeflate's strongest greedy/lazy level: as fast as zip -9 and smaller.
// Its near-optimal levels gain little for the time: on /usr/share/doc
// level 12 was 0.4% smaller (2.5% on its plain text alone) and took four
// to five times as long (bench/pack_size.sh).
constexpr int kDefaultLevel = 9;

struct PackOptions {
  std::string output;
  std::vector<std::string> inputs;
  std::string zipArchive;  // --zip instead of INPUTs
  std::optional<CodePage> zipCodePage;  // of its names without a UTF-8 mark
  std::string stub;
  HeaderSettings header;   // texts in Windows-1252
  int level = kDefaultLevel;
  std::string password;    // Windows-1252; empty: no encryption
  bool force = false;
  bool quiet = false;
  unsigned threads = 0;  // that compress; 0: one per core
  SignOptions sign;
  StubResourceOptions resources;  // icon, version information, execution level
  // SOURCE_DATE_EPOCH: no time stored is later than this.
  std::optional<int64_t> sourceDateEpoch;
};

void Pack(const PackOptions& options, Reporter& reporter);

// The entry name for `utf8Name`, converted and checked; Failure naming
// `source` otherwise.
std::string CheckedName(const std::string& utf8Name, const std::string& source);

std::vector<PlannedEntry> PlanFiles(const std::vector<std::string>& inputs, const std::string& output,
                                    Reporter& reporter, std::optional<int64_t> latest = std::nullopt);
// Failure for what the stub cannot extract and the packer cannot convert.
// `latest`: entry times after it are stored as it. `codePage`: what names
// without a UTF-8 mark are in; `pagesUsed` gets each code page a name
// outside ASCII was read in.
std::vector<PlannedEntry> PlanWrap(const std::string& archive, bool encrypting, Reporter& reporter,
                                   std::optional<int64_t> latest = std::nullopt,
                                   std::optional<CodePage> codePage = std::nullopt,
                                   std::set<CodePage>* pagesUsed = nullptr);

}  // namespace qelp
