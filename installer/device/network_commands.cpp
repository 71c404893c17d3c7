// The network-settings query and settings write, over the bulk transfers of usb_printer.

#include "device/printer_protocol.h"
#include "device/usb_printer.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace installer::device {

namespace {

// The array's type supplies the byte count, and each call makes one bulk transfer, as the wire
// format asks.
template <std::size_t N>
void send(UsbPrinterHandle* handle, const std::array<std::uint8_t, N>& bytes)
{
    usbBulkWrite(handle, bytes.data(), static_cast<int>(N));
}

// One byte can state at most 255, and a length of 256 would wrap to 0. Callers therefore check the
// text with fitsLengthByte first.
void sendLengthByte(UsbPrinterHandle* handle, const char* text)
{
    const auto length = static_cast<unsigned char>(std::strlen(text));
    usbBulkWrite(handle, &length, 1);
}

// The count is in bytes, not characters: a two-byte UTF-8 letter counts as 2, both here and in the
// length sent ahead of it.
void sendText(UsbPrinterHandle* handle, const char* text)
{
    usbBulkWrite(handle, reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
}

// Null is refused before strlen could read it.
bool fitsLengthByte(const char* text) { return text && std::strlen(text) <= maxTextLength; }

// The length test must come first: with fewer than two bytes, length - 2 would wrap round. The
// minimum of 3 also means that a bare CR LF is no reply.
bool replyComplete(const unsigned char* reply, std::size_t length)
{
    return length >= replyMinimumLength && reply[length - 2] == 0x0D && reply[length - 1] == 0x0A;
}

void wait(unsigned int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Reads off what is already waiting, until a read brings nothing (or the bound is reached).
void dropStaleInput(UsbPrinterHandle* handle)
{
    unsigned char scratch[staleReadBufferSize];
    for (int read = 0; read < staleReadLimit; ++read) {
        if (usbBulkReadWithin(handle, scratch, static_cast<int>(sizeof scratch), staleReadTimeoutMs) <= 0)
            return;
    }
}

} // namespace

// The result is allocated with malloc and belongs to the caller, who releases it with
// usbFreeString. Null means a null handle, no complete reply within the allowed reads, or a failed
// allocation.
char* usbQueryNetworkSettings(UsbPrinterHandle* handle)
{
    if (!handle)
        return nullptr;
    dropStaleInput(handle);
    send(handle, queryCommand);
    wait(replyFirstWaitMs);
    unsigned char reply[replyBufferSize];
    std::size_t collected = 0;
    for (int attempt = 0; attempt < replyReadAttempts; ++attempt) {
        // A reply may arrive in parts, so each read appends. If the first brings 40 bytes with no
        // line end, the next writes at offset 40 and has 216 of the 256 bytes left.
        const std::int32_t received =
            usbBulkRead(handle, reply + collected, static_cast<int>(replyBufferSize - collected));
        if (received > 0)
            collected += static_cast<std::size_t>(received);
        if (replyComplete(reply, collected)) {
            auto* text = static_cast<char*>(std::malloc(collected + 1));
            if (!text)
                return nullptr;
            std::memcpy(text, reply, collected);
            text[collected] = '\0';
            return text;
        }
    }
    return nullptr;
}

std::int32_t usbSendNetworkConfig(UsbPrinterHandle* handle, const char* ssid, const char* password, int useDHCP,
                                  const char* ipAddress, const char* subnetMask, const char* gateway)
{
    const bool dhcp = useDHCP != 0;
    // Every text is checked before the first transfer, so a refused call has sent the printer
    // nothing. With DHCP on, the three address texts are not looked at and may be null.
    if (!handle || !fitsLengthByte(ssid) || !fitsLengthByte(password) ||
        (!dhcp && (!fitsLengthByte(ipAddress) || !fitsLengthByte(subnetMask) || !fitsLengthByte(gateway)))) {
        return -1;
    }

    dropStaleInput(handle);
    send(handle, writeCommand);
    send(handle, writeBegin);
    send(handle, writeWifi);
    // The network name's length travels in the same transfer as its prefix, unlike the other
    // lengths, which go out alone through sendLengthByte.
    const std::array<std::uint8_t, 3> ssidHead{writeSsidPrefix[0], writeSsidPrefix[1],
                                               static_cast<std::uint8_t>(std::strlen(ssid))};
    send(handle, ssidHead);
    sendText(handle, ssid);
    sendLengthByte(handle, password);
    sendText(handle, password);
    if (dhcp) {
        send(handle, writeDhcp);
    } else {
        send(handle, writeStatic);
        send(handle, writeAddressBlock);
        for (const char* text : {ipAddress, subnetMask, gateway}) {
            sendLengthByte(handle, text);
            sendText(handle, text);
        }
    }
    send(handle, writeEnd);

    // The answer's content means nothing to the host; it only shows that the printer took it.
    unsigned char scratch[drainBufferSize];
    bool answered = false;
    // The pauses alone add up to 25 times 200 ms, or 5 s, if the loop runs to its end; the time
    // spent in the reads comes on top.
    for (int attempt = 0; attempt < drainReadAttempts; ++attempt) {
        wait(drainWaitMs);
        const std::int32_t received = usbBulkRead(handle, scratch, static_cast<int>(sizeof scratch));
        // Silence counts as the end only after something has arrived. Before that, an empty read
        // just means waiting for another round, and a failed read never ends the loop early.
        if (received > 0) {
            answered = true;
        } else if (received == 0 && answered) {
            break;
        }
    }
    return answered ? 0 : -1;
}

} // namespace installer::device
