#pragma once
// USB descriptors of the simulated printer, as the bytes a device returns and sysfs holds.

#include "usbsim/usb_simulator.h"

#include <cstdint>
#include <string>

namespace tests::usbsim {

inline constexpr std::uint8_t serialStringIndex = 3;
inline constexpr std::uint8_t configurationValue = 1;

std::string deviceDescriptor(const PrinterConfig& config);
// One configuration, one interface (printer class, bidirectional) with config.endpoints.
std::string configurationDescriptor(const PrinterConfig& config);
// String descriptor 0: the language list (US English).
std::string languageDescriptor();
// A string descriptor holding `text` (ASCII) as UTF-16LE; at most 126 characters fit.
std::string stringDescriptor(const std::string& text);

std::string toHex(const std::string& bytes);

} // namespace tests::usbsim