// The certificate checks before signing, with libcrypto: what osslsigncode
// would stumble on is said before anything is written.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "bytes.h"
#include "sign.h"
#include "source.h"

namespace qelp {
namespace {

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

}  // namespace

const char kCertificateChecksInWords[] =
    "Before signing, the certificate, the key, the password and the\n"
    "certificate's validity are checked, before anything is written.";

const char kSignerMissingAdvice[] = "install it (scripts/setup.sh), or sign with --sign-command";

void CheckCertificateAndKey(const SignOptions& o) {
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
}

}  // namespace qelp
