#pragma once
// Images by name, shared by every window of the process. A name is looked up
// among registered bitmaps first, then read from the skin archive ("skin\x.png"
// and "skin/x.png" name the same member), then from the file system. Loaded
// images stay cached until released. Safe to use from any thread (images,
// not pixmaps).
//
// On a high-density screen (device-pixel ratio above 1) a skin member
// "x.png" is read from its twice-as-large "x@2x.png" when the skin has one,
// with device-pixel ratio 2, so its logical size stays the layout's size.
// Files from the file system (banners) are read as they are, at ratio 1.
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ThreadSafety.h"

namespace ui {

class ImageCache {
 public:
  static ImageCache& Instance();

  // The image, or a null image when it cannot be found or decoded.
  QImage Get(const QString& name);
  bool Load(const QString& name) { return !Get(name).isNull(); }
  // As Get, but a picture read from the archive or a file is not kept: for
  // a source that is drawn into another picture and then not needed.
  QImage Peek(const QString& name);
  // Whether Get would find and decode the picture, checked without keeping
  // it and, for a file, without holding it at full size.
  bool Decodes(const QString& name);
  // Decodes a picture of the skin archive or a file, not kept, straight into
  // target's pixels when it has target's size and pixel format: no copy of
  // it is made. False when it is not such a picture (target untouched) or
  // does not decode (target may be partly written).
  bool ReadInto(const QString& name, QImage& target);
  // Whether Get can look for the image: registered or loaded, a member of
  // the skin archive, or a file. Decodes nothing.
  bool Has(const QString& name);
  // Registers a bitmap under name, replacing an earlier one.
  void Register(const QString& name, const QImage& image);
  // Registers a picture that make draws on its first Get, outside the lock,
  // and that is kept from then on (a null result is not kept, nor is make);
  // replaces an earlier entry. Pictures that may never be shown cost nothing
  // until then.
  void RegisterLazy(const QString& name, std::function<QImage()> make);
  // Drops the pixels of a picture that can be had again: one read from the
  // archive or a file is read again, a lazy one drawn again, on its next
  // Get. A registered bitmap stays. For pictures no longer on show.
  void Release(const QString& name);
  void Remove(const QString& name);
  void Clear();

 private:
  static QImage Read(const QString& name);
  static QImage ReadMember(const std::string& bytes, const QString& name);

  using Maker = std::shared_ptr<const std::function<QImage()>>;
  QImage Make(const QString& key, const Maker& maker);

  platform::Mutex mutex_;
  QHash<QString, QImage> images_ QM_GUARDED_BY(mutex_);
  QHash<QString, Maker> makers_ QM_GUARDED_BY(mutex_);
  QSet<QString> bitmaps_ QM_GUARDED_BY(mutex_);  // registered: cannot be had again
};

// "skin\\a.png" -> "skin/a.png": the archive's and the cache's spelling.
QString NormaliseImageName(const QString& name);

// "skin/a.png" -> "skin/a@2x.png": the name of the picture's 2x version.
QString HighDensityName(const QString& name);

// The scale at which skin pictures are read: 2 when a screen of the
// application has a device-pixel ratio above 1, else 1.
int SkinArtScale();

}  // namespace ui
