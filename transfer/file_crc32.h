#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvix {

// The standard CRC-32 of ZIP and zlib (reflected 0xEDB88320, check value
// 0xCBF43926) over every byte of the file at `path`. 0 when the file cannot be
// opened, and 0 for an empty file. A read error ends the sum: the result is
// then the CRC of the bytes read so far. The file is streamed, never held in
// memory as a whole. Any thread.
[[nodiscard]] uint32_t FileCrc32(const std::string& path);

// The same CRC over `size` bytes of memory, continuing from `crc` (0 to start).
[[nodiscard]] uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace quorvix
