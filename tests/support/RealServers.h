#pragma once
// Real server and proxy programs from Debian (nginx, Apache httpd, lighttpd,
// squid), each started by a test with a private configuration in a folder of
// its own, on a loopback port picked at run time, and stopped with the
// object. Start() waits until the port accepts connections.
#include <string>
#include <vector>

#include "support/Subprocess.h"

class RealServer {
 public:
  enum class Kind { Nginx, Apache, Lighttpd, Squid };

  struct Options {
    std::string docRoot;            // web servers: the folder served
    std::string certFile, keyFile;  // nginx: TLS with HTTP/2 when both are set
    bool ipv6 = false;              // nginx: listen on [::1] instead of 127.0.0.1
    int rateLimitKiB = 0;           // per connection (KiB/s; Apache's mod_ratelimit, nginx), 0: none
    bool noValidators = false;      // lighttpd: send neither ETag nor Last-Modified
    std::string proxyUser, proxyPassword;  // squid: basic authentication when set
  };

  RealServer(Kind kind, std::string folder, Options options);
  ~RealServer();
  RealServer(const RealServer&) = delete;
  RealServer& operator=(const RealServer&) = delete;

  // Writes the configuration, starts the program, waits for its port; false
  // (with the program's own messages in Log()) when it does not come up.
  bool Start();
  int port() const { return port_; }
  // Base URL: "http(s)://127.0.0.1:PORT" (or "[::1]").
  std::string Url() const;
  // The program's error log and output, for failure messages.
  std::string Log() const;
  // How many requests the access log shows with this status ("407"), or
  // with any status when statusText is empty. Servers write a line when a
  // request (for squid, a CONNECT tunnel) ends, and may buffer it: wait for
  // the count needed.
  int AccessLogCount(const std::string& statusText = "") const;

 private:
  std::string WriteConfig() const;
  std::vector<std::string> Command(const std::string& config) const;

  Kind kind_;
  std::string folder_;
  Options options_;
  int port_ = 0;
  Subprocess process_;
};

// A TCP port on loopback that nothing listens on right now.
int FreeLoopbackPort(bool ipv6 = false);
