/*
 * Compresses request bodies to gzip and back with zlib, and signs data with an HMAC from OpenSSL's
 * crypto library, which is opened at the first signature. All three public functions report
 * failure as an empty string, so callers must check for it.
 */
#include "clients/net/body_signing.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <mutex>

#include "clients/net/redaction.h"

namespace clients::net {
namespace {

// OpenSSL's versioned name. Its crypto library is opened when the first batch is signed (on the
// worker thread, just before libcurl, which needs it too), not linked: a run with no service set
// up maps neither.
constexpr const char* CRYPTO_LIBRARY = "libcrypto.so.3";

// The types come from OpenSSL's headers through decltype, which does not evaluate the names and so
// needs no linking.
struct CryptoFunctions {
  decltype(&::HMAC) HMAC = nullptr;
  decltype(&::EVP_sha256) EVP_sha256 = nullptr;
  decltype(&::EVP_EncodeBlock) EVP_EncodeBlock = nullptr;
};

// Null, with one logged error, when the library or one of its functions is missing.
const CryptoFunctions* LoadCrypto() {
  static std::once_flag once;
  static CryptoFunctions functions;
  static const CryptoFunctions* loaded = nullptr;
  // Threads that arrive during the first load wait here, then all read the same result. A failed
  // load is not tried again in this process.
  std::call_once(once, [] {
    void* handle = ::dlopen(CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) {
      functions.HMAC = reinterpret_cast<decltype(functions.HMAC)>(::dlsym(handle, "HMAC"));
      functions.EVP_sha256 = reinterpret_cast<decltype(functions.EVP_sha256)>(::dlsym(handle, "EVP_sha256"));
      functions.EVP_EncodeBlock = reinterpret_cast<decltype(functions.EVP_EncodeBlock)>(::dlsym(handle, "EVP_EncodeBlock"));
    }
    // Published only when all three are found, so a caller with a non-null table can call each
    // without checking.
    if (functions.HMAC != nullptr && functions.EVP_sha256 != nullptr && functions.EVP_EncodeBlock != nullptr) {
      loaded = &functions;
    } else {
      const char* why = handle == nullptr ? ::dlerror() : "HMAC, EVP_sha256 or EVP_EncodeBlock is missing";
      RedactedLog::Error(std::string("body signing: cannot load \"") + CRYPTO_LIBRARY + "\" (" +
                         (why != nullptr ? why : "no reason given") +
                         "); batches are not signed and stay queued (the package libssl3 provides it)");
    }
  });
  return loaded;
}

}  // namespace

std::string Gzip(std::string_view data) {
  z_stream stream{};
  // MAX_WBITS is 15; adding 16 asks zlib for a gzip header and trailer instead of its own format.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The bound is the most the output can take, so a single deflate call with Z_FINISH can complete
  // and no loop is needed.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return rc == Z_STREAM_END ? out : std::string();
}

std::string Gunzip(std::string_view compressed) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16384];
  int rc = Z_OK;
  // Each round empties up to 16384 bytes: 40,000 bytes of output come as 16384, 16384 and 7232.
  // Input that is cut short ends the loop with Z_BUF_ERROR once no progress is possible, and the
  // partial output is then discarded.
  while (rc == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    rc = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return rc == Z_STREAM_END ? out : std::string();
}

std::string HmacSha256Base64(std::string_view key, std::string_view data) {
  const CryptoFunctions* crypto = LoadCrypto();
  if (crypto == nullptr) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  crypto->HMAC(crypto->EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), digest, &length);
  // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
  // terminating zero. For the 32-byte digest that is 4 * 11 + 1 = 45; the resize below drops the
  // zero and leaves 44.
  std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
  const int written = crypto->EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, static_cast<int>(length));
  encoded.resize(static_cast<std::size_t>(written));
  return encoded;
}

}  // namespace clients::net
