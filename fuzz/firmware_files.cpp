// Intel HEX, S-record and firmware package files as a user opens them: the
// first byte picks the reader, the rest is the file.

#include <cstddef>
#include <cstdint>

#include "fuzz/quiet_log.h"
#include "common/firmware/firmware_package.h"
#include "common/firmware/memory_block.h"
#include "common/firmware/tests/test_secrets.h"
#include "fuzz/fuzz_support.h"

// The test values of the firmware values, so that packages of the seed
// corpus (made with them) are recognised.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    install_firmware_secrets(test_firmware_secrets());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const fuzz::memory_file file(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        // The updater's bound: a HEX file for a device of 256 KiB.
        C_MemoryBlock image(0);
        image.loadFile(file.path(), memory_file_format::intel_hex, 0x3FFFF);
        break;
    }
    case 1: {
        C_MemoryBlock image(0);
        image.loadFile(file.path(), memory_file_format::s_record, 0x3FFFF);
        break;
    }
    case 2: {
        C_MemoryBlock image(0);
        int format = -1;
        int unit = 0;
        if (image.detectFormatAndUnit(file.path(), format, unit)) image.loadFile(file.path(), format, 0xFFFFF);
        break;
    }
    default: {
        firmware_package package;
        if (package.load(file.path())) {
            std::string payload;
            package.main_payload(payload);
            package.extra_payload(payload);
            (void)package.product_name();
            (void)package.maker_name();
            (void)package.kind_of_tag();
        }
        break;
    }
    }
    return 0;
}
