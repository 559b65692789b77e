// AES-128 in ECB mode over whole 16-byte blocks, the cipher of the stitch-parameter files.
// The last block of a buffer whose length is not a multiple of 16 is filled with zero bytes.
#pragma once

#include <vector>

class StringCipher {
 public:
  // The first 16 bytes of the material are the key (missing bytes count as zero).
  StringCipher(const char* keyMaterial, int length);

  // Writes the length rounded up to a multiple of 16 bytes to out; returns 0.
  int EncryptBuffer(const unsigned char* in, unsigned char* out, int length) const;
  // The length must be a multiple of 16; returns the bytes written, or -1.
  int DecryptBuffer(const unsigned char* in, unsigned char* out, int length) const;

 private:
  std::vector<char> m_key;  // zero-terminated copy of the material
};
