#pragma once
// The printer's USB identity and its network-settings wire format, in one place. The device
// link sends these tables and the simulated printer in tests/usbsim parses them.

#include <array>
#include <cstddef>
#include <cstdint>

namespace installer::device {

inline constexpr std::uint16_t vendorId = 0x0483;
inline constexpr std::uint16_t productId = 0x5720;
inline constexpr int printerInterface = 0;

inline constexpr unsigned int transferTimeoutMs = 5000;

// The CUPS device URI is this prefix followed by the serial number (escaped as CUPS's usb
// backend writes it).
inline constexpr char deviceUriPrefix[] = "usb://Tavrin/T220v?serial=";
inline constexpr std::size_t serialBufferSize = 256;

using Bytes2 = std::array<std::uint8_t, 2>;
using Bytes3 = std::array<std::uint8_t, 3>;
using Bytes7 = std::array<std::uint8_t, 7>;

// Query: one transfer. The reply is text whose lines end in CR LF.
inline constexpr Bytes7 queryCommand{0x1D, 0x28, 0x48, 0x02, 0x00, 0x36, 0x31};
inline constexpr std::size_t replyBufferSize = 256;
inline constexpr int replyReadAttempts = 5;
inline constexpr unsigned int replyFirstWaitMs = 100;
inline constexpr std::size_t replyMinimumLength = 3;

// Settings write, one transfer per constant, in this order:
//   writeCommand, writeBegin, writeWifi, {writeSsidPrefix..., L(ssid)}, ssid bytes,
//   {L(password)}, password bytes, writeDhcp or writeStatic,
//   [static only: writeAddressBlock, {L(ip)}, ip bytes, {L(mask)}, mask bytes,
//    {L(gateway)}, gateway bytes], writeEnd.
// A text goes out without terminator; an empty one as a zero-length transfer.
inline constexpr Bytes7 writeCommand{0x1D, 0x28, 0x48, 0x02, 0x00, 0x36, 0x30};
inline constexpr Bytes2 writeBegin{0x1B, 0x09};
inline constexpr Bytes3 writeWifi{0x1B, 0x33, 0x00};
inline constexpr Bytes2 writeSsidPrefix{0x1B, 0x30}; // followed by L(ssid) in the same transfer
inline constexpr Bytes3 writeDhcp{0x1B, 0x31, 0x01};
inline constexpr Bytes3 writeStatic{0x1B, 0x31, 0x00};
inline constexpr Bytes3 writeAddressBlock{0x1B, 0x34, 0x00};
inline constexpr Bytes2 writeEnd{0x1B, 0x15};
inline constexpr std::size_t maxTextLength = 255;

// Draining the printer's answer to a settings write.
inline constexpr int drainReadAttempts = 25;
inline constexpr unsigned int drainWaitMs = 200;
inline constexpr std::size_t drainBufferSize = 256;

// What an earlier exchange left on the IN endpoint (the tail of a reply longer than the reply
// buffer, an answer that came after its reader gave up) is read off and dropped before each
// query and settings write, in short reads: at most this many, each waiting this long. A read
// of this size takes any whole packet, so nothing overflows.
inline constexpr int staleReadLimit = 16;
inline constexpr unsigned int staleReadTimeoutMs = 20;
inline constexpr std::size_t staleReadBufferSize = 512;

} // namespace installer::device