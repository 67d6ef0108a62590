/*
 * Signs a finished package, either with a command the user gives or with osslsigncode, then checks
 * that the package carries a sound signature. PrepareSigning checks the certificate, key and
 * signer program beforehand, and with a user command checks nothing. SignPackage either runs the
 * user's command on the package in place or has osslsigncode write a signed copy to `scratch`,
 * which then replaces the package. Either way FindSignature reads the result back, and a missing
 * or unsound signature is a Failure.
 */
#include "sign.h"

#include <vector>

#include "bytes.h"
#include "signature.h"
#include "source.h"
#include "system/files.h"
#include "system/process.h"

namespace qelp {
namespace {

constexpr char kSigner[] = "osslsigncode";

std::vector<std::string> SignerArguments(const SignOptions& o, const std::string& in, const std::string& out) {
  std::vector<std::string> args = {kSigner, "sign"};
  // Without a separate key file the certificate is passed as a PKCS#12 file; with one, as
  // certificate and key.
  if (o.key.empty()) args.insert(args.end(), {"-pkcs12", o.cert});
  else args.insert(args.end(), {"-certs", o.cert, "-key", o.key});
  // The password goes through a pipe, never onto a command line.
  if (!o.password.empty()) args.insert(args.end(), {"-readpass", SecretPath()});
  if (!o.description.empty()) args.insert(args.end(), {"-n", o.description});
  if (!o.url.empty()) args.insert(args.end(), {"-i", o.url});
  if (!o.timestampUrl.empty()) args.insert(args.end(), {"-ts", o.timestampUrl});
  // Set only when a fixed signing time is given.
  if (o.time) args.insert(args.end(), {"-time", std::to_string(*o.time)});
  args.insert(args.end(), {"-h", "sha256", "-in", in, "-out", out});
  return args;
}

// The first lines of what a failed signer said, for the message.
std::string Gist(const std::string& said) {
  std::string out;
  size_t lines = 0;
  for (size_t start = 0; start < said.size() && lines < 4;) {
    size_t end = said.find('\n', start);
    if (end == std::string::npos) end = said.size();
    std::string line = said.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Skips blank lines and the bare "Failed" line and keeps at most four, joined by "; ": "error
    // A\r\nFailed\nerror B" gives "error A; error B".
    if (!line.empty() && line != "Failed") {
      out += (out.empty() ? "" : "; ") + line;
      ++lines;
    }
    // Past the last line start becomes size + 1, which ends the loop.
    start = end + 1;
  }
  return out;
}

void CheckSigned(const std::string& path, const std::string& by) {
  const Signature s = FindSignature(FileSource(path));
  if (!s.present) throw Failure(by + " left the package unsigned");
  if (!s.problems.empty()) throw Failure(by + " left a package whose signature is unsound: " + s.problems.front());
}

}  // namespace

void PrepareSigning(const SignOptions& o) {
  // A user command gets no checks in advance; its result is checked after signing instead.
  if (!o.command.empty()) return;
  CheckCertificateAndKey(o);
  if (FindProgram(kSigner).empty())
    throw Failure(std::string(kSigner) + " is not installed (not found in PATH); " + kSignerMissingAdvice);
}

void SignPackage(const SignOptions& o, const std::string& path, const std::string& scratch) {
  if (!o.command.empty()) {
    const int code = RunUserCommand(o.command, path);
    // Only a positive code is named in the message.
    if (code != 0)
      throw Failure("the signing command '" + o.command + "' failed" +
                    (code > 0 ? " (exit code " + std::to_string(code) + ")" : ""));
    CheckSigned(path, "the signing command");
    return;
  }
  // The password is handed to RunProgram with the arguments, to be read through the -readpass path
  // that SignerArguments adds.
  const ProgramRun run = RunProgram(SignerArguments(o, path, scratch), o.password);
  if (run.exitCode != 0) {
    // The scratch output is removed on failure, so no partial file is left behind.
    RemoveFile(scratch);
    if (!run.started) throw Failure(std::string(kSigner) + " could not be started; " + kSignerMissingAdvice);
    throw Failure(std::string(kSigner) + " failed: " + Gist(run.output));
  }
  // The package is replaced only after the signer succeeded; until then it stays unsigned and
  // whole.
  if (!ReplaceWith(scratch, path)) throw Failure(SystemError(path, "cannot replace"));
  // Checked after the replacement, so the check reads the file at its final path.
  CheckSigned(path, kSigner);
}

}  // namespace qelp
