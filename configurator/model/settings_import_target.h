#pragma once
// The device whose settings an XML import (CDALIDevice::import_xml) is
// filling on this thread; null outside an import. Settings whose layout
// follows the device's firmware ask it.

class CDALIDevice;

CDALIDevice* settings_import_target_device();
