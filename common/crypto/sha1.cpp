/*
 * Both forms hash through the compression library; the pointer form treats a null or non-positive
 * length as zero and copies the 20 bytes into the caller's buffer.
 */
#include "common/crypto/sha1.h"

#include <cstring>
#include <span>

#include "common/compression/sha1.h"

std::array<uint8_t, 20> sha1_compute(const void* data, size_t length)
{
    return compression::sha1::of(std::span(static_cast<const uint8_t*>(data), length));
}

void sha1_compute(const uint8_t* data, const int* length, uint8_t out[20])
{
    const size_t n = length && *length > 0 ? static_cast<size_t>(*length) : 0;
    const auto d = sha1_compute(data, n);
    std::memcpy(out, d.data(), d.size());
}
