/*
 * Writes snapshots on one background thread, so post returns without waiting for the write; the
 * destructor still lets a pending snapshot be written before it joins.
 */
#include "TaskInfoSaver.h"

#include <utility>

#include "platform/ThreadStart.h"

TaskInfoSaver::TaskInfoSaver(std::function<void(const std::string&)> write)
    : m_write(std::move(write)), m_thread(platform::StartThread([this] { run(); })) {}

TaskInfoSaver::~TaskInfoSaver() {
  {
    platform::MutexLock lock(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void TaskInfoSaver::post(std::string snapshot) {
  {
    platform::MutexLock lock(m_lock);
    // A snapshot not yet picked up is replaced, so only the newest gets written.
    m_pending = std::move(snapshot);
  }
  m_changed.notify_all();
}

void TaskInfoSaver::drain() {
  platform::MutexLock lock(m_lock);
  while (m_pending || m_writing) m_changed.wait(lock);
}

void TaskInfoSaver::run() {
  platform::MutexLock lock(m_lock);
  for (;;) {
    while (!m_pending && !m_stop) m_changed.wait(lock);
    if (!m_pending) return;  // stopping with nothing left to write
    std::string snapshot = std::move(*m_pending);
    m_pending.reset();
    m_writing = true;
    // Unlocked so post can go on during the write; m_writing keeps drain waiting until it ends.
    lock.unlock();
    m_write(snapshot);
    lock.lock();
    m_writing = false;
    m_changed.notify_all();
  }
}
