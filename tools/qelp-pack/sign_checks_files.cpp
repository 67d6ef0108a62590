// The checks before signing where there is no libcrypto (Debian has none
// for MinGW): the certificate and key must be regular files that can be
// read; what they hold, the password and the validity are osslsigncode's
// to check, after the package is written to its temporary file, which a
// failed signing removes.
#include "sign.h"
#include "source.h"

namespace qelp {

const char kCertificateChecksInWords[] =
    "Before signing, the certificate and the key are checked to be files that\n"
    "can be read; what they hold, the password and the certificate's validity\n"
    "are left to osslsigncode, which names what is wrong after the package is\n"
    "written to its temporary file (removed then: nothing is left behind).";

const char kSignerMissingAdvice[] =
    "put osslsigncode.exe on the PATH, or sign with --sign-command, for example\n"
    "  --sign-command \"signtool sign /fd sha256 /a\"";

void CheckCertificateAndKey(const SignOptions& o) {
  FileSource cert(o.cert);
  if (!o.key.empty()) FileSource key(o.key);
}

}  // namespace qelp
