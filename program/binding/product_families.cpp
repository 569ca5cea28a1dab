/*
 * Builds one flat list of small pictures on first use and answers index, image and icon queries
 * from it. Each public query goes through Build, which takes strips from the display module and
 * fills the places they leave with drawn pictures. The order is general pictures, then families,
 * then overlays; the base index marks where the families begin. The row of a product type in the
 * facts table supplies the family's name id and its offset from that base.
 */
#include "program/binding/product_families.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "program/binding/product_type_facts.h"
#include "program/binding/resource_module.h"

namespace {

constexpr uint32_t kGeneralBitmap = 144;
constexpr uint32_t kFamilyBitmap = 143;
constexpr uint32_t kOverlayBitmap = 302;

// Cuts a strip into 16-pixel pictures, magenta transparent.
std::vector<QImage> Strip(const QImage& strip) {
  std::vector<QImage> images;
  if (strip.isNull()) return images;
  const QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
  // Only whole columns count: a strip 40 pixels wide gives pictures at 0 and 16, and its last 8
  // pixels are dropped.
  for (int x = 0; x + CBrenicImageList::kImageSize <= argb.width(); x += CBrenicImageList::kImageSize) {
    // A strip lower than 16 pixels gives lower pictures; a taller one is cut to its top 16 rows.
    QImage one = argb.copy(x, 0, CBrenicImageList::kImageSize, std::min(argb.height(), CBrenicImageList::kImageSize));
    for (int py = 0; py < one.height(); ++py) {
      auto* line = reinterpret_cast<QRgb*>(one.scanLine(py));
      for (int px = 0; px < one.width(); ++px) {
        // The mask leaves alpha out of the comparison. Writing 0 clears colour and alpha together,
        // which makes the pixel fully transparent.
        if ((line[px] & 0xFFFFFF) == 0xFF00FF) line[px] = 0;
      }
    }
    images.push_back(one);
  }
  return images;
}

// Drawn at twice the size, so that the pictures stay sharp on screens that scale by 2.
constexpr int kDrawScale = 2;

QImage Blank() {
  QImage image(CBrenicImageList::kImageSize * kDrawScale, CBrenicImageList::kImageSize * kDrawScale,
               QImage::Format_ARGB32_Premultiplied);
  // With the ratio set before a painter opens the image, drawing coordinates run from 0 to 16
  // although the image has 32 by 32 pixels.
  image.setDevicePixelRatio(kDrawScale);
  image.fill(Qt::transparent);
  return image;
}

// A logger: a case in the family's colour with its display; readers are wider and lower,
// the base station stands on a foot.
QImage DrawFamily(int slot) {
  // The slot indexes this table unchecked, so callers must stay within 0 to 9.
  static const QColor kColours[CBrenicImageList::kFamilyImages] = {
      QColor(0x8a, 0x96, 0xa3), QColor(0xc0, 0x39, 0x2b), QColor(0x2f, 0x6f, 0xb6), QColor(0x2e, 0x8b, 0x57),
      QColor(0x8e, 0x44, 0xad), QColor(0xd3, 0x54, 0x00), QColor(0x16, 0xa0, 0x85), QColor(0x29, 0x80, 0xb9),
      QColor(0x7f, 0x8c, 0x8d), QColor(0x34, 0x49, 0x5e)};
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x33, 0x3d, 0x4a), 1));
  p.setBrush(kColours[slot]);
  const bool reader = slot == 4 || slot == 6 || slot == 8;
  if (reader) {
    // Edges lie on half units so that the one-unit pen fills whole pixels: a line at 1.5 covers 1
    // to 2, which is exactly two pixels at the doubled scale.
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 2, 2);
  } else if (slot == 9) {
    p.drawRoundedRect(QRectF(3.5, 1.5, 9, 10), 2, 2);
    p.drawRect(QRectF(1.5, 12.5, 13, 2));
  } else {
    p.drawRoundedRect(QRectF(3.5, 1.5, 9, 13), 2, 2);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xdf, 0xf5, 0xe3));
  p.drawRect(reader ? QRectF(3.5, 6.5, 6, 4) : QRectF(5.5, 3.5, 5, 4));
  return image;
}

// The sensor kinds after the general device picture, in the order of their list positions:
// 1 temperature (a thermometer), 2 humidity (a drop), 3 analogue (a wave on a scale), 4
// thermocouple (two wires joined in a bead), 5 pulse counter (a train of pulses).
QImage DrawSensorKind(int position) {
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor outline(0x33, 0x3d, 0x4a);
  const QColor red(0xc0, 0x39, 0x2b);
  const QColor blue(0x2f, 0x6f, 0xb6);
  const QColor green(0x2e, 0x8b, 0x57);
  switch (position) {
    case 1: {
      p.setPen(QPen(outline, 1));
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(6.5, 1.5, 3, 10), 1.5, 1.5);
      p.setPen(Qt::NoPen);
      p.setBrush(red);
      p.drawRect(QRectF(7.25, 5.5, 1.5, 6));
      p.setPen(QPen(outline, 1));
      // The bulb is drawn after the tube, still with the red brush, so that it covers the tube's
      // lower end.
      p.drawEllipse(QPointF(8, 12.5), 2.6, 2.6);
      break;
    }
    case 2: {
      QPainterPath drop;
      drop.moveTo(8, 1.5);
      drop.cubicTo(10, 5, 12.5, 8, 12.5, 10.5);
      drop.cubicTo(12.5, 13, 10.5, 14.5, 8, 14.5);
      drop.cubicTo(5.5, 14.5, 3.5, 13, 3.5, 10.5);
      drop.cubicTo(3.5, 8, 6, 5, 8, 1.5);
      p.setPen(QPen(outline, 1));
      p.setBrush(blue);
      p.drawPath(drop);
      break;
    }
    case 3: {
      p.setPen(QPen(outline, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(1.5, 2.5, 13, 11));
      QPainterPath wave;
      wave.moveTo(2.5, 8);
      wave.cubicTo(4.5, 2.5, 6, 2.5, 8, 8);
      wave.cubicTo(10, 13.5, 11.5, 13.5, 13.5, 8);
      p.setPen(QPen(green, 1.4));
      // The white brush of the scale is still set here; without this the open curve would be
      // closed and filled.
      p.setBrush(Qt::NoBrush);
      p.drawPath(wave);
      break;
    }
    case 4: {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(red, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(1.5, 3.5), QPointF(10.5, 10.5));
      p.setPen(QPen(blue, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(1.5, 13.5), QPointF(10.5, 10.5));
      p.setPen(QPen(outline, 1));
      p.setBrush(QColor(0xe8, 0xb3, 0x2e));
      // The bead comes last because it has to cover the point (10.5, 10.5) where both wires end.
      p.drawEllipse(QPointF(11.5, 10.5), 3, 3);
      break;
    }
    default: {
      QPainterPath pulses;
      pulses.moveTo(1, 12.5);
      // Pulses are 2.5 wide and start 5 apart, so the last one ends at 15.5, just inside the
      // 16-unit picture.
      for (const qreal x : {3.0, 8.0, 13.0}) {
        pulses.lineTo(x, 12.5);
        pulses.lineTo(x, 3.5);
        pulses.lineTo(x + 2.5, 3.5);
        pulses.lineTo(x + 2.5, 12.5);
      }
      p.setPen(QPen(outline, 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawPath(pulses);
      break;
    }
  }
  return image;
}

// Draws a dot in the lower right corner and leaves the rest transparent, so the picture beneath
// stays visible. The number must be 0 to 2, as it indexes the colours directly.
QImage DrawOverlay(int number) {
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  static const QColor kColours[3] = {QColor(0x2e, 0x8b, 0x57), QColor(0xe8, 0xb3, 0x2e), QColor(0xc0, 0x39, 0x2b)};
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(kColours[number]);
  p.drawEllipse(QRectF(9, 9, 6.5, 6.5));
  return image;
}

}  // namespace

uint32_t GetProductFamilyNameId(uint32_t productType) { return ProductTypeFacts::Of(productType).familyNameId; }

void CBrenicImageList::Build() const {
  // A filled list is kept for the object's life: changing the display module afterwards does not
  // change its pictures.
  if (!images_.empty()) return;
  CResourceModule* module = GetDisplayModule();
  auto fromModule = [module](uint32_t id) { return module != nullptr ? Strip(module->FindBitmap(id)) : std::vector<QImage>(); };
  images_ = fromModule(kGeneralBitmap);
  if (images_.empty()) images_.push_back(DrawFamily(0));
  // Filling starts after the pictures the strip gave: with two of them, positions 2 to 5 are
  // drawn. Position 0 is filled before this loop because DrawSensorKind has no device picture.
  for (int i = static_cast<int>(images_.size()); i < kGeneralImages; ++i) images_.push_back(DrawSensorKind(i));
  // Taken from the actual size, since a strip with more than six general pictures moves the
  // families back: eight of them give a base of 8.
  base_ = static_cast<int>(images_.size());
  std::vector<QImage> families = fromModule(kFamilyBitmap);
  for (int i = static_cast<int>(families.size()); i < kFamilyImages; ++i) families.push_back(DrawFamily(i));
  images_.insert(images_.end(), families.begin(), families.end());
  std::vector<QImage> overlays = fromModule(kOverlayBitmap);
  for (int i = static_cast<int>(overlays.size()); i < 3; ++i) overlays.push_back(DrawOverlay(i));
  images_.insert(images_.end(), overlays.begin(), overlays.end());
}

int CBrenicImageList::Count() const {
  Build();
  return static_cast<int>(images_.size());
}

int CBrenicImageList::BaseIndex() const {
  // The base is still 0 until the list is built, so it must not be read before this call.
  Build();
  return base_;
}

QImage CBrenicImageList::Image(int index) const {
  Build();
  return index >= 0 && index < static_cast<int>(images_.size()) ? images_[static_cast<size_t>(index)] : QImage();
}

QIcon CBrenicImageList::Icon(int index) const {
  const QImage image = Image(index);
  if (image.isNull()) return QIcon();
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

int CBrenicImageList::GetProductImageIndex(uint32_t productType) const {
  const int slot = ProductTypeFacts::Of(productType).familyImage;
  // Slot 0 means the general picture at index 0, not the first family picture at the base. With a
  // base of 6, slot 3 gives index 9.
  return slot != 0 ? BaseIndex() + slot : 0;
}
