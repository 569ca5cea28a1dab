// The product types the library builds: one row each, with the framing of its family and
// the classes of its model, device and channel set. A new product type joins the library
// with its folder under loggers/ or readers/ and one row here. Types whose classes are not
// part of the library yet keep only their family's framing, so that their frames can
// already be told apart.
#include <iterator>

#include "devicelib/loggers/type1/channel_set.h"
#include "devicelib/loggers/type1/device.h"
#include "devicelib/loggers/type1/model.h"
#include "devicelib/loggers/type10/channel_set.h"
#include "devicelib/loggers/type10/device.h"
#include "devicelib/loggers/type10/model.h"
#include "devicelib/loggers/type2/channel_set.h"
#include "devicelib/loggers/type2/device.h"
#include "devicelib/loggers/type2/model.h"
#include "devicelib/loggers/type3/channel_set.h"
#include "devicelib/loggers/type3/device.h"
#include "devicelib/loggers/type3/model.h"
#include "devicelib/loggers/type4/channel_set.h"
#include "devicelib/loggers/type4/device.h"
#include "devicelib/loggers/type4/model.h"
#include "devicelib/loggers/type12/channel_set.h"
#include "devicelib/loggers/type12/device.h"
#include "devicelib/loggers/type12/model.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/readers/type5/channel_set.h"
#include "devicelib/readers/type5/device.h"
#include "devicelib/readers/type5/model.h"
#include "devicelib/readers/type15/channel_set.h"
#include "devicelib/readers/type15/device.h"
#include "devicelib/readers/type15/model.h"
#include "devicelib/readers/type7/channel_set.h"
#include "devicelib/readers/type7/device.h"
#include "devicelib/readers/type7/model.h"
#include "devicelib/templates/template_device.h"

namespace {

constexpr ProductTypeRow kProductTypes[] = {
    // product type, family framing, model, device, channel set
    {1, family134::kFrameFormat, ModelOf<CModelType1>, DeviceOf<CDeviceType1>,
     ChannelSetOf<CChannelSetType1>},
    {2, type2::kFrameFormat, ModelOf<CModelType2>, DeviceOf<CDeviceType2>,
     ChannelSetOf<CChannelSetType2>},
    {3, family134::kFrameFormat, ModelOf<CModelType3>, DeviceOf<CDeviceType3>,
     ChannelSetOf<CChannelSetType3>},
    {4, type4::kFrameFormat, ModelOf<CModelType4>, DeviceOf<CDeviceType4>,
     ChannelSetOf<CChannelSetType4>},
    {5, type5::kFrameFormat5, ModelOf<CModelType5>, DeviceOf<CDeviceType5>,
     ChannelSetOf<CChannelSetType5>},
    {7, type7::kFrameFormat, ModelOf<CModelType7>, DeviceOf<CDeviceType7>,
     ChannelSetOf<CChannelSetType7>},
    {9, type5::kFrameFormat9, ModelOf<CModelType9>, DeviceOf<CDeviceType9>,
     ChannelSetOf<CChannelSetType5>},
    {10, type10::kFrameFormat, ModelOf<CModelType10>, DeviceOf<CDeviceType10>,
     ChannelSetOf<CChannelSetType10>},
    {11, type5::kFrameFormat11, ModelOf<CModelType11>, DeviceOf<CDeviceType11>,
     ChannelSetOf<CChannelSetType5>},
    {12, kNoFamily, ModelOf<CModelType12>, nullptr, ChannelSetOf<CChannelSetType12>},
    {13, type12::kFrameFormat, ModelOf<CModelType12>, DeviceOf<CDeviceType13>,
     ChannelSetOf<CChannelSetType12>},
    {14, type12::kFrameFormat, ModelOf<CModelType12>, DeviceOf<CDeviceType13>,
     ChannelSetOf<CChannelSetType12>},
    {15, type15::kFrameFormat, ModelOf<CModelType15>, DeviceOf<CDeviceType15>,
     ChannelSetOf<CChannelSetType15>},
    {kTemplateProductType, kNoFamily, nullptr, DeviceOf<CTemplateDevice>, nullptr},
};

// Installed while the program that holds the library starts, before any factory call.
[[maybe_unused]] const bool kInstalled = (InstallProductTypes(kProductTypes), true);

}  // namespace
