#pragma once
// The bytes the settings records' tests compare with: the records of fresh
// objects as hex text, and a settings object stored and loaded through an
// archive.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configurator/model/base_device_settings.h"
#include "platform/archive/archive.h"
#include "platform/archive/tests/hex.h"

namespace settings_bytes {

// The root's record of a fresh object.
inline const std::string fresh_root = "04000000 02000000 00000000 0A000080 0000000000000000 00 ";
// A fresh DALI-2 record: its version, then the parameters (id 0), bank 0
// and bank 1, all empty.
inline const std::string empty_dali2 = "02000000 "
                                       "01000000 00000000 02000000 00000000 "
                                       "01000000 00000000 02000000 00000000 "
                                       "01000000 01000000 02000000 00000000 ";

inline std::vector<uint8_t> stored(BaseDeviceSettings& s)
{
    platform::CArchive ar;
    s.Serialize(ar);
    return ar.buffer();
}

inline std::string store(BaseDeviceSettings& s) { return archive_test::to_hex(stored(s)); }

// Loads the whole of the bytes into s.
inline void load(BaseDeviceSettings& s, const std::string& bytes)
{
    platform::CArchive ar(archive_test::hex(bytes));
    s.Serialize(ar);
    EXPECT_EQ(ar.remaining(), 0u) << bytes;
}

}  // namespace settings_bytes
