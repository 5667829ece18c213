/*
 * Builds, with OpenSSL, the throwaway certificates that HTTPS tests run on: an authority, a server
 * certificate signed by it, and a second, unrelated authority. Get makes a private temporary
 * folder, then has Make generate the keys, build and sign the certificates in memory and write
 * them there as PEM files. Both steps sit behind function-local statics, so the work is done on
 * the first call and later calls return the same paths. A failure caught by Check leaves through
 * Get as a std::runtime_error.
 */
#include "tests/support/TestCertificates.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <sys/types.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace testsupport {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Check(key != nullptr, "key generation");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext put a copy into the certificate, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// With a null issuer the certificate names itself as issuer and is signed with its own key, which
// is how both authorities are made. Otherwise issuer and issuerKey must belong together, or the
// signature will not verify.
Cert NewCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority, long serial) {
  Cert cert(X509_new(), X509_free);
  // X.509 counts versions from zero: 2 means v3, the version that can carry extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour in the past keeps a small clock difference from making the certificate "not
  // yet valid".
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (authority) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    // Clients match the host they dialled against these names, so the server can be reached by
    // address or as localhost.
    AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Signing comes last because the signature covers the fields set above. X509_sign returns the
  // signature's size, or 0 on failure.
  Check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signing");
  return cert;
}

void WriteCert(const std::filesystem::path& file, X509* cert) {
  std::FILE* f = std::fopen(file.c_str(), "w");
  Check(f != nullptr, "open certificate file");
  PEM_write_X509(f, cert);
  std::fclose(f);
}

void WriteKey(const std::filesystem::path& file, EVP_PKEY* key) {
  std::FILE* f = std::fopen(file.c_str(), "w");
  Check(f != nullptr, "open key file");
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

// The process's own folder under the temporary folder, removed when the process exits.
class CertificateFolder {
 public:
  CertificateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnby-certs-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so _path has to be taken from
    // pattern afterwards.
    Check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
    _path = pattern;
  }
  ~CertificateFolder() {
    // A forked child that exits normally runs this too: only the process that made it removes it.
    if (getpid() != _owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  CertificateFolder(const CertificateFolder&) = delete;
  CertificateFolder& operator=(const CertificateFolder&) = delete;
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
  pid_t _owner = getpid();
};

TestCertificates Make(const std::filesystem::path& dir) {
  TestCertificates certs{dir / "ca.pem", dir / "server.pem", dir / "server.key", dir / "other-ca.pem"};
  Key caKey = NewKey();
  Cert ca = NewCert(caKey.get(), "tarnby test authority", nullptr, nullptr, true, 1);
  Key serverKey = NewKey();
  Cert server = NewCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), false, 2);
  Key otherKey = NewKey();
  Cert other = NewCert(otherKey.get(), "unrelated authority", nullptr, nullptr, true, 3);
  WriteCert(certs.caFile, ca.get());
  WriteCert(certs.serverCertFile, server.get());
  WriteKey(certs.serverKeyFile, serverKey.get());
  WriteCert(certs.otherCaFile, other.get());
  return certs;
}

}  // namespace

const TestCertificates& TestCertificates::Get() {
  // Built before certs because Make writes into it. If Make throws, the folder stays and the next
  // call runs Make again.
  static const CertificateFolder folder;
  static const TestCertificates certs = Make(folder.path());
  return certs;
}

}  // namespace testsupport
