/*
 * Wraps OpenSSL's EVP interface to check, make and encode Ed25519 keys and signatures. OpenSSL
 * objects are held in owning pointers whose deleters run on every return, so early exits need no
 * cleanup. Failures come back as false or an empty optional, with text written only when the
 * caller passed an error pointer. OpenSSL queues its errors per thread, so the failure paths empty
 * that queue and a later message does not report an old cause.
 */
#include "engine/io/Ed25519.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "engine/io/Files.h"

namespace engine {
namespace {
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// Takes the oldest queued error, usually the root cause, then drops the rest so they cannot
// surface in a later message.
std::string OpenSslError() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code) return "unknown error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}
} // namespace

std::optional<Ed25519::PublicKey> Ed25519::ParsePublicKey(std::string_view base64, std::string* error) {
    // 32 bytes are 44 Base64 characters, the last one padding.
    if (base64.size() != 44 || base64[43] != '=' || base64[42] == '=') {
        if (error) *error = "not the Base64 of 32 bytes (44 characters ending in one '=')";
        return std::nullopt;
    }
    // Each 4 characters decode to 3 bytes, so 44 characters fill 33 bytes: the key's 32 and one
    // for the padding, which is not copied.
    unsigned char decoded[33];
    int n = EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(base64.data()), 44);
    if (n != 33) { // the padding counts as a zero byte
        if (error) *error = "not valid Base64";
        return std::nullopt;
    }
    PublicKey key;
    std::copy(decoded, decoded + 32, key.begin());
    // The key object is built only to see whether OpenSSL accepts the bytes, and is freed at once.
    if (!Key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()))) {
        ERR_clear_error();
        if (error) *error = "not an Ed25519 public key";
        return std::nullopt;
    }
    return key;
}

std::string Ed25519::EncodePublicKey(const PublicKey& key) {
    // 32 bytes encode to 44 characters, and EVP_EncodeBlock adds a terminating NUL that its
    // returned length leaves out.
    unsigned char text[45];
    int n = EVP_EncodeBlock(text, key.data(), static_cast<int>(key.size()));
    return std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n));
}

bool Ed25519::Verify(const PublicKey& key, std::string_view message, std::string_view signature) {
    if (signature.size() != kSignatureSize) return false;
    Key pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    Context ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing. Only a result of 1
    // means a match; 0 and negative values are both failures.
    bool ok = pkey && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
              EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    ERR_clear_error();
    return ok;
}

bool Ed25519::Sign(const std::string& keyPemPath, std::string_view message, std::string& signature,
                   std::string* error) {
    std::string pem, readError;
    if (!Files::ReadAll(keyPemPath, pem, readError)) {
        if (error) *error = readError;
        return false;
    }
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A PEM file can hold a valid key of another type, such as RSA, so parsing alone is not
    // enough.
    if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519) {
        ERR_clear_error();
        if (error) *error = keyPemPath + " holds no Ed25519 private key";
        return false;
    }
    Context ctx(EVP_MD_CTX_new());
    // In and out: the room in the buffer going in, the bytes written coming out.
    size_t length = kSignatureSize;
    signature.assign(kSignatureSize, '\0');
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != kSignatureSize) {
        if (error) *error = "cannot sign with " + keyPemPath + ": " + OpenSslError();
        return false;
    }
    return true;
}

bool Ed25519::Generate(std::string& privatePem, PublicKey& publicKey, std::string* error) {
    // Nothing owns the generated key until pkey takes it below.
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                               EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
        if (error) *error = "cannot make a key: " + OpenSslError();
        return false;
    }
    Key pkey(raw);
    size_t length = publicKey.size();
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // publicKey is filled before the PEM is written, so it may have changed even when this returns
    // false; privatePem is assigned only on success.
    if (EVP_PKEY_get_raw_public_key(pkey.get(), publicKey.data(), &length) != 1 || length != publicKey.size() || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        if (error) *error = "cannot write the key: " + OpenSslError();
        return false;
    }
    char* data = nullptr;
    // The bytes belong to the BIO, so they are copied out before it is freed.
    long size = BIO_get_mem_data(bio.get(), &data);
    privatePem.assign(data, static_cast<size_t>(size));
    return true;
}

} // namespace engine
