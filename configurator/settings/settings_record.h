#pragma once
// Pieces that the settings records of this folder share. Internal to the
// settings library.

#include <cstdint>
#include <memory>
#include <vector>

#include "configurator/model/base_device_settings.h"
#include "platform/archive/archive.h"

namespace settings_record {

// Reads a family record's version: newer than the class's own raises the
// "newer version" user exception, a negative one the "broken structure" one.
inline int32_t read_version(platform::CArchive& ar, int32_t own_version)
{
    const int32_t version = ar.read_i32();
    if (version > own_version) throw platform::CUserException(platform::file_newer_version_text_id);
    if (version < 0) throw platform::CUserException(platform::file_structure_text_id);
    return version;
}

// For records whose version word is unsigned: every value above the class's
// own, 0x80000000 and up included, is a newer version, not a broken file.
inline uint32_t read_unsigned_version(platform::CArchive& ar, uint32_t own_version)
{
    const uint32_t version = ar.read_u32();
    if (version > own_version) throw platform::CUserException(platform::file_newer_version_text_id);
    return version;
}

inline void write_bytes(platform::CArchive& ar, const std::vector<uint8_t>& bytes)
{
    ar.write_u32(static_cast<uint32_t>(bytes.size()));
    ar.Write(bytes.data(), bytes.size());
}

// The count comes from the file: one larger than the rest of the input can
// hold raises the "broken structure" user exception before anything is
// allocated.
inline std::vector<uint8_t> read_bytes(platform::CArchive& ar)
{
    std::vector<uint8_t> bytes(ar.read_count(1));
    ar.Read(bytes.data(), bytes.size());
    return bytes;
}

// assign for a family class T: false and nothing changed unless other is a T;
// the same object changes nothing.
template <class T>
bool assign_same_class(T& self, const BaseDeviceSettings& other)
{
    const T* source = dynamic_cast<const T*>(&other);
    if (!source) return false;
    if (source != &self) self = *source;
    return true;
}

// clone for a family class T: nothing when the copy cannot be made.
template <class T>
std::unique_ptr<BaseDeviceSettings> copy_or_nothing(const T& self)
{
    try {
        return std::make_unique<T>(self);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace settings_record
