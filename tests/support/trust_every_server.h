#pragma once
// Test servers make a certificate of their own each, and tests meet many of them on ports that
// come round again: test programs trust whatever certificate a server shows, unless a connection
// is given its own check (the tests of that check do so).
#include "common/client_connection.h"

namespace zq::test {

inline void trustEveryServer()
{
    zq::ClientConnection::setDefaultTrust([](const zq::ServerIdentity &, QString *) { return true; });
}

}  // namespace zq::test
