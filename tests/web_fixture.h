// The test server with its WebQuery endpoints, HTTP and HTTPS, serving a certificate kept in the
// test fixtures (tests/fixtures/web: "server" is issued by the fixtures' CA).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "sim/QueryServer.h"

namespace kestrin::testing_web {

inline const std::string kFixtures = WEB_FIXTURE_DIR;

// HTTP on an ephemeral port, HTTPS on httpsPort (0: ephemeral) with the named certificate.
inline ts3sim::ServerOptions WebServerOptions(const std::string& host = "127.0.0.1",
                                              const std::string& cert = "server",
                                              std::uint16_t httpsPort = 0) {
    ts3sim::ServerOptions options;
    options.host = host;
    options.web.emplace();
    options.web->httpPort = 0;
    options.web->httpsPort = httpsPort;
    options.web->certificateFile = kFixtures + "/" + cert + ".pem";
    options.web->privateKeyFile = kFixtures + "/" + cert + ".key";
    return options;
}

// A certificate's pin as openssl prints it ("sha256 Fingerprint=AB:..."), kept beside it.
inline std::string Fingerprint(const std::string& cert) {
    std::ifstream in(kFixtures + "/" + cert + ".fingerprint");
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace kestrin::testing_web
