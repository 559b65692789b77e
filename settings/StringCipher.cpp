/*
 * Enciphers and deciphers buffers with OpenSSL's AES-128. The object holds just a copy of the key
 * material; both buffer methods cut their 16-byte key from it and pass it to runCipher, which
 * makes a new context for each pass, so calls share no changing state. An OpenSSL failure is
 * thrown as std::runtime_error, while a bad length is answered by the return value.
 */
#include "settings/StringCipher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// One pass of AES-128-ECB without padding over whole blocks.
void runCipher(const unsigned char key[16], bool encrypt, const unsigned char* in,
               unsigned char* out, int length) {
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr,
                                encrypt ? 1 : 0) != 1)
    throw std::runtime_error("AES-128 is not available");
  // With padding left on, enciphering would add a further block and write 16 bytes past the end of
  // out, and deciphering would expect such a block.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int written = 0, last = 0;
  if (EVP_CipherUpdate(ctx.get(), out, &written, in, length) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), out + written, &last) != 1 || written + last != length)
    throw std::runtime_error("AES-128 failed");
}

}  // namespace

// The extra element is the terminating zero; a length of zero or less leaves just that, which
// gives a key of zero bytes.
StringCipher::StringCipher(const char* keyMaterial, int length)
    : m_key(std::max(length, 0) + 1, '\0') {
  if (length > 0) std::memcpy(m_key.data(), keyMaterial, static_cast<std::size_t>(length));
}

int StringCipher::EncryptBuffer(const unsigned char* in, unsigned char* out, int length) const {
  if (length <= 0) return 0;
  unsigned char key[16] = {};
  // Material shorter than 16 bytes leaves the rest of the key zero, and anything after the 16th
  // byte has no effect.
  std::memcpy(key, m_key.data(), std::min<std::size_t>(16, m_key.size()));
  int whole = length / 16 * 16;
  if (whole > 0) runCipher(key, true, in, out, whole);
  // The incomplete block is enciphered from a zero-filled copy, so in is not read past its end: of
  // 20 bytes, 16 go in the first pass and 4 plus 12 zeros in the second, and out receives 32. Two
  // passes equal one because ECB treats every block by itself.
  if (whole < length) {
    unsigned char block[16] = {};
    std::memcpy(block, in + whole, static_cast<std::size_t>(length - whole));
    runCipher(key, true, block, out + whole, 16);
  }
  return 0;
}

int StringCipher::DecryptBuffer(const unsigned char* in, unsigned char* out, int length) const {
  if (length < 0 || length % 16 != 0) {
    std::cout << "buffer size not a multiple of 16!" << std::endl;
    return -1;
  }
  if (length == 0) return 0;
  unsigned char key[16] = {};
  std::memcpy(key, m_key.data(), std::min<std::size_t>(16, m_key.size()));
  runCipher(key, false, in, out, length);
  return length;
}
