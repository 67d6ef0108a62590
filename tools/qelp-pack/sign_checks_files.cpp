// The checks before signing where there is no libcrypto (Debian has none
// for MinGW): the certificate and key must be regular files that can be
// read; what they hold, the password and the validity are osslsigncode's
// to check, after the package is written to its temporary file, which a
// failed signing removes.
#include "sign.h"
#include "source.h"

namespace qelp {

const char kCertificateChecksInWords[] =
    "The certificate and key files are checked to be readable files; what they\n"
    "hold, the password and the validity are left to osslsigncode, which says\n"
    "what is wrong after the package is written, and nothing is left behind.";

const char kSignerMissingAdvice[] =
    "put osslsigncode.exe on the PATH, or sign with --sign-command, for example\n"
    "  --sign-command \"signtool sign /fd sha256 /a\"";

void CheckCertificateAndKey(const SignOptions& o) {
  FileSource cert(o.cert);
  if (!o.key.empty()) FileSource key(o.key);
}

}  // namespace qelp
