// A self-signed certificate for "localhost" (cert.pem and key.pem in a folder), made by the
// openssl tool for tests that play a TLS peer. No trust store holds it unless a test names it.
#pragma once

#include <cstdlib>
#include <string>

// True when dir/cert.pem and dir/key.pem were made (dir is created when missing).
inline bool make_test_certificate(const std::string &dir)
{
    std::string cmd = "mkdir -p '" + dir +
                      "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 "
                      "-subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" +
                      dir + "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}
