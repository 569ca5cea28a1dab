// The pictures in the wizards' headers, drawn as vectors (sharp at any scale) for a page
// whose picture the language library does not carry: one for each wizard, chosen by the
// page's template id.
#pragma once

#include <QPixmap>

#include <cstdint>

enum class WizardPicture { kDownload, kProgram, kMultipleTrips, kGeneral };

// The wizard a page's template id belongs to.
WizardPicture WizardPictureOf(uint32_t templateId);
// The picture, kHeaderPictureSize pixels square at a device pixel ratio of 1.
QPixmap DrawWizardPicture(WizardPicture picture, qreal devicePixelRatio);
inline constexpr int kHeaderPictureSize = 48;
