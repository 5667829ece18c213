#pragma once
// A certificate authority and a server certificate for 127.0.0.1 and localhost, made afresh for
// a test run, so that HTTPS tests validate certificates for real.

#include <filesystem>

namespace testsupport {

struct TestCertificates {
  std::filesystem::path caFile;          // PEM certificate of the authority
  std::filesystem::path serverCertFile;  // PEM certificate of the server, signed by the authority
  std::filesystem::path serverKeyFile;   // PEM private key of the server
  std::filesystem::path otherCaFile;     // an unrelated authority the server does not chain to

  // Made once per process in a temporary folder of its own, removed when the process exits;
  // throws std::runtime_error when the folder or OpenSSL fails.
  static const TestCertificates& Get();
};

}  // namespace testsupport
