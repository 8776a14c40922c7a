// Certificates made at test time: a certificate authority and server certificates it issues,
// written as PEM files into a private directory.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace testpki {

struct KeyAndCert {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

inline void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for commonName, signed by issuer (self-signed when issuer is null).
inline KeyAndCert make(const char* commonName, const KeyAndCert* issuer, bool ca, const char* subjectAltName) {
    KeyAndCert kc;
    kc.key = EVP_EC_gen("P-256");
    kc.cert = X509_new();
    X509_set_version(kc.cert, 2);
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(kc.cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(kc.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(kc.cert), 86400);
    X509_set_pubkey(kc.cert, kc.key);
    X509_NAME* name = X509_get_subject_name(kc.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* issuerCert = issuer ? issuer->cert : kc.cert;
    X509_set_issuer_name(kc.cert, X509_get_subject_name(issuerCert));
    addExtension(kc.cert, issuerCert, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(kc.cert, issuerCert, NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    if (!ca) addExtension(kc.cert, issuerCert, NID_ext_key_usage, "serverAuth");
    if (subjectAltName) addExtension(kc.cert, issuerCert, NID_subject_alt_name, subjectAltName);
    X509_sign(kc.cert, issuer ? issuer->key : kc.key, EVP_sha256());
    return kc;
}

inline void free(KeyAndCert& kc) {
    X509_free(kc.cert);
    EVP_PKEY_free(kc.key);
    kc = {};
}

inline void writeCert(const std::string& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
}

// A trusted authority, an untrusted one, and server certificates from each.
class Pki {
public:
    Pki() {
        char tmpl[] = "/tmp/tarvex-pki-XXXXXX";
        dir_ = mkdtemp(tmpl);
        ca_ = make("Tarvex Test Authority", nullptr, true, nullptr);
        rogue_ = make("Unknown Authority", nullptr, true, nullptr);
        trustFile_ = dir_ + "/trusted.pem";
        writeCert(trustFile_, ca_.cert);
    }
    ~Pki() {
        free(ca_);
        free(rogue_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Pki(const Pki&) = delete;
    Pki& operator=(const Pki&) = delete;

    const std::string& trustFile() const { return trustFile_; }
    // The trusted authority's certificate and that of the untrusted one.
    X509* authority() const { return ca_.cert; }
    X509* rogueAuthority() const { return rogue_.cert; }
    // A server certificate for the names in subjectAltName, from the trusted or the untrusted authority.
    KeyAndCert server(const char* subjectAltName, bool trusted) const {
        return make("server", trusted ? &ca_ : &rogue_, false, subjectAltName);
    }

private:
    std::string dir_;
    std::string trustFile_;
    KeyAndCert ca_;
    KeyAndCert rogue_;
};

}  // namespace testpki
