/*
 * Checks a package end to end, the way the stub would extract it. The signature's findings come
 * first. Then the archive, cut at the signature's archive end, is walked from the start offset,
 * and every walked entry is extracted with the stub's code on as many threads as the machine
 * reports. Failures name their entry, while problems collect what the signature, the walk's end
 * and the central directory say. SummaryInWords turns the result into one line.
 */
#include "tester.h"

#include <algorithm>
#include <thread>

#include "agreement.h"
#include "cp1252.h"
#include "header.h"
#include "signature.h"
#include "stub_code.h"
#include "stub_walk.h"

namespace qelp {

TestResult TestPackage(const ByteSource& file, const std::string& password) {
  TestResult result;
  // Too short to hold the stub: nothing else is read, so entries and bytes stay 0 and this is the
  // only problem.
  if (file.Size() < StubSize) {
    result.problems.push_back("the file is " + std::to_string(file.Size()) + " bytes, shorter than the " +
                              std::to_string(StubSize) + "-byte stub");
    return result;
  }
  const Signature signature = FindSignature(file);
  result.problems = signature.problems;
  const PrefixSource package(file, signature.archiveEnd);
  const PackageStart start = ReadPackageStart(package);
  const Walk walk = WalkArchive(package, start.archiveBase);
  result.entries = walk.entries.size();
  // hardware_concurrency may return 0 when it cannot tell, so at least one thread is used.
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const std::vector<stub::Verdict> verdicts =
      stub::ExtractEveryEntry(package, walk, start.archiveBase, password, threads);
  // Verdict i is labelled with walked entry i, and bytes add up over all verdicts, failing ones
  // included.
  for (size_t i = 0; i < verdicts.size(); ++i) {
    result.bytes += verdicts[i].bytes;
    if (!verdicts[i].problem.empty()) result.failures.push_back(EntryLabel(walk.entries[i]) + ": " + verdicts[i].problem);
  }
  if (walk.entries.empty() && walk.end != WalkEnd::kEmptyName)
    result.problems.push_back("no entry at the archive's start (offset " + std::to_string(start.archiveBase) +
                              "): the stub reports \"Archiv kann nicht gelesen werden .\"");
  else if (!walk.EndsCleanly())
    result.problems.push_back("the walk ends at " + walk.EndInWords() +
                              ", not at the central directory: the package may be cut short");
  // A walk that ends elsewhere has told of a cut package already; one
  // that ends well must meet a central directory that agrees with it.
  if (walk.EndsCleanly()) {
    const std::vector<std::string> central = CentralDirectoryProblems(package, walk, "the archive", signature.present);
    result.problems.insert(result.problems.end(), central.begin(), central.end());
  }
  return result;
}

std::string SummaryInWords(const TestResult& r) {
  std::string out = std::to_string(r.entries) + " entries";
  // The byte count shows only when nothing failed, e.g. 3 entries with 1 failure and 1 package
  // problem give "3 entries: 1 failed; 1 problem with the package".
  if (r.failures.empty()) {
    out += ", " + std::to_string(r.bytes) + " bytes: ";
    out += r.entries > 0 ? "all decode to their sizes and CRC-32s" : "nothing to decode";
  } else {
    out += ": " + std::to_string(r.failures.size()) + " failed";
  }
  if (!r.problems.empty())
    out += "; " + std::to_string(r.problems.size()) + (r.problems.size() == 1 ? " problem" : " problems") +
           " with the package";
  return out;
}

}  // namespace qelp
