#pragma once
// Owning handles for OpenSSL objects, so that no code path frees them by hand.
#include "common/owned.hpp"

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace mail::ossl {

using SslCtxPtr = Owned<SSL_CTX, SSL_CTX_free>;
using SslPtr = Owned<SSL, SSL_free>;
using X509Ptr = Owned<X509, X509_free>;

}  // namespace mail::ossl
