/*
 * Runs real web servers and a proxy as child processes for tests. Start picks a free loopback
 * port, writes a configuration holding it, launches the program and polls the port until it
 * answers or the program ends. Each kind has one function that builds its configuration text and
 * one command line that keeps it in the foreground. Configuration, logs and password file live in
 * the object's folder, from which Log and AccessLogCount read afterwards. An empty path from
 * WriteConfig is the sign of failure that makes Start give up.
 */
#include "support/RealServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace {

// The loopback address of the given family at port.
socklen_t Loopback(bool ipv6, int port, sockaddr_storage& address) {
  // Cleared first, so the fields not set below, such as the IPv6 scope, are zero.
  address = {};
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<std::uint16_t>(port));
    a->sin6_addr = in6addr_loopback;
    return sizeof *a;
  }
  auto* a = reinterpret_cast<sockaddr_in*>(&address);
  a->sin_family = AF_INET;
  a->sin_port = htons(static_cast<std::uint16_t>(port));
  a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sizeof *a;
}

// A completed connect is proof enough that the server listens. It is closed at once without a
// request, which some servers log.
bool Accepts(int port, bool ipv6) {
  const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_storage address;
  const socklen_t size = Loopback(ipv6, port, address);
  const int rc = connect(fd, reinterpret_cast<sockaddr*>(&address), size);
  close(fd);
  return rc == 0;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Root's servers drop to their own users, who must read the documents and
// write their logs.
void OpenToServerUsers(const std::string& folder) {
  std::error_code ec;
  // Walks from the folder up to the root, since a server user needs search permission on each
  // parent to reach a file. A mode of 0700 becomes 0705. The walk stops at the root, which is its
  // own parent, or at the empty parent of a relative path.
  for (std::filesystem::path p = folder; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
    struct stat st {};
    if (stat(p.c_str(), &st) == 0 && (st.st_mode & 0005) != 0005) chmod(p.c_str(), st.st_mode | 0005);
  }
  // The folder itself must also be writable, because the servers create logs and other files in
  // it.
  chmod(folder.c_str(), 0777);
}

std::string NginxConfig(const std::string& f, int port, const RealServer::Options& o) {
  const bool tls = !o.certFile.empty() && !o.keyFile.empty();
  std::ostringstream c;
  // With no daemon and no master process, the process that is started is the server itself, so
  // signalling its pid stops it.
  c << "daemon off;\nmaster_process off;\npid " << f << "/nginx.pid;\nerror_log " << f << "/error.log;\n"
    << "events { worker_connections 256; }\nhttp {\n  access_log " << f << "/access.log;\n";
  // The built-in temporary paths usually need root or a system folder, so each one is moved into
  // the private folder.
  for (const char* t : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    c << "  " << t << "_temp_path " << f << "/" << t << ";\n";
  }
  c << "  default_type application/octet-stream;\n  server {\n    listen "
    << (o.ipv6 ? "[::1]:" : "127.0.0.1:") << port << (tls ? " ssl http2" : "") << ";\n";
  if (tls) c << "    ssl_certificate " << o.certFile << ";\n    ssl_certificate_key " << o.keyFile << ";\n";
  if (o.rateLimitKiB > 0) c << "    limit_rate " << o.rateLimitKiB << "k;\n";
  c << "    root " << o.docRoot << ";\n  }\n}\n";
  return c.str();
}

std::string ApacheConfig(const std::string& f, int port, const RealServer::Options& o) {
  const std::string modules = "/usr/lib/apache2/modules/";
  std::ostringstream c;
  c << "ServerRoot \"" << f << "\"\nServerName 127.0.0.1\nListen 127.0.0.1:" << port << "\nPidFile " << f
    << "/httpd.pid\nErrorLog " << f << "/error.log\nLogLevel warn\nMutex file:" << f << " default\n"
    << "DefaultRuntimeDir " << f << "\n";
  // The list holds a process model, the module behind "Require", and the two that the rate limit
  // needs: env for SetEnv and ratelimit for the filter.
  for (const char* m : {"mpm_event", "authz_core", "env", "ratelimit"}) {
    c << "LoadModule " << m << "_module " << modules << "mod_" << m << ".so\n";
  }
  // Apache switches user only when started as root; otherwise it keeps the caller's.
  if (geteuid() == 0) c << "User www-data\nGroup www-data\n";
  // The status follows the quoted request line in this format, which is the pattern AccessLogCount
  // looks for.
  c << "LogFormat \"%h %l %u %t \\\"%r\\\" %>s %b\" common\nCustomLog " << f << "/access.log common\n";
  c << "DocumentRoot \"" << o.docRoot << "\"\n<Directory \"" << o.docRoot
    << "\">\n  Require all granted\n</Directory>\n";
  if (o.rateLimitKiB > 0) c << "SetOutputFilter RATE_LIMIT\nSetEnv rate-limit " << o.rateLimitKiB << "\n";
  return c.str();
}

std::string LighttpdConfig(const std::string& f, int port, const RealServer::Options& o) {
  std::ostringstream c;
  // The empty key in mimetype.assign is the fallback that matches any file name. mod_setenv is
  // loaded in all cases, so the optional lines below need no module list of their own.
  c << "server.document-root = \"" << o.docRoot << "\"\nserver.bind = \"127.0.0.1\"\nserver.port = " << port
    << "\nserver.errorlog = \"" << f << "/error.log\"\nmimetype.assign = (\"\" => \"application/octet-stream\")\n"
    << "server.modules = (\"mod_accesslog\", \"mod_setenv\")\naccesslog.filename = \"" << f << "/access.log\"\n";
  if (o.noValidators) {
    // Last-Modified is blanked separately, because turning off etags does not affect it.
    c << "static-file.etags = \"disable\"\n"
      << "setenv.set-response-header = (\"Last-Modified\" => \"\")\n";
  }
  return c.str();
}

std::string SquidConfig(const std::string& f, int port, const RealServer::Options& o) {
  std::ostringstream c;
  // Caching is denied so that requests go on to the origin server, and a zero shutdown lifetime
  // keeps the destructor from waiting for open client connections.
  c << "http_port 127.0.0.1:" << port << "\npid_filename " << f << "/squid.pid\ncache_log " << f
    << "/cache.log\naccess_log stdio:" << f << "/access.log\ncoredump_dir " << f
    << "\ncache deny all\nshutdown_lifetime 0 seconds\nvisible_hostname localhost\npinger_enable off\n";
  if (!o.proxyUser.empty()) {
    // Squid takes the first http_access line that matches, so the allow for authenticated users
    // has to come before the deny for everyone.
    c << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << f << "/passwd\n"
      << "acl authed proxy_auth REQUIRED\nhttp_access allow authed\nhttp_access deny all\n";
  } else {
    c << "http_access allow all\n";
  }
  return c.str();
}

}  // namespace

int FreeLoopbackPort(bool ipv6) {
  const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_storage address;
  // Port 0 makes bind choose an unused port, which getsockname then reports.
  socklen_t size = Loopback(ipv6, 0, address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  }
  // Closed before returning, so that the server can bind the port itself. Any failure above leaves
  // the result at 0, which Start rejects.
  close(fd);
  return port;
}

RealServer::RealServer(Kind kind, std::string folder, Options options)
    : kind_(kind), folder_(std::move(folder)), options_(std::move(options)) {}

RealServer::~RealServer() {
  // Without a positive pid there is no child to stop, the same test that Start applies after
  // launching.
  if (process_.pid > 0) {
    process_.Kill(SIGTERM);
    process_.Wait(20000);
  }
}

std::string RealServer::WriteConfig() const {
  std::filesystem::create_directories(folder_);
  // The folder has to exist before its mode can be changed, and both steps come before a server
  // tries to write there.
  OpenToServerUsers(folder_);
  if (!options_.docRoot.empty()) OpenToServerUsers(options_.docRoot);
  switch (kind_) {
    case Kind::Nginx:
      WriteText(folder_ + "/nginx.conf", NginxConfig(folder_, port_, options_));
      return folder_ + "/nginx.conf";
    case Kind::Apache:
      WriteText(folder_ + "/httpd.conf", ApacheConfig(folder_, port_, options_));
      return folder_ + "/httpd.conf";
    case Kind::Lighttpd:
      WriteText(folder_ + "/lighttpd.conf", LighttpdConfig(folder_, port_, options_));
      return folder_ + "/lighttpd.conf";
    case Kind::Squid: {
      if (!options_.proxyUser.empty()) {
        // The password file in Apache's MD5 form, which the squid helper reads.
        const std::string hashFile = folder_ + "/hash";
        const std::string command = "openssl passwd -apr1 '" + options_.proxyPassword + "' > " + hashFile;
        // Without a hash there is no usable password file, so the empty path makes Start fail
        // before squid is launched.
        if (std::system(command.c_str()) != 0) return {};
        std::string hash = TempDir::ReadAbsolute(hashFile);
        while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
        // One "user:hash" line, which is why the newline that openssl prints was stripped above.
        WriteText(folder_ + "/passwd", options_.proxyUser + ":" + hash + "\n");
        // The authentication helper may run as squid's own user, so others need read access.
        chmod((folder_ + "/passwd").c_str(), 0644);
      }
      WriteText(folder_ + "/squid.conf", SquidConfig(folder_, port_, options_));
      return folder_ + "/squid.conf";
    }
  }
  return {};
}

std::vector<std::string> RealServer::Command(const std::string& config) const {
  switch (kind_) {
    case Kind::Nginx:
      // The -e option names the error log from the outset, so messages from before the
      // configuration is read also reach the file that Log reads.
      return {"/usr/sbin/nginx", "-e", folder_ + "/error.log", "-c", config};
    case Kind::Apache:
      // -X keeps Apache in the foreground as a single process; -D for lighttpd and -N for squid
      // likewise prevent a detached daemon.
      return {"/usr/sbin/apache2", "-X", "-f", config};
    case Kind::Lighttpd:
      return {"/usr/sbin/lighttpd", "-D", "-f", config};
    case Kind::Squid:
      return {"/usr/sbin/squid", "-N", "-f", config};
  }
  return {};
}

bool RealServer::Start() {
  // The port comes first because WriteConfig puts it into the configuration text.
  port_ = FreeLoopbackPort(options_.ipv6);
  const std::string config = WriteConfig();
  if (port_ == 0 || config.empty()) return false;
  process_ = Subprocess::Start(Command(config), {}, folder_ + "/output.txt");
  if (process_.pid <= 0) return false;
  // The wait also ends when the program has exited, so a bad configuration fails without using up
  // the whole timeout. The second Accepts tells a ready server from such an early exit.
  return WaitUntil([&] { return Accepts(port_, options_.ipv6) || process_.Wait(0) >= 0; }) &&
         Accepts(port_, options_.ipv6);
}

std::string RealServer::Url() const {
  const bool tls = kind_ == Kind::Nginx && !options_.certFile.empty();
  return std::string(tls ? "https://" : "http://") + (options_.ipv6 ? "[::1]" : "127.0.0.1") + ":" +
         std::to_string(port_);
}

std::string RealServer::Log() const {
  std::string text;
  // Only squid's configuration names cache.log and the others use error.log, so files that do not
  // exist are skipped.
  for (const char* name : {"/output.txt", "/error.log", "/cache.log"}) {
    if (std::filesystem::exists(folder_ + name)) text += TempDir::ReadAbsolute(folder_ + name);
  }
  return text;
}

// The delimiters around the status prevent partial hits: "40" does not match a 407, and a byte
// count of 200 is not taken for a status. A missing log counts as 0.
int RealServer::AccessLogCount(const std::string& statusText) const {
  std::ifstream in(folder_ + "/access.log");
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    // squid writes "TCP_MISS/200", the web servers "\" 200 ".
    const bool match = statusText.empty() || line.find("/" + statusText + " ") != std::string::npos ||
                       line.find("\" " + statusText + " ") != std::string::npos;
    // The start's readiness checks connect and leave without a request.
    if (!line.empty() && match && line.find("transaction-end-before-headers") == std::string::npos) ++count;
  }
  return count;
}
