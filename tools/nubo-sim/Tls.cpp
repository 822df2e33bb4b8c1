#include "Tls.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <random>
#include <utility>

namespace nubosim {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509 *c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Builds one extension from its config text, with the certificate as both issuer and subject
// context. Returns false when the text cannot be parsed or the add fails; the built extension is
// freed on both paths.
bool addExtension(X509 *cert, int nid, const char *value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for 127.0.0.1 signed by its own key, never written anywhere: no
// browser can trust it, which is the point.
std::pair<Cert, Key> throwAwayCertificate() {
    Key key(EVP_EC_gen("P-256"));
    Cert cert(X509_new());
    if (!key || !cert) return {};
    std::random_device rd;
    X509_set_version(cert.get(), 2);
    // The random serial is masked to 31 bits so it stays a non-negative long.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), long(rd() & 0x7fffffff));
    // Valid from one hour before now (-3600 s) to seven days after (604800 s).
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("nubo-sim"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    // Setting the issuer to the subject name is what makes it self-signed; the && chain stops at
    // the first failing step.
    const bool ok = X509_set_issuer_name(cert.get(), name) == 1 &&
                    X509_set_pubkey(cert.get(), key.get()) == 1 &&
                    addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1") &&
                    addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
                    addExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
                    X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    if (!ok) return {};
    return {std::move(cert), std::move(key)};
}

}  // namespace

std::unique_ptr<httplib::Server> makeServer(bool tls) {
    if (!tls) return std::make_unique<httplib::Server>();
    const auto [cert, key] = throwAwayCertificate();
    if (!cert) return nullptr;
    // The context takes its own references to both.
    auto svr = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    // Null when the SSL context could not be built from this certificate and key.
    if (!svr->is_valid()) return nullptr;
    return svr;
}

}  // namespace nubosim
