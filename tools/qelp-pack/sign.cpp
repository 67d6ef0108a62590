#include "sign.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bytes.h"
#include "signature.h"
#include "source.h"

namespace qelp {
namespace {

constexpr char kSigner[] = "osslsigncode";
// The signer reads the key's password from this descriptor, a pipe.
constexpr int kPasswordFd = 3;

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Freer<PKCS12, PKCS12_free>>;

void FreeCertificates(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }

BioPtr OpenFile(const std::string& path) {
  FileSource probe(path);  // a regular file, opened without blocking
  BioPtr bio(BIO_new_file(path.c_str(), "rb"));
  if (!bio) throw Failure(SystemError(path, "cannot read"));
  return bio;
}

int GivePassword(char* buffer, int size, int, void* password) {
  const std::string& p = *static_cast<const std::string*>(password);
  if (p.size() > static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, p.data(), p.size());
  return static_cast<int>(p.size());
}

std::string TimeInWords(const ASN1_TIME* t) {
  BioPtr out(BIO_new(BIO_s_mem()));
  ASN1_TIME_print(out.get(), t);
  char* text = nullptr;
  const long n = BIO_get_mem_data(out.get(), &text);
  return std::string(text, static_cast<size_t>(n));
}

bool FileHolds(const std::string& path, const char* words) {
  const FileSource file(path);
  const Bytes head = file.ReadSome(0, 1 << 16);
  return std::string(head.begin(), head.end()).find(words) != std::string::npos;
}

X509Ptr ReadCertificate(const std::string& path) {
  BioPtr bio = OpenFile(path);
  X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!cert) {
    bio = OpenFile(path);
    cert.reset(d2i_X509_bio(bio.get(), nullptr));
  }
  if (!cert) throw Failure(path + ": holds no certificate (PEM or DER)");
  return cert;
}

KeyPtr ReadKey(const std::string& path, const std::string& password) {
  const bool encrypted = FileHolds(path, "ENCRYPTED");
  if (encrypted && password.empty())
    throw Failure(path + ": the key is encrypted; give its password with --sign-password or --sign-password-file");
  BioPtr bio = OpenFile(path);
  std::string given = password;
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, GivePassword, &given));
  if (!key && encrypted) throw Failure(path + ": the password does not open the key");
  if (!key) throw Failure(path + ": holds no private key in PEM form");
  return key;
}

void ReadPkcs12(const std::string& path, const std::string& password, X509Ptr* cert, KeyPtr* key) {
  BioPtr bio = OpenFile(path);
  Pkcs12Ptr p12(d2i_PKCS12_bio(bio.get(), nullptr));
  if (!p12)
    throw Failure(path + ": is no PKCS#12 file; a certificate in PEM needs its key with --sign-key");
  if (!PKCS12_verify_mac(p12.get(), password.c_str(), -1) &&
      !(password.empty() && PKCS12_verify_mac(p12.get(), nullptr, 0)))
    throw Failure(path + ": the password does not open the PKCS#12 file");
  EVP_PKEY* k = nullptr;
  X509* c = nullptr;
  STACK_OF(X509)* chain = nullptr;
  if (!PKCS12_parse(p12.get(), password.c_str(), &k, &c, &chain)) throw Failure(path + ": cannot read the PKCS#12 file");
  key->reset(k);
  cert->reset(c);
  FreeCertificates(chain);
  if (!*cert) throw Failure(path + ": the PKCS#12 file holds no certificate");
  if (!*key) throw Failure(path + ": the PKCS#12 file holds no private key");
}

void CheckValidNow(const X509* cert, const std::string& path) {
  if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0)
    throw Failure(path + ": the certificate expired on " + TimeInWords(X509_get0_notAfter(cert)));
  if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0)
    throw Failure(path + ": the certificate is valid only from " + TimeInWords(X509_get0_notBefore(cert)));
}

// The program's path through PATH, or empty.
std::string FindInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end == start ? "." : dirs.substr(start, end - start);
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

std::vector<std::string> SignerArguments(const SignOptions& o, const std::string& in, const std::string& out) {
  std::vector<std::string> args = {kSigner, "sign"};
  if (o.key.empty()) args.insert(args.end(), {"-pkcs12", o.cert});
  else args.insert(args.end(), {"-certs", o.cert, "-key", o.key});
  // The password goes through a pipe, never onto a command line.
  if (!o.password.empty()) args.insert(args.end(), {"-readpass", "/dev/fd/" + std::to_string(kPasswordFd)});
  if (!o.description.empty()) args.insert(args.end(), {"-n", o.description});
  if (!o.url.empty()) args.insert(args.end(), {"-i", o.url});
  if (!o.timestampUrl.empty()) args.insert(args.end(), {"-ts", o.timestampUrl});
  if (o.time) args.insert(args.end(), {"-time", std::to_string(*o.time)});
  args.insert(args.end(), {"-h", "sha256", "-in", in, "-out", out});
  return args;
}

// Runs the signer in a session of its own, so that no library in it can
// ask on the terminal; the password is fed through a pipe, and what it
// prints is kept for the error message.
std::string RunSigner(const std::vector<std::string>& args, const std::string& password, int* status) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw Failure("cannot start osslsigncode");
  const pid_t child = fork();
  if (child < 0) throw Failure("cannot start osslsigncode");
  if (child == 0) {
    setsid();
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    if (in[0] == kPasswordFd) fcntl(kPasswordFd, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
    else dup2(in[0], kPasswordFd);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);  // the signer may exit before reading
  if (!password.empty()) {
    const std::string line = password + "\n";
    (void)!write(in[1], line.data(), line.size());
  }
  close(in[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  while (waitpid(child, status, 0) < 0 && errno == EINTR) {
  }
  std::signal(SIGPIPE, previous);
  return said;
}

// The first lines of what a failed signer said, for the message.
std::string Gist(const std::string& said) {
  std::string out;
  size_t lines = 0;
  for (size_t start = 0; start < said.size() && lines < 4;) {
    size_t end = said.find('\n', start);
    if (end == std::string::npos) end = said.size();
    const std::string line = said.substr(start, end - start);
    if (!line.empty() && line != "Failed") {
      out += (out.empty() ? "" : "; ") + line;
      ++lines;
    }
    start = end + 1;
  }
  return out;
}

void RunCommand(const std::string& command, const std::string& path) {
  const pid_t child = fork();
  if (child < 0) throw Failure("cannot start the signing command");
  if (child == 0) {
    const std::string script = command + " \"$1\"";
    execl("/bin/sh", "sh", "-c", script.c_str(), "qelp-pack", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Failure("the signing command '" + command + "' failed" +
                  (WIFEXITED(status) ? " (exit code " + std::to_string(WEXITSTATUS(status)) + ")" : ""));
}

void CheckSigned(const std::string& path, const std::string& by) {
  const Signature s = FindSignature(FileSource(path));
  if (!s.present) throw Failure(by + " left the package unsigned");
  if (!s.problems.empty()) throw Failure(by + " left a package whose signature is unsound: " + s.problems.front());
}

}  // namespace

void PrepareSigning(const SignOptions& o) {
  if (!o.command.empty()) return;
  X509Ptr cert;
  KeyPtr key;
  if (o.key.empty()) {
    ReadPkcs12(o.cert, o.password, &cert, &key);
  } else {
    cert = ReadCertificate(o.cert);
    key = ReadKey(o.key, o.password);
  }
  ERR_clear_error();
  CheckValidNow(cert.get(), o.cert);
  if (X509_check_private_key(cert.get(), key.get()) != 1) {
    ERR_clear_error();
    throw Failure((o.key.empty() ? o.cert : o.key) + ": the key does not belong to the certificate in " + o.cert);
  }
  if (FindInPath(kSigner).empty())
    throw Failure(std::string(kSigner) + " is not installed (not found in PATH); install it (scripts/setup.sh), "
                  "or sign with --sign-command");
}

void SignPackage(const SignOptions& o, const std::string& path, const std::string& scratch) {
  if (!o.command.empty()) {
    RunCommand(o.command, path);
    CheckSigned(path, "the signing command");
    return;
  }
  int status = 0;
  const std::string said = RunSigner(SignerArguments(o, path, scratch), o.password, &status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    unlink(scratch.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
      throw Failure(std::string(kSigner) + " could not be started; install it (scripts/setup.sh)");
    throw Failure(std::string(kSigner) + " failed: " + Gist(said));
  }
  if (rename(scratch.c_str(), path.c_str()) != 0) throw Failure(SystemError(path, "cannot replace"));
  CheckSigned(path, kSigner);
}

}  // namespace qelp
