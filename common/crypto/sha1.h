#pragma once
// SHA-1 of a byte range (firmware packages, the gateway upload), on the
// program's one SHA-1 (the compression library's), whose message length is
// held in 64 bits. The change fingerprint built on it is sha1_digest of the
// picture library.

#include <array>
#include <cstddef>
#include <cstdint>

void sha1_compute(const uint8_t* data, const int* length, uint8_t out[20]);
std::array<uint8_t, 20> sha1_compute(const void* data, size_t length);
