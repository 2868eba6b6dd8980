#pragma once

#include <QString>

#include <vector>

namespace talvorw {

// An IPv4 address of this machine and the network interface that holds it.
struct OwnAddress {
    QString address;   // "192.168.1.5"
    QString interfaceName; // "eth0"
};

// The IPv4 addresses of the machine's interfaces that are up, loopback left out, in the
// system's order; empty when the system cannot list them.
std::vector<OwnAddress> ownIPv4Addresses();

} // namespace talvorw
