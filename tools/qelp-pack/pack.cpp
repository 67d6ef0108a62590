/*
 * Makes a package: the stub customised with resources, then the package header, then a ZIP archive
 * of the planned entries. Pack checks all it can before creating the output: the header, the
 * stub's size, the elevation note, the output path, the signing setup, and the plan and its name
 * clashes. It then writes through an OutputFile that reaches OUT only at Commit. The plan comes
 * from PlanFiles for files and folders, or from PlanWrap for an existing ZIP; each PlannedEntry
 * carries a function that opens its source. When signing, the finished file is closed, signed and
 * measured again before Commit.
 */
#include "pack.h"

#include <algorithm>
#include <memory>

#include "cp1252.h"
#include "elevation.h"
#include "inputs.h"
#include "names.h"
#include "output.h"
#include "signature.h"
#include "source.h"

namespace qelp {
namespace {

Bytes ReadStub(const std::string& path) {
  FileStatus st;
  if (!StatusOf(path, &st))
    throw Failure(SystemError(path, "cannot open the stub") + " (build it with scripts/build.sh, or give --stub)");
  FileSource stub(path);
  // The stub must be exactly StubSize bytes, because the header and archive are written right
  // after it and the archive offsets start at StubSize + PackageHeaderSize.
  if (stub.Size() != StubSize)
    throw Failure(path + ": " + std::to_string(stub.Size()) + " bytes; the stub is exactly " +
                  std::to_string(StubSize) + " bytes");
  return stub.Read(0, StubSize, path);
}

// The output must not be one of the files it is made from.
void CheckOutputPath(const PackOptions& o) {
  FileStatus st;
  // No output yet, so there is nothing to compare.
  if (!StatusOf(o.output, &st)) return;
  if (st.kind == FileKind::kFolder) throw Failure(o.output + ": is a folder");
  // Only with -f do the checks below run; they stop a forced run from replacing its own stub or
  // archive.
  if (!o.force) throw Failure(o.output + ": exists; use -f to replace it");
  const FileId out = st.id;
  FileId other;
  if (IdOf(o.stub, &other) && other == out) throw Failure(o.output + ": is the stub");
  if (!o.zipArchive.empty() && IdOf(o.zipArchive, &other) && other == out)
    throw Failure(o.output + ": is the archive to wrap");
}

void CheckClashes(const std::vector<PlannedEntry>& plan) {
  NameClashes clashes;
  for (const PlannedEntry& p : plan) {
    // The first clash stops packing, naming both names in UTF-8.
    const std::string earlier = clashes.Add(p.entry.name);
    if (!earlier.empty())
      throw Failure("the names '" + Printable(p.utf8Name) + "' and '" + Printable(Cp1252ToUtf8(earlier)) +
                    "' would be the same file or folder on Windows, where case does not count");
  }
}

std::string Percent(uint64_t part, uint64_t whole) {
  // A whole of 0 (only empty files) gives "100%"; otherwise the result rounds down, so 250 of 1000
  // gives "25%".
  return whole == 0 ? "100%" : std::to_string(part * 100 / whole) + "%";
}

// What --zip assumed of names without a UTF-8 mark, where it mattered.
std::string NamesReadIn(const std::set<CodePage>& pages) {
  std::string out;
  for (CodePage page : pages) out += (out.empty() ? "" : " and ") + CodePageInWords(page);
  return out.empty() ? "" : "; names without a UTF-8 mark read as " + out + " (--zip-codepage)";
}

}  // namespace

std::string CheckedName(const std::string& utf8Name, const std::string& source) {
  std::string problem;
  // Conversion fails for characters outside Windows-1252; the rules are then checked on the
  // converted bytes, so the length limit counts those bytes.
  const auto name = Utf8ToCp1252(utf8Name, &problem);
  if (!name) throw Failure(source + ": the name '" + Printable(utf8Name) + "' " + problem);
  problem = NameProblem(*name);
  if (!problem.empty()) throw Failure(source + ": the name '" + Printable(utf8Name) + "' " + problem);
  return *name;
}

std::vector<PlannedEntry> PlanFiles(const std::vector<std::string>& inputs, const std::string& output,
                                    Reporter& reporter, std::optional<int64_t> latest) {
  FileId outputId;
  const bool outputExists = IdOf(output, &outputId);
  // The output's id is passed only when the output exists, so that a folder walk can leave it out.
  Inputs found = CollectInputs(inputs, outputExists ? &outputId : nullptr);
  for (const std::string& note : found.notes) reporter.Note(note);
  std::vector<PlannedEntry> plan;
  for (const InputFile& f : found.files) {
    PlannedEntry p;
    p.entry.name = CheckedName(f.name, f.path);
    p.utf8Name = f.name;
    p.label = f.path;
    p.size = f.size;
    // With latest set, a file time later than latest is clamped to it.
    DosDateTime(latest ? std::min(f.mtime, *latest) : f.mtime, &p.entry.dosTime, &p.entry.dosDate);
    // The path is captured by value; the FileSource is made only when the function is called.
    p.open = [path = f.path] { return std::make_unique<FileSource>(path); };
    plan.push_back(std::move(p));
  }
  return plan;
}

void Pack(const PackOptions& o, Reporter& reporter) {
  const auto header = BuildHeader(o.header);
  const Bytes stub = CustomizeStub(ReadStub(o.stub), o.stub, o.resources, reporter);
  const std::string rights = ElevationWarning(o.header.dir, StubExecutionLevel(MemorySource(stub)));
  if (!rights.empty()) reporter.Note(rights);
  CheckOutputPath(o);
  if (o.sign.Wanted()) PrepareSigning(o.sign);
  if (o.sourceDateEpoch && !o.password.empty())
    reporter.Note("an encrypted package differs on every run: its encryption headers are random");
  std::set<CodePage> pagesUsed;
  const std::vector<PlannedEntry> plan =
      o.zipArchive.empty() ? PlanFiles(o.inputs, o.output, reporter, o.sourceDateEpoch)
                           : PlanWrap(o.zipArchive, !o.password.empty(), reporter, o.sourceDateEpoch,
                                      o.zipCodePage, &pagesUsed);
  // An empty plan fails before any output is created.
  if (plan.empty()) throw Failure("nothing to pack: the inputs hold no files");
  CheckClashes(plan);

  // Creating the output only here means every earlier failure leaves nothing behind.
  OutputFile out(o.output);
  out.Write(stub);
  out.Write(header.data(), header.size());
  // The ZIP's offsets count from the start of the package, past the stub and header.
  ZipWriter zip(out, StubSize + PackageHeaderSize);
  uint64_t total = 0;
  for (const PlannedEntry& p : plan) total += p.size;
  const auto progress = [&](size_t done, uint64_t bytes) {
    // done can reach plan.size() at the end, so the index is clamped to the last entry; the plan
    // is not empty, as checked above.
    reporter.Progress(done, plan.size(), bytes, total, plan[std::min(done, plan.size() - 1)].utf8Name);
  };
  const uint64_t original = WriteEntries(plan, {o.level, o.password, o.threads}, zip, progress);
  zip.Finish();
  // For a signed package this is replaced by the signed file's size.
  uint64_t size = zip.Offset();
  std::string signedInWords;
  if (o.sign.Wanted()) {
    reporter.EndProgress();
    // The progress line is ended before the signer runs on the closed file.
    const std::string& path = out.Close();
    SignPackage(o.sign, path, out.ScratchPath());
    const FileSource signedPackage(path);
    size = signedPackage.Size();
    signedInWords = ", signed (the signature takes " + std::to_string(FindSignature(signedPackage).tableSize) + " bytes)";
  }
  // An OUT that appeared meanwhile is replaced only with -f.
  out.Commit(o.force);
  // The archive size leaves out the stub, the header and any signature, since it comes from the
  // ZIP's own offset.
  const uint64_t archive = zip.Offset() - StubSize - PackageHeaderSize;
  reporter.Summary(o.output + ": " + std::to_string(zip.Count()) + " files, " + std::to_string(original) +
                   " bytes; archive " + std::to_string(archive) + " bytes (" + Percent(archive, original) +
                   "), package " + std::to_string(size) + " bytes" + signedInWords + NamesReadIn(pagesUsed));
}

}  // namespace qelp
