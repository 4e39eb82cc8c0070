// Little-endian field readers for checking written bitmap and icon bytes in the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline unsigned U16(const std::vector<std::uint8_t> &b, std::size_t at) {
  return unsigned(b.at(at)) | unsigned(b.at(at + 1)) << 8;
}
inline std::uint32_t U32(const std::vector<std::uint8_t> &b, std::size_t at) {
  return U16(b, at) | std::uint32_t(U16(b, at + 2)) << 16;
}
inline std::int32_t I32(const std::vector<std::uint8_t> &b, std::size_t at) { return std::int32_t(U32(b, at)); }
