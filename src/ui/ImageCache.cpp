#include "ui/ImageCache.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QGuiApplication>
#include <string>

#include "platform/MemoryZip.h"

namespace ui {

QString NormaliseImageName(const QString& name) {
  QString normal = name;
  normal.replace('\\', '/');
  return normal;
}

QString HighDensityName(const QString& name) {
  const int dot = static_cast<int>(name.lastIndexOf('.'));
  const int slash = static_cast<int>(name.lastIndexOf('/'));
  QString high = name;
  high.insert(dot > slash ? dot : high.size(), "@2x");
  return high;
}

int SkinArtScale() {
  const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return app != nullptr && app->devicePixelRatio() > 1.0 ? 2 : 1;
}

ImageCache& ImageCache::Instance() {
  static ImageCache cache;
  return cache;
}

namespace {

// Read as the format its name says first: for a ".png" Qt's own reader,
// without loading every image plugin (and the libraries behind them) to ask
// whether the bytes are theirs. Bytes of another format are then recognised
// as before.
// A valid scaled size reads the picture at that size.
QImage ReadAsNamed(QIODevice* device, const QString& name, QSize scaled) {
  const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
  if (suffix.isEmpty()) return {};
  QImageReader reader(device, suffix);
  reader.setAutoDetectImageFormat(false);
  if (scaled.isValid()) reader.setScaledSize(scaled);
  return reader.read();
}

QImage DecodeBytes(const std::string& data, const QString& name) {
  QByteArray bytes = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
  QBuffer buffer(&bytes);
  if (buffer.open(QIODevice::ReadOnly)) {
    QImage image = ReadAsNamed(&buffer, name, QSize());
    if (!image.isNull()) return image;
  }
  return QImage::fromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()));
}

// Decodes into target itself when the picture has its size and pixel format.
bool ReadIntoFrom(QIODevice* device, const QString& name, QImage& target) {
  const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
  if (suffix.isEmpty()) return false;
  QImageReader reader(device, suffix);
  reader.setAutoDetectImageFormat(false);
  if (reader.size() != target.size() || reader.imageFormat() != target.format()) return false;
  const uchar* pixels = target.constBits();
  return reader.read(&target) && target.constBits() == pixels;
}

QImage DecodeFile(const QString& name, QSize scaled = QSize()) {
  QFile file(name);
  if (file.open(QIODevice::ReadOnly)) {
    QImage image = ReadAsNamed(&file, name, scaled);
    if (!image.isNull()) return image;
  }
  QImageReader reader(name);
  if (scaled.isValid()) reader.setScaledSize(scaled);
  return reader.read();
}

}  // namespace

QImage ImageCache::Read(const QString& name) {
  std::string bytes;
  if (platform::ReadResourceFile(name.toStdString(), bytes)) return ReadMember(bytes, name);
  return QFile::exists(name) ? DecodeFile(name) : QImage();
}

// A skin member, from its 2x version when the screen wants it and the skin
// has one; a 2x file that does not decode leaves the 1x picture in use.
QImage ImageCache::ReadMember(const std::string& bytes, const QString& name) {
  const auto decode = [&name](const std::string& data) { return DecodeBytes(data, name); };
  std::string high;
  if (SkinArtScale() > 1 && platform::ReadResourceFile(HighDensityName(name).toStdString(), high)) {
    QImage image = decode(high);
    if (!image.isNull()) {
      image.setDevicePixelRatio(2);
      return image;
    }
  }
  return decode(bytes);
}

QImage ImageCache::Get(const QString& name) {
  const QString key = NormaliseImageName(name);
  if (key.isEmpty()) return {};
  Maker maker;
  {
    platform::MutexLock lock(mutex_);
    auto it = images_.constFind(key);
    if (it != images_.constEnd()) return *it;
    maker = makers_.value(key);
  }
  if (maker) return Make(key, maker);
  // Decoded outside the lock: other threads keep reading meanwhile.
  QImage image = Read(key);
  if (image.isNull()) return image;
  platform::MutexLock lock(mutex_);
  return *images_.insert(key, image);
}

QImage ImageCache::Peek(const QString& name) {
  const QString key = NormaliseImageName(name);
  if (key.isEmpty()) return {};
  bool lazy = false;
  {
    platform::MutexLock lock(mutex_);
    auto it = images_.constFind(key);
    if (it != images_.constEnd()) return *it;
    lazy = makers_.contains(key);
  }
  return lazy ? Get(key) : Read(key);
}

// A file is read through at a tiny size: the reader still decodes every row
// (a damaged file fails as it would at full size) without holding the
// picture at its size.
bool ImageCache::Decodes(const QString& name) {
  const QString key = NormaliseImageName(name);
  if (key.isEmpty()) return false;
  bool known = false;
  {
    platform::MutexLock lock(mutex_);
    known = images_.contains(key) || makers_.contains(key);
  }
  if (known || platform::HasResourceFile(key.toStdString()) || !QFile::exists(key)) return !Peek(key).isNull();
  return !DecodeFile(key, QSize(1, 1)).isNull();
}

bool ImageCache::ReadInto(const QString& name, QImage& target) {
  const QString key = NormaliseImageName(name);
  if (key.isEmpty()) return false;
  {
    platform::MutexLock lock(mutex_);
    if (images_.contains(key) || makers_.contains(key)) return false;
  }
  std::string bytes;
  if (platform::ReadResourceFile(key.toStdString(), bytes)) {
    std::string high;
    if (SkinArtScale() > 1 && platform::ReadResourceFile(HighDensityName(key).toStdString(), high)) bytes.swap(high);
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    return buffer.open(QIODevice::ReadOnly) && ReadIntoFrom(&buffer, key, target);
  }
  QFile file(key);
  return file.open(QIODevice::ReadOnly) && ReadIntoFrom(&file, key, target);
}

QImage ImageCache::Make(const QString& key, const Maker& maker) {
  const QImage image = (*maker)();
  platform::MutexLock lock(mutex_);
  // Replaced or removed meanwhile: the newer entry stands.
  if (makers_.value(key) != maker) return image;
  // The maker stays, so that a released picture can be drawn again.
  if (image.isNull()) makers_.remove(key);
  else images_.insert(key, image);
  return image;
}

bool ImageCache::Has(const QString& name) {
  const QString key = NormaliseImageName(name);
  if (key.isEmpty()) return false;
  {
    platform::MutexLock lock(mutex_);
    if (images_.contains(key) || makers_.contains(key)) return true;
  }
  return platform::HasResourceFile(key.toStdString()) || QFile::exists(key);
}

void ImageCache::Register(const QString& name, const QImage& image) {
  const QString key = NormaliseImageName(name);
  platform::MutexLock lock(mutex_);
  makers_.remove(key);
  images_.insert(key, image);
  bitmaps_.insert(key);
}

void ImageCache::RegisterLazy(const QString& name, std::function<QImage()> make) {
  const QString key = NormaliseImageName(name);
  auto maker = std::make_shared<const std::function<QImage()>>(std::move(make));
  platform::MutexLock lock(mutex_);
  images_.remove(key);
  bitmaps_.remove(key);
  makers_.insert(key, std::move(maker));
}

void ImageCache::Release(const QString& name) {
  const QString key = NormaliseImageName(name);
  platform::MutexLock lock(mutex_);
  if (!bitmaps_.contains(key)) images_.remove(key);
}

void ImageCache::Remove(const QString& name) {
  const QString key = NormaliseImageName(name);
  platform::MutexLock lock(mutex_);
  images_.remove(key);
  makers_.remove(key);
  bitmaps_.remove(key);
}

void ImageCache::Clear() {
  platform::MutexLock lock(mutex_);
  images_.clear();
  makers_.clear();
  bitmaps_.clear();
}

}  // namespace ui
