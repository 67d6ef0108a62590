// qelp-pack: makes, lists and checks qelp32 self-extracting packages.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli.h"
#include "cp1252.h"
#include "default_stub.h"
#include "inspect.h"
#include "password.h"
#include "signature.h"
#include "source.h"
#include "system/process.h"
#include "tester.h"

#ifndef QELP_DEFAULT_STUB
// The build may define these three; the values here apply otherwise, and the first two are given
// to DefaultStub.
#define QELP_DEFAULT_STUB "qelp32.exe"
#endif
#ifndef QELP_STUB_FROM_PROGRAM
#define QELP_STUB_FROM_PROGRAM "../share/qelp32/qelp32.exe"
#endif
#ifndef QELP_VERSION
#define QELP_VERSION "0.1"
#endif

namespace {

// Everything printed passes through Printable: names and paths come from
// archives and file systems, and may hold bytes a terminal would obey.
void Say(FILE* to, const std::string& text) { std::fprintf(to, "%s\n", qelp::Printable(text).c_str()); }

// Problems are always printed and decide the exit status (1 when there are any); quiet hides only
// the warnings and the closing lines.
int RunCheck(const qelp::CommandLine& cl) {
  const qelp::FileSource package(cl.package);
  const std::vector<std::string> problems = qelp::CheckPackage(package, cl.package);
  for (const std::string& p : problems) Say(stdout, cl.package + ": " + p);
  if (!cl.pack.quiet) {
    for (const std::string& w : qelp::CheckWarnings(package)) Say(stdout, cl.package + ": " + w);
  }
  // The signature and "can extract" lines appear only for a package without problems.
  if (problems.empty() && !cl.pack.quiet) {
    const qelp::Signature signature = qelp::FindSignature(package);
    if (signature.present) Say(stdout, cl.package + ": " + qelp::SignatureInWords(signature));
    Say(stdout, cl.package + ": the stub can extract every entry");
  }
  return problems.empty() ? 0 : 1;
}

// The listing, then as errors the signature's problems once more and
// where the walk and the central directory disagree: a listed package
// that other ZIP tools see otherwise than the stub fails.
int RunList(const qelp::CommandLine& cl) {
  const qelp::FileSource package(cl.package);
  std::vector<std::string> problems;
  // The listing goes to stdout and the problems go to stderr, so the listing can be redirected on
  // its own.
  std::fputs(qelp::ListPackage(package, cl.package, &problems).c_str(), stdout);
  const qelp::Signature signature = qelp::FindSignature(package);
  // ListPackage has already shown the signature's problems inside the listing; they are added here
  // so that they also fail the command.
  problems.insert(problems.begin(), signature.problems.begin(), signature.problems.end());
  for (const std::string& p : problems) Say(stderr, "qelp-pack: " + cl.package + ": " + p);
  return problems.empty() ? 0 : 1;
}

// One line per failing entry and per problem of the package, then the
// summary; the signature is named as check names it.
int RunTest(const qelp::CommandLine& cl) {
  // The password is obtained before the package is opened.
  const std::string password = qelp::ObtainTestPassword(cl.passwordSource, cl.passwordArgument);
  const qelp::FileSource package(cl.package);
  const qelp::TestResult result = qelp::TestPackage(package, password);
  for (const std::string& f : result.failures) Say(stdout, cl.package + ": " + f);
  for (const std::string& p : result.problems) Say(stdout, cl.package + ": " + p);
  if (!cl.pack.quiet) {
    const qelp::Signature signature = qelp::FindSignature(package);
    // Like check, the signature is named only when it has no problems.
    if (signature.present && signature.problems.empty()) Say(stdout, cl.package + ": " + qelp::SignatureInWords(signature));
    Say(stdout, cl.package + ": " + qelp::SummaryInWords(result));
  }
  // The exit status follows result.Passed(), not just whether lines were printed.
  return result.Passed() ? 0 : 1;
}

// Returns the exit status, 0 on success.
int Run(const qelp::CommandLine& cl, const std::string& defaultStub) {
  switch (cl.command) {
    case qelp::Command::kHelp:
      std::fputs(qelp::HelpText(defaultStub).c_str(), stdout);
      return 0;
    case qelp::Command::kVersion:
      std::printf("qelp-pack %s\n", QELP_VERSION);
      return 0;
    case qelp::Command::kList:
      return RunList(cl);
    case qelp::Command::kCheck:
      return RunCheck(cl);
    case qelp::Command::kTest:
      return RunTest(cl);
    case qelp::Command::kPack: {
      qelp::PackOptions options = cl.pack;
      // The same SOURCE_DATE_EPOCH time caps the entries' times during planning and dates the
      // signature.
      options.sourceDateEpoch = qelp::SourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
      options.sign.time = options.sourceDateEpoch;
      options.password = qelp::ObtainPassword(cl.passwordSource, cl.passwordArgument);
      // The signing password is filled in only for the prompt and file sources; for any other
      // source it stays as cl.pack had it.
      if (cl.signPasswordSource == qelp::PasswordSource::kPrompt)
        options.sign.password = qelp::AskPassword("Password of the signing key: ", false);
      else if (cl.signPasswordSource == qelp::PasswordSource::kFile)
        options.sign.password = qelp::FirstLineOf(cl.signPasswordFile);
      qelp::Reporter reporter(options.quiet);
      qelp::Pack(options, reporter);
      return 0;
    }
  }
  // Reached only for a command value outside the enum.
  return 1;
}

}  // namespace

// Exit status: 2 for usage errors (with a hint), 1 for failures and for running out of memory,
// otherwise Run's result.
int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args = qelp::ProgramArguments(argc, argv);
    std::vector<const char*> pointers;
    // The pointers stay valid because args lives until the parse returns.
    for (const std::string& a : args) pointers.push_back(a.c_str());
    const std::string defaultStub = qelp::DefaultStub(QELP_STUB_FROM_PROGRAM, QELP_DEFAULT_STUB);
    return Run(qelp::ParseCommandLine(static_cast<int>(pointers.size()), pointers.data(), defaultStub), defaultStub);
  } catch (const qelp::UsageError& e) {
    Say(stderr, std::string("qelp-pack: ") + e.what());
    std::fputs("Try 'qelp-pack --help'.\n", stderr);
    return 2;
  } catch (const qelp::Failure& e) {
    Say(stderr, std::string("qelp-pack: ") + e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    // Printed with fprintf alone, without building a string the way Say does.
    std::fprintf(stderr, "qelp-pack: out of memory\n");
    return 1;
  }
}
