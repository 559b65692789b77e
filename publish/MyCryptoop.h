// The scramble of a Flash tour's XML. Every tour reader undoes it with the same two tables, so
// they are part of the tour format; they only obscure the file, they protect nothing.
#pragma once

#include <array>
#include <cstdint>

class MyCryptoop {
 public:
  virtual ~MyCryptoop() = default;

  // Byte k of each full 20-byte block moves to kPermutation[k].
  static constexpr std::array<std::uint8_t, 20> kPermutation = {
      7, 13, 2, 18, 0, 11, 5, 16, 9, 3, 19, 14, 1, 8, 17, 6, 12, 4, 15, 10};
  static constexpr std::array<std::uint8_t, 20> kKey = {
      0x5a, 0xc3, 0x17, 0x9e, 0x42, 0xd8, 0x6b, 0x31, 0xf4, 0x8d,
      0x26, 0xb9, 0x70, 0x0f, 0xe5, 0x53, 0xaa, 0x1c, 0x97, 0x64};

  // Writes len scrambled bytes of src to dst (a separate buffer of the same size). Blocks are
  // permuted only while more than 20 bytes remain, so the last 1..20 bytes stay in place; then
  // every byte is XORed with the key, its position taken modulo 20.
  void Crypt(const unsigned char* src, unsigned char* dst, std::int32_t len) const;
};
