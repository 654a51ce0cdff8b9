/*
 * Checks that parseServerAddress reads server addresses as a user would type them, with 211 given
 * as the default port. Each text in the table is either refused or split into a host and a port.
 * The test only compares host and port when the case expects success.
 */
#include "common/client_connection.h"

#include <gtest/gtest.h>

namespace zq {
namespace {

// One row of the table. host and port are read only when valid is true, so refused rows never have
// their host or port looked at.
struct AddressCase {
    const char *text;
    bool valid;
    const char *host;
    quint16 port;
};

class ServerAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddresses, ReadAsAUserWritesThem)
{
    const AddressCase &c = GetParam();
    // 211 is the port used when the text names none. So "server" gives port 211, and so do the
    // bracketed and bare "fe80::1".
    const std::optional<ServerAddress> address = parseServerAddress(QString::fromUtf8(c.text), 211);
    ASSERT_EQ(address.has_value(), c.valid) << c.text;
    // Stop for refused cases, because the lines below dereference the optional, and it is empty
    // here.
    if (!c.valid)
        return;
    EXPECT_EQ(address->host.toStdString(), c.host);
    EXPECT_EQ(address->port, c.port);
}

// Blanks around the text are trimmed, and brackets are stripped from IPv6 hosts. An empty host or
// port is refused, as is a port outside 1 to 65535, a port that is not digits, an unclosed bracket
// and text after a closing bracket.
INSTANTIATE_TEST_SUITE_P(Table, ServerAddresses,
                         testing::Values(AddressCase{"server", true, "server", 211},
                                         AddressCase{" 192.168.1.5 ", true, "192.168.1.5", 211},
                                         AddressCase{"192.168.1.5:2110", true, "192.168.1.5", 2110},
                                         AddressCase{"localhost:65535", true, "localhost", 65535},
                                         AddressCase{"[::1]:300", true, "::1", 300},
                                         AddressCase{"[fe80::1]", true, "fe80::1", 211},
                                         AddressCase{"fe80::1", true, "fe80::1", 211}, AddressCase{"", false, "", 0},
                                         AddressCase{":211", false, "", 0}, AddressCase{"host:", false, "", 0},
                                         AddressCase{"host:0", false, "", 0}, AddressCase{"host:65536", false, "", 0},
                                         AddressCase{"host:port", false, "", 0}, AddressCase{"host:-1", false, "", 0},
                                         AddressCase{"[::1", false, "", 0}, AddressCase{"[::1]x", false, "", 0}));

}  // namespace
}  // namespace zq
