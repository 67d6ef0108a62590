/*
 * Turns argv into a CommandLine. When the first word is list, check or test, the inspect parser
 * reads the rest; anything else is read as pack options and inputs. Arguments is a cursor over
 * argv without the program name, and ParseCommandLine peeks with a copy so the pack parser sees
 * the first word again. A value follows its option as the next argument or, for long options,
 * after '='. Header texts are converted from UTF-8 to Windows-1252 while parsing, so an
 * unspellable text fails at once. Choices that exclude each other are checked after the loop, once
 * every option is known.
 */
#include "cli.h"

#include <vector>

#include "cp1252.h"
#include "sign.h"
#include "system/process.h"

namespace qelp {
namespace {

class Arguments {
 public:
  // argv[0] is skipped, so the first argument is at index 0.
  Arguments(int argc, const char* const* argv) : args_(argv + 1, argv + argc) {}
  bool Done() const { return next_ >= args_.size(); }
  std::string Take() { return args_[next_++]; }
  // Takes the next argument as the option's value whatever it looks like. "-o --quiet" makes
  // "--quiet" the output name.
  std::string Value(const std::string& option) {
    if (Done()) throw UsageError(option + " needs a value");
    return Take();
  }

 private:
  std::vector<std::string> args_;
  size_t next_ = 0;
};

// Utf8ToCp1252 gives no value and a reason when the text cannot be spelled in Windows-1252. The
// option name is put in front of that reason.
std::string HeaderText(const std::string& utf8, const std::string& option) {
  std::string problem;
  const auto text = Utf8ToCp1252(utf8, &problem);
  if (!text) throw Failure(option + ": the text " + problem);
  return *text;
}

int Level(const std::string& value) {
  // One or two digits only, so stoi cannot overflow and signs or blanks are refused. "09" gives 9;
  // "007" and "-1" are refused.
  if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(value) > kMaxLevel)
    throw UsageError("--level: '" + value + "' is no level from 0 to " + std::to_string(kMaxLevel));
  return std::stoi(value);
}

CodePage ZipCodePage(const std::string& value) {
  // CodePageNamed gives no value for an unknown name.
  if (const auto page = CodePageNamed(value)) return *page;
  throw UsageError("--zip-codepage: '" + value + "' is none of 437, 850, 1252, utf-8");
}

Overwrite OverwriteMode(const std::string& value) {
  if (value == "ask") return Overwrite::Ask;
  if (value == "always") return Overwrite::Always;
  if (value == "never") return Overwrite::Never;
  throw UsageError("--overwrite: '" + value + "' is none of ask, always, never");
}

void SetPasswordSource(CommandLine& cl, PasswordSource source, const std::string& argument) {
  // A second source of either kind is refused, even a repeat of the same option. The message for
  // test leaves out -P, which test does not accept.
  if (cl.passwordSource != PasswordSource::kNone)
    throw UsageError(cl.command == Command::kTest ? "give the password one way only: --password or --password-file"
                                                  : "give the password one way only: --password, --password-file or -P");
  cl.passwordSource = source;
  cl.passwordArgument = argument;
}

void SetSignPasswordSource(CommandLine& cl, PasswordSource source, const std::string& file) {
  if (cl.signPasswordSource != PasswordSource::kNone)
    throw UsageError("give the key's password one way only: --sign-password or --sign-password-file");
  cl.signPasswordSource = source;
  cl.signPasswordFile = file;
}

void CheckSignOptions(const CommandLine& cl) {
  const SignOptions& s = cl.pack.sign;
  // Three rules: an external command excludes a certificate or key, a key needs its certificate,
  // and the signature details or key password need a certificate.
  if (!s.command.empty() && (!s.cert.empty() || !s.key.empty()))
    throw UsageError("--sign-command signs on its own; it takes no --sign-cert or --sign-key");
  if (s.cert.empty() && !s.key.empty()) throw UsageError("--sign-key needs its certificate: give --sign-cert");
  const bool details = !s.timestampUrl.empty() || !s.description.empty() || !s.url.empty() ||
                       cl.signPasswordSource != PasswordSource::kNone;
  if (s.cert.empty() && details)
    throw UsageError("--timestamp, --sign-description, --sign-url and the key's password need --sign-cert");
}

// Splits "--name=value" so that both spellings work.
void SplitInlineValue(std::string& arg, std::vector<std::string>& pending) {
  // Only words starting with "--" are split, and at their first '='. "--caption=a=b" gives the
  // value "a=b"; "-P=x" stays whole and is unknown.
  const size_t eq = arg.find('=');
  if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
    pending.push_back(arg.substr(eq + 1));
    arg.resize(eq);
  }
}

CommandLine ParsePack(Arguments& args, const std::string& defaultStub) {
  // Options apply in the order given, so a later --caption replaces an earlier one.
  CommandLine cl;
  cl.command = Command::kPack;
  PackOptions& o = cl.pack;
  o.stub = defaultStub;
  // The flags are checked after the loop, so --dir and --temp-dir conflict in either order. After
  // "--" every word is an input.
  bool tempDir = false, dirGiven = false, onlyInputs = false;
  while (!args.Done()) {
    std::string arg = args.Take();
    // A lone "-", an empty word and any word not starting with '-' are inputs, as is every word
    // after "--", even "-o".
    if (onlyInputs || arg == "-" || arg.empty() || arg[0] != '-') {
      o.inputs.push_back(arg);
      continue;
    }
    std::vector<std::string> inlineValue;
    SplitInlineValue(arg, inlineValue);
    // Reads the inline value when there is one, or else consumes the next argument. It is called
    // only by options that take a value.
    auto value = [&] { return inlineValue.empty() ? args.Value(arg) : inlineValue.front(); };
    // This list only serves to refuse a value given to a flag: "--force=yes" fails here. An option
    // that reads value() but is missing from the list would have its inline value refused.
    const bool takesValue = arg == "-o" || arg == "--output" || arg == "--zip" || arg == "--caption" ||
                            arg == "--dir" || arg == "--run" || arg == "--overwrite" || arg == "--level" ||
                            arg == "--stub" || arg == "--password-file" || arg == "-P" || arg == "--sign-cert" ||
                            arg == "--sign-key" || arg == "--sign-password-file" || arg == "--timestamp" ||
                            arg == "--sign-description" || arg == "--sign-url" || arg == "--sign-command" ||
                            StubResourceOptionTakesValue(arg) || arg == "--zip-codepage";
    if (!takesValue && !inlineValue.empty()) throw UsageError(arg + " takes no value");
    // Any further options in this call are still read normally.
    if (arg == "--") onlyInputs = true;
    else if (arg == "-h" || arg == "--help") cl.command = Command::kHelp;
    else if (arg == "--version") cl.command = Command::kVersion;
    else if (arg == "-o" || arg == "--output") o.output = value();
    else if (arg == "--zip") o.zipArchive = value();
    else if (arg == "--zip-codepage") o.zipCodePage = ZipCodePage(value());
    else if (arg == "--caption") o.header.caption = HeaderText(value(), arg);
    else if (arg == "--dir") {
      o.header.dir = HeaderText(value(), arg);
      dirGiven = true;
    } else if (arg == "--temp-dir") {
      o.header.dir = TempDirToken;
      tempDir = true;
    }
    else if (arg == "--run") o.header.run = HeaderText(value(), arg);
    else if (arg == "--hide-run-checkbox") o.header.showRunCheckbox = false;
    else if (arg == "--no-selection") o.header.offerSelection = false;
    else if (arg == "--hide-overwrite") o.header.hideOverwrite = true;
    else if (arg == "--overwrite") o.header.overwrite = OverwriteMode(value());
    else if (arg == "--level") o.level = Level(value());
    else if (arg == "--stub") o.stub = value();
    else if (arg == "--password") SetPasswordSource(cl, PasswordSource::kPrompt, "");
    else if (arg == "--password-file") SetPasswordSource(cl, PasswordSource::kFile, value());
    else if (arg == "-P") SetPasswordSource(cl, PasswordSource::kText, value());
    else if (arg == "--sign-cert") o.sign.cert = value();
    else if (arg == "--sign-key") o.sign.key = value();
    else if (arg == "--sign-password") SetSignPasswordSource(cl, PasswordSource::kPrompt, "");
    else if (arg == "--sign-password-file") SetSignPasswordSource(cl, PasswordSource::kFile, value());
    else if (arg == "--timestamp") o.sign.timestampUrl = value();
    else if (arg == "--sign-description") o.sign.description = value();
    else if (arg == "--sign-url") o.sign.url = value();
    else if (arg == "--sign-command") o.sign.command = value();
    else if (SetStubResourceOption(arg, value, o.resources)) continue;
    else if (arg == "-f" || arg == "--force") o.force = true;
    else if (arg == "-q" || arg == "--quiet") o.quiet = true;
    else throw UsageError("unknown option " + arg);
  }
  // Help and version skip the checks below, but an unknown option anywhere has already thrown in
  // the loop.
  if (cl.command != Command::kPack) return cl;
  if (tempDir && dirGiven) throw UsageError("--dir and --temp-dir exclude each other");
  if (o.output.empty()) throw UsageError("no output: give -o OUT.exe");
  if (o.zipArchive.empty() && o.inputs.empty()) throw UsageError("no input: give files and folders, or --zip ARCHIVE");
  // --zip and INPUTs exclude each other, just as having neither is refused above.
  if (!o.zipArchive.empty() && !o.inputs.empty()) throw UsageError("--zip takes the archive alone, without INPUTs");
  // zipCodePage is optional, so any explicit --zip-codepage without --zip is refused.
  if (o.zipCodePage && o.zipArchive.empty()) throw UsageError("--zip-codepage is for --zip");
  CheckSignOptions(cl);
  return cl;
}

// list, check and test; test also takes the password of encrypted
// entries, from a file or the terminal only.
CommandLine ParseInspect(Command command, const std::string& name, Arguments& args) {
  CommandLine cl;
  cl.command = command;
  while (!args.Done()) {
    std::string arg = args.Take();
    std::vector<std::string> inlineValue;
    // Only test splits "--name=value", so for list and check "--x=y" stays whole and falls through
    // to the unknown-option error.
    if (command == Command::kTest) SplitInlineValue(arg, inlineValue);
    // A split value is allowed on --password-file only: "--password=x" fails here.
    if (!inlineValue.empty() && arg != "--password-file") throw UsageError(arg + " takes no value");
    if (arg == "-q" || arg == "--quiet") cl.pack.quiet = true;
    else if (arg == "-h" || arg == "--help") return CommandLine{};
    else if (command == Command::kTest && arg == "--password") SetPasswordSource(cl, PasswordSource::kPrompt, "");
    else if (command == Command::kTest && arg == "--password-file")
      SetPasswordSource(cl, PasswordSource::kFile, inlineValue.empty() ? args.Value(arg) : inlineValue.front());
    else if (!arg.empty() && arg[0] == '-' && arg != "-") throw UsageError("unknown option " + arg + " for " + name);
    else if (!cl.package.empty()) throw UsageError(name + " takes one package");
    else cl.package = arg;
  }
  if (cl.package.empty()) throw UsageError(name + " needs a package");
  return cl;
}

}  // namespace

std::optional<int64_t> SourceDateEpoch(const char* value) {
  // Unset and empty both mean no fixed time.
  if (value == nullptr || *value == '\0') return std::nullopt;
  const std::string text = value;
  // Digits only, at most 18 of them, so stoll always fits in int64_t. A sign, a fraction or a
  // 19-digit value is refused rather than clamped.
  if (text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    throw Failure("SOURCE_DATE_EPOCH='" + text + "' is no count of seconds since 1970");
  return std::stoll(text);
}

CommandLine ParseCommandLine(int argc, const char* const* argv, const std::string& defaultStub) {
  Arguments args(argc, argv);
  if (args.Done()) throw UsageError("nothing to do");
  // A copy of the cursor reads the first word, so ParsePack still sees it and treats it as an
  // option or an input.
  Arguments peek = args;
  const std::string first = peek.Take();
  if (first == "list") return ParseInspect(Command::kList, first, peek);
  if (first == "check") return ParseInspect(Command::kCheck, first, peek);
  if (first == "test") return ParseInspect(Command::kTest, first, peek);
  return ParsePack(args, defaultStub);
}

std::string HelpText(const std::string& defaultStub) {
  // Built from raw string literals with StubSize, the default stub path and the two texts from the
  // signing code spliced in. The option descriptions are not derived from the parser, so both must
  // be kept in step by hand.
  return R"(Usage: qelp-pack [OPTIONS] -o OUT.exe INPUT...
       qelp-pack [OPTIONS] -o OUT.exe --zip ARCHIVE.zip
       qelp-pack list PACKAGE
       qelp-pack check [-q] PACKAGE
       qelp-pack test [-q] [--password | --password-file FILE] PACKAGE

Makes a self-extracting package for 32-bit Windows: the qelp32 stub, a
256-byte package header with the options below, and a ZIP archive that the
stub and ordinary ZIP tools can read.

INPUTs are files and folders. A file is stored under its own name, a
folder with everything in it under the folder's name; DIR/. stores DIR's
contents at the top. Links are followed; empty folders are skipped (the
package holds files only). Names must be Windows-1252 and safe on Windows;
letters written decomposed (as macOS writes them) are composed first.

  -o, --output OUT     the package to write (written beside OUT, unnamed
                       where the system allows, and given its name when
                       complete)
  --zip ARCHIVE        wrap an existing ZIP archive instead of INPUTs; entry
                       data is copied, data descriptors and folder entries
                       are rewritten, other methods, AES and Zip64 sizes
                       refused
  --zip-codepage 437|850|1252|utf-8
                       what names without a UTF-8 mark are in (default: UTF-8
                       where they are valid UTF-8, else 437); the summary
                       says what was assumed where it mattered
  --caption TEXT       the caption of the package's window
  --dir DIR            the folder offered for extracting
  --temp-dir           offer the system's temporary folder
  --run "PROGRAM[|PARAMS]"
                       started after a successful extraction; "><" stands
                       for the target folder, e.g. "><setup.exe|/s"
  --hide-run-checkbox  start the run command without asking
  --no-selection       extract every entry; the user picks none
  --hide-overwrite     hide the choice about existing files
  --overwrite ask|always|never
                       what happens to existing files at first (ask)
  --password           encrypt every entry; the password is asked for
  --password-file FILE ... with the first line of FILE (- for standard input)
  -P PASSWORD          ... with PASSWORD (visible to other users of the machine)
  --level N            0 stores, 1 to 12 deflate (default 9); 13 also tries
                       zopfli on every file and keeps what is smaller: the
                       smallest packages, but slow (minutes for what level
                       9 packs in seconds), on every core
  --stub PATH          the stub, exactly )" + std::to_string(StubSize) + R"( bytes
                       (default: )" + defaultStub + R"()
  --icon FILE.ico      the package's icon in Explorer and in its title bar:
                       the 16, 32 and 48 px frames in 32-bit colour or PNG,
                       as many as fit in the stub; each frame left out is named
  --product-name TEXT, --product-version TEXT, --file-version N.N.N.N,
  --company TEXT, --description TEXT, --copyright TEXT
                       the package's version information, which Windows shows
                       on the Details tab of its properties; the numbers of
                       one version stand in for the other's when it is missing
  --elevate            the package asks for administrator rights when it
                       starts (to extract into C:\Program Files, say)
  --sign-cert CERT     sign the package (Authenticode, with osslsigncode): CERT
                       is a PEM or DER certificate with --sign-key, or a
                       PKCS#12 file (.p12, .pfx) holding certificate and key
  --sign-key KEY       the private key of a PEM certificate, in PEM
  --sign-password      the key's password is asked for on the terminal
  --sign-password-file FILE
                       ... with the first line of FILE (- for standard input)
  --timestamp URL      have the signature time-stamped (RFC 3161 server)
  --sign-description TEXT, --sign-url URL
                       the program's name and web page in the signature
  --sign-command CMD   sign with CMD instead (a token, a signing service):
                       )" + std::string(kUserCommandInWords) + R"(;
                       it must sign that file in place
  -f, --force          replace an existing OUT
  -q, --quiet          no progress, notes or summary
  -h, --help           this text
  --version            the version

  list PACKAGE         the header's settings and the entries, in the order
                       the stub walks them
  check PACKAGE        one line per problem that keeps the stub from
                       extracting an entry; exit code 1 if there is any
  test PACKAGE         decodes every entry as the stub extracts it, with the
                       stub's own decoder, CRC-32 and decryption, in fixed
                       memory; one line per entry that fails and why, then
                       a summary; exit code 1 if any fails
  test --password, test --password-file FILE
                       the password of encrypted entries, asked for on the
                       terminal or the first line of FILE (- for standard
                       input); test takes it from no other place

)" + std::string(kCertificateChecksInWords) + R"(

list also shows the stub's icon, execution level and version information;
check warns when the folder offered takes administrator rights that the
package does not ask for.

list, check and test read signed packages too: they say the package is signed
and how many bytes the signature takes, and name as a problem a damaged
certificate table and any byte after it (exit code 1).

Texts on the command line are UTF-8 and stored as Windows-1252; each
header text takes at most 255 bytes and all three together 249.

With SOURCE_DATE_EPOCH set, no file time later than it is stored, and the
same files under the same names give the same package, byte for byte,
whatever the order the file system lists them in, the umask, locale, time
zone or machine; a signature made then states that time. Times are stored
in UTC. An encrypted package is never reproducible: its encryption headers
are random, as they must be.

Exit codes: 0 success, 1 failure or problems found, 2 wrong usage.
)";
}

}  // namespace qelp
