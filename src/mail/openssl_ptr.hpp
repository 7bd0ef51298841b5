#pragma once
// Owning handles for OpenSSL objects, so that no code path frees them by hand.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace mail::ossl {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* p) const noexcept {
        if (p) Free(p);
    }
};

using SslCtxPtr = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, Deleter<SSL_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;

}  // namespace mail::ossl
