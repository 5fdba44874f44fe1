#pragma once
// The simulated families by their class names, for the offline builders'
// twins: a class this library builds, made with the builder's constructor
// argument (variant, button count) and identification number; null for a
// name it does not build (the builder then takes its nearest family).

#include <cstdint>
#include <memory>
#include <string_view>

class SimDeviceInterface;

std::unique_ptr<SimDeviceInterface> make_simulated_family(std::string_view class_name, int parameter,
                                                          uint64_t identification, uint32_t firmware);
