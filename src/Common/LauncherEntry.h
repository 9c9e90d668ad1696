#pragma once
// The window's progress on the dock or task manager: the launcher-entry
// signal ("com.canonical.Unity.LauncherEntry", "Update" with "progress",
// "progress-visible" and "urgent") sent on the session bus named by
// DBUS_SESSION_BUS_ADDRESS. Without a session bus nothing is sent.
//
// The entry is optional: the bus is reached on a thread of its own, first
// checked to answer its authentication within a short deadline, so a bus
// that accepts and never answers delays neither the window nor its exit.
// What is set before the connection is ready goes out once it is.
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/BoundedThread.h"

class LauncherEntry {
 public:
  // appUri names the program's desktop entry ("application://NAME.desktop").
  explicit LauncherEntry(QString appUri, std::chrono::milliseconds answerDeadline = std::chrono::milliseconds(1500));
  ~LauncherEntry();
  LauncherEntry(const LauncherEntry&) = delete;
  LauncherEntry& operator=(const LauncherEntry&) = delete;

  // percent 0..100 shows the bar; below 0 hides it and clears the alert.
  void SetProgress(int percent);
  // The failure state: the entry asks for attention.
  void SetError();
  bool Connected() const { return link_->ready.load(); }
  // The connection attempt has ended, connected or not.
  bool Settled() const { return link_->settled.load(); }

 private:
  struct Link {
    QString name;
    QString appUri;
    std::atomic<bool> ready{false};
    std::atomic<bool> settled{false};
    std::mutex mutex;
    QVariantMap pending;  // what is set before the connection is ready
  };
  static void SendOn(const Link& link, const QVariantMap& properties);
  void Send(const QVariantMap& properties);

  std::shared_ptr<Link> link_;
  platform::BoundedThread connecting_;
};

// True when the bus at a "unix:path=" or "unix:abstract=" address answers the
// first step of its authentication within deadline; other transports are
// assumed to answer.
bool SessionBusAnswers(const std::string& address, std::chrono::milliseconds deadline);
