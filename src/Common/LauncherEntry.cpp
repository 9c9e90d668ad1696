/*
 * Publishes progress and alert state as D-Bus signals without letting a slow bus hold up the
 * caller. The constructor starts a thread that probes the session bus socket, connects, marks the
 * shared Link ready and flushes what was set meanwhile. SetProgress and SetError go through Send,
 * which emits at once or merges into that pending map. Shared ownership keeps the Link alive for a
 * thread the destructor stops waiting for.
 */
#include "Common/LauncherEntry.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/UniqueFd.h"

namespace {

QString UniqueConnectionName() {
  static std::atomic<int> next{0};
  return QStringLiteral("qm_launcher_entry_%1").arg(next.fetch_add(1));
}

// The value of key in the first address of a D-Bus address list.
std::string AddressValue(const std::string& address, const std::string& key) {
  const std::string first = address.substr(0, address.find(';'));
  const std::size_t at = first.find(key + "=");
  // The key has to start the address or follow ':' or ','. In "unix:path=/run/bus,guid=ab" the key
  // "path" is found at 5 after the ':', and its value runs from 10 to the comma.
  if (at == std::string::npos || (at > 0 && first[at - 1] != ':' && first[at - 1] != ',')) return {};
  const std::size_t from = at + key.size() + 1;
  return first.substr(from, first.find(',', from) - from);
}

std::string HexOf(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 0x0f];
  }
  return out;
}

bool WaitReadable(int fd, std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A poll that fails, for instance on a signal, goes round again with the time that is left, so
    // interruptions do not stretch the deadline.
    const int rc = poll(&p, 1, static_cast<int>(left.count()));
    if (rc > 0) return true;
    if (rc == 0) return false;
  }
}

}  // namespace

bool SessionBusAnswers(const std::string& address, std::chrono::milliseconds deadline) {
  if (address.rfind("unix:", 0) != 0) return true;
  const std::string path = AddressValue(address, "path");
  const std::string abstract = AddressValue(address, "abstract");
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  const std::string& name = path.empty() ? abstract : path;
  // One byte of sun_path is kept for the abstract form's leading zero. A name too long to probe
  // counts as answering, while an address with neither key returns false.
  if (name.empty() || name.size() >= sizeof where.sun_path - 1) return !path.empty() || !abstract.empty();
  std::memcpy(where.sun_path + (path.empty() ? 1 : 0), name.data(), name.size());
  const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (path.empty() ? 1 : 0));
  const platform::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid() || connect(fd.get(), reinterpret_cast<sockaddr*>(&where), size) != 0) return false;
  // The handshake opens with a zero byte, and the user id travels as the hex of its decimal
  // digits: 1000 becomes 31303030.
  const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + HexOf(std::to_string(geteuid())) + "\r\n";
  if (send(fd.get(), hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) return false;
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::string reply;
  char buffer[256];
  while (reply.find("\r\n") == std::string::npos && reply.size() < 4096 && WaitReadable(fd.get(), until)) {
    const ssize_t n = recv(fd.get(), buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  // Any answer (OK, or REJECTED with what it offers instead) shows a live bus.
  return reply.find("\r\n") != std::string::npos;
}

LauncherEntry::LauncherEntry(QString appUri, std::chrono::milliseconds answerDeadline)
    : link_(std::make_shared<Link>()) {
  link_->name = UniqueConnectionName();
  link_->appUri = std::move(appUri);
  const char* value = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string address = value == nullptr ? std::string() : std::string(value);
  connecting_ = platform::BoundedThread([link = link_, address, answerDeadline] {
    if (!address.empty() && SessionBusAnswers(address, answerDeadline) &&
        QDBusConnection::connectToBus(QString::fromStdString(address), link->name).isConnected()) {
      // Setting ready and flushing under one lock means a concurrent Send either lands in pending
      // before the flush or sees ready and sends after it, so no update is stranded.
      std::lock_guard<std::mutex> lock(link->mutex);
      link->ready = true;
      if (!link->pending.isEmpty()) SendOn(*link, link->pending);
      link->pending.clear();
    }
    link->settled = true;
  });
}

LauncherEntry::~LauncherEntry() {
  // A connection still being made is left behind rather than waited for.
  if (connecting_.JoinWithin(std::chrono::milliseconds(500)) && link_->ready) {
    // The named connection outlives the QDBusConnection objects that refer to it, so it has to be
    // closed by name here.
    QDBusConnection::disconnectFromBus(link_->name);
  }
}

void LauncherEntry::SetProgress(int percent) {
  if (percent < 0) {
    Send({{"progress-visible", false}, {"urgent", false}});
    return;
  }
  Send({{"progress", static_cast<double>(percent > 100 ? 100 : percent) / 100.0}, {"progress-visible", true}});
}

void LauncherEntry::SetError() { Send({{"urgent", true}}); }

void LauncherEntry::Send(const QVariantMap& properties) {
  std::lock_guard<std::mutex> lock(link_->mutex);
  if (link_->ready) {
    SendOn(*link_, properties);
    return;
  }
  // Later values of a property replace earlier ones: the entry shows the last state.
  for (auto it = properties.begin(); it != properties.end(); ++it) link_->pending.insert(it.key(), it.value());
}

// Both callers hold the Link's mutex. The connection is looked up by the name under which the
// thread registered it.
void LauncherEntry::SendOn(const Link& link, const QVariantMap& properties) {
  QDBusMessage update =
      QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/qm_downloader"),
                                 QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  update << link.appUri << properties;
  QDBusConnection(link.name).send(update);
}
