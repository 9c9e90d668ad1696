// qm-sleepy-server PORT DIR DELAY_MS
//
// Loopback HTTP server for the download benchmark's latency case: every reply
// starts DELAY_MS after its request arrived, as a server far away would
// answer. Serves the files of DIR (GET and HEAD, single byte ranges, keep-alive)
// straight from the file with pread, so a range costs only its own bytes.
// The other peer of the case beside qm-delay-proxy, which delays the bytes
// on their way instead. Runs until killed.
#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// A file name of DIR: no folder parts, nothing hidden.
bool PlainName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qm-sleepy-server PORT DIR DELAY_MS\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string dir = argv[2];
  const auto delay = std::chrono::milliseconds(std::atoi(argv[3]));
  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  server.set_pre_routing_handler([delay](const httplib::Request&, httplib::Response&) {
    std::this_thread::sleep_for(delay);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // HEAD requests reach the GET handler, which then sends no body.
  server.Get(R"(/(.+))", [&dir](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    const int fd = PlainName(name) ? ::open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      res.status = 404;
      return;
    }
    // A validator as nginx makes it, so If-Range works as against nginx.
    char etag[64];
    std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(st.st_mtime),
                  static_cast<unsigned long long>(st.st_size));
    res.set_header("ETag", etag);
    // Ranges are cut here: a last byte past the end is the file's last byte
    // (the library would announce one byte more than the file has).
    std::int64_t first = 0;
    std::int64_t last = static_cast<std::int64_t>(st.st_size) - 1;
    long long a = 0;
    long long b = -1;
    const std::string range = req.get_header_value("Range");
    const int fields = std::sscanf(range.c_str(), "bytes=%lld-%lld", &a, &b);
    const_cast<httplib::Request&>(req).ranges.clear();
    if (fields >= 1 && range.find(',') == std::string::npos) {
      if (a < 0 || a > last) {
        ::close(fd);
        res.status = 416;
        return;
      }
      first = a;
      if (fields == 2 && b < last) last = b;
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                          std::to_string(static_cast<long long>(st.st_size)));
    }
    res.set_content_provider(
        static_cast<std::size_t>(last + 1 - first), "application/octet-stream",
        [fd, first](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::vector<char> block(std::min<std::size_t>(length, 256 << 10));
          const ssize_t got =
              ::pread(fd, block.data(), block.size(), static_cast<off_t>(first) + static_cast<off_t>(offset));
          if (got <= 0) return false;
          return sink.write(block.data(), static_cast<std::size_t>(got));
        },
        [fd](bool) { ::close(fd); });
  });
  if (!server.listen("127.0.0.1", port)) {
    std::fprintf(stderr, "qm-sleepy-server: cannot listen on port %d\n", port);
    return 1;
  }
  return 0;
}
