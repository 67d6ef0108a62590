// Signing a finished package: Authenticode with osslsigncode, from a
// certificate and key in PEM files or one PKCS#12 file, or a command of
// the user's own (a hardware token, a signing service) run on the file.
// The package is written unsigned to its temporary file, signed there,
// and only then renamed to OUT, so a failed signing leaves nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qelp {

struct SignOptions {
  std::string cert;        // PEM or DER with `key`; PKCS#12 without it
  std::string key;         // PEM
  std::string password;    // of the key or the PKCS#12 file; may be empty
  std::string timestampUrl;  // an RFC 3161 time-stamp server
  std::string description;
  std::string url;
  std::string command;     // instead of cert: run with the file's path appended (RunUserCommand)
  std::optional<int64_t> time;  // the signing time to state, for reproducible signatures

  bool Wanted() const { return !cert.empty() || !command.empty(); }
};

// Everything that can be found wrong before the package is written: the
// files cannot be read, hold no certificate or key, the password does not
// open them, the certificate has expired or is not yet valid, the key does
// not belong to the certificate (as far as CheckCertificateAndKey can
// tell), osslsigncode is not installed. Failure naming the file and the
// reason.
void PrepareSigning(const SignOptions& options);

// What PrepareSigning checks of the certificate and key: everything with
// libcrypto on Linux (sign_checks_openssl.cpp), that the files can be read
// where there is none (sign_checks_files.cpp, Windows). Failure naming the
// file and the reason.
void CheckCertificateAndKey(const SignOptions& options);
// Those checks in words, for --help; and what to do when osslsigncode is
// not found.
extern const char kCertificateChecksInWords[];
extern const char kSignerMissingAdvice[];

// Signs the package at `path` in place; `scratch` is a free name beside it
// for the signer's output. Failure when the signer fails or leaves no
// sound signature behind.
void SignPackage(const SignOptions& options, const std::string& path, const std::string& scratch);

}  // namespace qelp
