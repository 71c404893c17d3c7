// Listening sockets on 127.0.0.0/8 for the test printers: never on any other address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tests::cups {

// A socket listening on `address`:`port` with the given backlog. With no address, picks one
// of 127.0.0.0/8 that no other process is listening on at that port, starting from one
// derived from the process id, so that tests running side by side each get their own; the
// address used is stored in `chosen`. A `receiveBufferBytes` above 0 is set before listen(),
// so that accepted connections inherit it. Throws std::runtime_error.
int listenOnLoopback(std::optional<std::string> address, std::uint16_t port, int backlog, int receiveBufferBytes,
                     std::string& chosen);

} // namespace tests::cups