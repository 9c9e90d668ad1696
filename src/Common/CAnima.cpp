#include "Common/CAnima.h"

#include <QPainter>
#include <algorithm>
#include <atomic>

#include "LanguageTables.h"
#include "Logger.h"
#include "ui/ControlOps.h"
#include "ui/ImageCache.h"
#include "ui/ReducedMotion.h"
#include "ui/WindowImplBase.h"

namespace {

constexpr const char* kBuiltInPattern = "skin/anima/%1.png";
constexpr const char* kFirstFrame = "FirstFrame";
constexpr int kCaptionPixelSize = 11;
constexpr int kSoftwareIdWhiteCaptions = 10;

QString Numbered(const QString& pattern, int number) { return QString(pattern).replace("%d", QString::number(number)); }

// A white canvas of w x h layout pixels at the given scale (image pixels per
// layout pixel): painters draw on it in layout pixels.
QImage WhiteCanvas(int w, int h, int scale) {
  QImage image(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::white);
  return image;
}

int ScaleOf(const QImage& image) { return std::max(1, qRound(image.devicePixelRatio())); }

}  // namespace

CAnima::CAnima(ui::WindowImplBase* owner, int pictureCount, int language, int softwareId)
    : owner_(owner), count_(pictureCount), language_(language), softwareId_(softwareId) {
  frameTimer_.setSingleShot(true);
  frameTimer_.setTimerType(Qt::PreciseTimer);
  connect(&frameTimer_, &QTimer::timeout, this, &CAnima::PaintNextFrame);
}

QString CAnima::MergedName(int a, int b) { return QString::asprintf("Merge%02d%02d.png", a, b); }

QString CAnima::FrameName(const QString& merged, int index) { return merged + QString::asprintf("%02d", index); }

int CAnima::AnimaInit(const QString& folder, const QString& ext) {
  return HorizontalMoveAnimaInit(folder, ext);  // horizontal move is the only mode
}

void CAnima::ReadCaptions() {
  captions_.clear();
  extraCaptions_.clear();
  for (int k = 1;; ++k) {
    QWidget* first = owner_->FindControl(QString("anima_text_%1").arg(k));
    QWidget* extra = owner_->FindControl(QString("anima_text_extra_%1").arg(k));
    if (first == nullptr && extra == nullptr) break;
    captions_ << ui::GetText(first);
    extraCaptions_ << ui::GetText(extra);
  }
}

struct CAnima::PictureRecipe {
  QString name;      // the picture's cache name
  QString fallback;  // a downloaded picture's built-in stand-in; empty for a built-in one
  int number = 0;
  int scale = 1;
  int language = 0;
  int softwareId = 0;
  QString caption;
  QString extraCaption;
  // Set when the file is found not to decode: later drawings use the
  // stand-in at once, and the change is logged once.
  mutable std::atomic<bool> fellBack{false};
};

void CAnima::DrawCaptions(QPainter& painter, const PictureRecipe& recipe) {
  const QString& first = recipe.caption;
  const QString& extra = recipe.extraCaption;
  if (first.isEmpty() && extra.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(recipe.softwareId == kSoftwareIdWhiteCaptions ? QColor(Qt::white) : QColor(0x4A, 0x4A, 0x4A));
  QFont font(QString::fromStdString(CaptionFontFamily(recipe.language)));
  font.setPixelSize(kCaptionPixelSize);
  if (!first.isEmpty()) {
    QString text = first;
    const int brk = text.indexOf("{n}");
    if (brk >= 0) text.replace(brk, 3, "\n");
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(30, 40, kPictureWidth - 60, 100), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
  }
  if (!extra.isEmpty()) {
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(194, 40, 178, 65), Qt::AlignCenter | Qt::TextWordWrap, extra);
  }
  painter.restore();
}

CAnima::Recipe CAnima::RecipeOf(const QString& pattern, int number, bool downloaded) const {
  auto recipe = std::make_shared<PictureRecipe>();
  recipe->name = Numbered(pattern, number);
  recipe->number = number;
  recipe->scale = scale_;
  recipe->language = language_;
  recipe->softwareId = softwareId_;
  const int k = number - 1;
  if (k < captions_.size()) recipe->caption = captions_[k];
  if (k < extraCaptions_.size()) recipe->extraCaption = extraCaptions_[k];
  ui::ImageCache& cache = ui::ImageCache::Instance();
  if (downloaded) {
    const QString builtIn = QString(kBuiltInPattern).arg(number);
    if (!cache.Has(recipe->name)) {
      QMLOG(" AnimaInit, use default: " << number);
      recipe->name = builtIn;
    } else {
      recipe->fallback = builtIn;  // for a file that does not decode
    }
  }
  if (!cache.Has(recipe->name)) return nullptr;
  return recipe;
}

// The picture's file, decoded for one drawing and not kept: the carousel
// keeps only what it drew from it.
QImage CAnima::SourceOf(const PictureRecipe& recipe) {
  ui::ImageCache& cache = ui::ImageCache::Instance();
  if (!recipe.fellBack.load()) {
    QImage picture = cache.Peek(recipe.name);
    if (!picture.isNull() || recipe.fallback.isEmpty()) return picture;
    if (!recipe.fellBack.exchange(true)) QMLOG(" AnimaInit, use default: " << recipe.number);
  }
  return cache.Peek(recipe.fallback);
}

// Drawn at its own layout size, from the top left of the painter's picture
// area (the carousel's size): a picture of another size is cropped or
// framed, never stretched. The canvas has the skin's scale, so 2x art stays
// sharp and a 1x banner is enlarged on it.
void CAnima::PaintPicture(QPainter& painter, const PictureRecipe& recipe, const QImage& source) {
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QPoint(0, 0), source);
  DrawCaptions(painter, recipe);
}

QImage CAnima::DrawPicture(const PictureRecipe& recipe) {
  QImage source = SourceOf(recipe);
  if (source.isNull()) return source;
  // An opaque picture of the carousel's size covers the whole white canvas
  // as it is: it becomes the canvas (converted in place), not a second copy.
  const QSize canvasSize = QSize(kPictureWidth, kPictureHeight) * recipe.scale;
  if (source.size() == canvasSize && ScaleOf(source) == recipe.scale && !source.hasAlphaChannel()) {
    source.convertTo(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&source);
    DrawCaptions(painter, recipe);
    painter.end();
    return source;
  }
  QImage sized = WhiteCanvas(kPictureWidth, kPictureHeight, recipe.scale);
  {
    QPainter painter(&sized);
    PaintPicture(painter, recipe, source);
  }
  return sized;
}

// An opaque file of the half's size is decoded straight into the half
// (RGB32 pixels are opaque premultiplied ones); false when it is not such a
// file or fails, the half white again.
bool CAnima::ReadHalf(QImage& merged, int half, const PictureRecipe& recipe) {
  if (recipe.fellBack.load()) return false;
  const int width = kPictureWidth * recipe.scale;
  uchar* first = merged.bits() + static_cast<qsizetype>(half) * width * 4;
  QImage view(first, width, merged.height(), merged.bytesPerLine(), QImage::Format_RGB32);
  if (ui::ImageCache::Instance().ReadInto(recipe.name, view)) return true;
  if (view.constBits() == first) view.fill(Qt::white);
  return false;
}

// Each picture is drawn straight into its half, decoded there when it can
// be, else one file decoded at a time.
QImage CAnima::Merge(const PictureRecipe& a, const PictureRecipe& b) {
  QImage merged = WhiteCanvas(2 * kPictureWidth, kPictureHeight, a.scale);
  const PictureRecipe* halves[] = {&a, &b};
  const bool read[] = {ReadHalf(merged, 0, a), ReadHalf(merged, 1, b)};
  QPainter painter(&merged);
  for (int half = 0; half < 2; ++half) {
    const QImage source = read[half] ? QImage() : SourceOf(*halves[half]);
    if (!read[half] && source.isNull()) return {};
    painter.save();
    painter.translate(half * kPictureWidth, 0);
    painter.setClipRect(QRect(0, 0, kPictureWidth, kPictureHeight));
    if (read[half]) DrawCaptions(painter, *halves[half]);
    else PaintPicture(painter, *halves[half], source);
    painter.restore();
  }
  painter.end();
  return merged;
}

void CAnima::ForgetFrames(const QString& merged) {
  for (int i = 0; i <= kFrames; ++i) ui::ImageCache::Instance().Remove(FrameName(merged, i));
}

int CAnima::HorizontalMoveAnimaInit(const QString& folder, const QString& ext) {
  QMLOG(" AnimaInit: " << folder.toStdString() << ", " << ext.toStdString());
  StopSlide();
  const bool downloaded = !folder.isEmpty();
  scale_ = ui::SkinArtScale();
  if (downloaded) {
    captions_.clear();
    extraCaptions_.clear();
  } else {
    ReadCaptions();
  }
  const QString pattern = downloaded ? folder + "%d" + ext : QString(kBuiltInPattern).replace("%1", "%d");
  std::vector<Recipe> pictures(static_cast<std::size_t>(count_) + 1);
  for (int k = 1; k <= count_; ++k) pictures[k] = RecipeOf(pattern, k, downloaded);
  ui::ImageCache& cache = ui::ImageCache::Instance();
  merged_ = 0;
  shownPair_.clear();
  for (int a = 1; a <= count_; ++a) {
    for (int b = a + 1; b <= count_; ++b) {
      if (!pictures[a] || !pictures[b]) continue;
      if (a == 1 && b == 2) cache.RegisterLazy(kFirstFrame, [first = pictures[1]] { return DrawPicture(*first); });
      const QString name = MergedName(a, b);
      ForgetFrames(name);  // frames of earlier pictures must not be reused
      cache.RegisterLazy(name, [left = pictures[a], right = pictures[b]] { return Merge(*left, *right); });
      ++merged_;
    }
  }
  QMLOG(" AnimaInit ok: " << count_ << ", " << merged_);
  return merged_;
}

// Frame i of a merged pair shows it from x = 26 * i: frame 0 is the left
// picture, frame 25 the right one. Both directions share these frames. A
// frame is a view of the merged picture's pixels that holds a reference to
// them, so the frames of a pair cost no pixels of their own; a source that
// cannot be viewed that way is copied.
QString CAnima::EnsureFrame(const QString& merged, int index) const {
  const QString name = FrameName(merged, index);
  ui::ImageCache& cache = ui::ImageCache::Instance();
  if (!cache.Get(name).isNull()) return name;
  const QImage source = cache.Get(merged);
  QImage frame = FrameView(source, index);
  if (frame.isNull()) frame = FrameCopy(source, index);
  cache.Register(name, frame);
  return name;
}

QImage CAnima::FrameView(const QImage& source, int index) {
  const int scale = ScaleOf(source);
  const int left = kFrameStep * index * scale;
  const int width = kPictureWidth * scale, height = kPictureHeight * scale;
  if (source.format() != QImage::Format_ARGB32_Premultiplied || left + width > source.width() ||
      height > source.height()) {
    return {};
  }
  auto* pixels = new QImage(source);  // released with the frame's last copy
  QImage frame(
      pixels->constBits() + static_cast<qsizetype>(left) * 4, width, height, pixels->bytesPerLine(), source.format(),
      [](void* owner) { delete static_cast<QImage*>(owner); }, pixels);
  frame.setDevicePixelRatio(scale);
  return frame;
}

QImage CAnima::FrameCopy(const QImage& source, int index) {
  const int scale = ScaleOf(source);
  QImage frame = WhiteCanvas(kPictureWidth, kPictureHeight, scale);
  // The source rectangle is in image pixels, the target in layout pixels.
  QPainter(&frame).drawImage(QRectF(0, 0, kPictureWidth, kPictureHeight), source,
                             QRectF(kFrameStep * index * scale, 0, kPictureWidth * scale, kPictureHeight * scale));
  return frame;
}

void CAnima::Slide(int from, int to) {
  StopSlide();
  if (count_ <= 1 || from == to || from < 1 || to < 1 || from > count_ || to > count_) return;
  if (!EnterPair(MergedName(std::min(from, to), std::max(from, to)), from < to ? 0 : kFrames)) return;
  // Forward shows frames 1..25; backward 25..1 and then frame 0, so that
  // it ends on the target picture as the forward slide does.
  plan_.clear();
  for (int i = 1; i <= kFrames; ++i) plan_.push_back(from < to ? i : kFrames + 1 - i);
  if (from > to) plan_.push_back(0);
  painted_ = 0;
  slideTo_ = to;
  if (ui::ReducedMotion()) {
    // The desktop asks for stillness: the target picture at once, no slide.
    painted_ = plan_.size() - 1;
    PaintLastFrame();
    return;
  }
  sinceFrame_.start();
  frameTimer_.start(kFrameIntervalMs);
}

// Picture k still, without a slide: the first picture, or picture k as the
// right half of the pair (1, k), its last frame.
bool CAnima::ShowPicture(int k) {
  if (k < 1 || k > count_) return false;
  if (k == 1) {
    ReleaseAllBut(QString());
    if (ui::ImageCache::Instance().Get(kFirstFrame).isNull()) return false;
    ui::SetBkImage(owner_->FindControl("image_play"), kFirstFrame);
    return true;
  }
  return EnterPair(MergedName(1, k), kFrames);
}

// A slide to another pair: what is on show goes before the new pair is
// drawn, so that the two are never held at once, and the new pair's frame of
// the same picture (fromFrame) takes its place. When the new pair cannot be
// drawn, the frame shown before is drawn again.
bool CAnima::EnterPair(const QString& merged, int fromFrame) {
  const QString previous = shownPair_;
  const int previousFrame = shownFrame_;
  slideMerged_ = merged;
  if (previous == merged) return !ui::ImageCache::Instance().Get(merged).isNull();
  ReleaseAllBut(merged);
  if (ui::ImageCache::Instance().Get(merged).isNull()) {
    slideMerged_ = shownPair_ = previous;
    if (!previous.isEmpty()) Show(previousFrame);
    return false;
  }
  Show(fromFrame);
  return true;
}

void CAnima::PaintLastFrame() {
  const QString name = Show(plan_[painted_++]);
  emit FramePainted(name);
  emit SlideFinished(slideTo_);
}

void CAnima::StopSlide() {
  frameTimer_.stop();
  painted_ = plan_.size();
}

void CAnima::PaintNextFrame() {
  if (!IsSliding()) return;
  const qint64 waited = sinceFrame_.elapsed();
  if (waited < kFrameIntervalMs) {  // a timer may fire a little early
    frameTimer_.start(static_cast<int>(kFrameIntervalMs - waited));
    return;
  }
  const QString name = Show(plan_[painted_++]);
  sinceFrame_.start();
  emit FramePainted(name);
  if (IsSliding()) frameTimer_.start(kFrameIntervalMs);
  else emit SlideFinished(slideTo_);
}

QString CAnima::Show(int frame) {
  const QString name = EnsureFrame(slideMerged_, frame);
  shownFrame_ = frame;
  QWidget* play = owner_->FindControl("image_play");
  ui::SetBkImage(play, name);
  for (int k = 1; k <= kMaxDots; ++k) {
    if (QWidget* dot = owner_->FindControl(QString("image_play_option%1").arg(k))) dot->update();
  }
  return name;
}

// The first picture, and every pair but keptPair with its frames, give
// their pixels back; each is drawn again if it is shown again.
void CAnima::ReleaseAllBut(const QString& keptPair) {
  shownPair_ = keptPair;
  ui::ImageCache& cache = ui::ImageCache::Instance();
  cache.Release(kFirstFrame);
  for (int a = 1; a <= count_; ++a) {
    for (int b = a + 1; b <= count_; ++b) {
      const QString name = MergedName(a, b);
      if (name == keptPair) continue;
      ForgetFrames(name);
      cache.Release(name);
    }
  }
}
