#include "program/reports/report_statistics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "program/document/analysis_accumulators.h"
#include "program/document/logger.h"
#include "program/document/numeric_utils.h"
#include "program/document/sensor_units.h"
#include "program/document/shelf_life_products.h"
#include "program/reports/refrigeration_index.h"
#include "program/binding/app_settings.h"
#include "program/binding/resource_module.h"

namespace {

// "%.*f"; a value that rounds to zero without a sign, as the readings show it.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", std::max(0, decimals), value);
  const bool zero = text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1);
  return zero ? text + 1 : text;
}

uint16_t Scale() {
  const CAppSettings* settings = GetAppSettings();
  return settings != nullptr ? settings->m_wTempScale : kUnitCelsius;
}

std::string ScaleSymbol(bool display) {
  switch (Scale()) {
    case kUnitCelsius: return LoadLangText(14020, display);
    case kUnitFahrenheit: return LoadLangText(14021, display);
    case kUnitKelvin: return LoadLangText(14022, display);
    default: return {};
  }
}

double ToScale(double celsius) { return ConvertTemperatureUnits(celsius, Scale(), kUnitCelsius); }

// Labels of the rows of the intervals whose mean lies above or below the specification.
constexpr uint32_t kAboveSpecIntervalsLabel = 20161;
constexpr uint32_t kBelowSpecIntervalsLabel = 20162;

}  // namespace

void CReportStatistics::LoadLabels() {
  average_.LoadString(8207);
  highest_.LoadString(8205);
  lowest_.LoadString(8206);
  custom_.LoadString(8226);
  phiAerobic_.LoadString(8227);
  phiAnaerobic_.LoadString(8228);
  mkt_.LoadString(8241);
  ersl_.LoadString(8246);
  predicted_.LoadString(8252);
  corrected_.LoadString(8253);
}

int CReportStatistics::RowType(int v) const {
  int t = v;
  if ((displayFlags & kAverage) == 0) ++t;
  if ((displayFlags & kHighest) == 0 && t >= 1) ++t;
  if ((displayFlags & kLowest) == 0 && t >= 2) ++t;
  if ((displayFlags & kPhi) == 0 && t >= 3) t += 2;
  if ((displayFlags & kMkt) == 0 && t >= 5) ++t;
  if (userCalculation == 0 && t >= 6) ++t;
  if ((displayFlags & kGrowth) == 0 && t >= 7) t += 2;
  return t;
}

bool CReportStatistics::IsMergedRow(int row) const {
  const int t = RowType(row);
  return t == kRowPredicted || t == kRowCorrected;
}

void CReportStatistics::Build() {
  CReport::Build();
  const CAppSettings* settings = GetAppSettings();
  const int selected = settings != nullptr ? settings->m_nShelfLifeSelection : -1;
  const CShelfLifeProduct* product =
      (displayFlags & kShelfLife) != 0 ? GetShelfLifeProduct(selected) : nullptr;
  product_ = product != nullptr ? selected : -1;
  rows = ((displayFlags & kAverage) != 0) + ((displayFlags & kHighest) != 0) + ((displayFlags & kLowest) != 0) +
         2 * ((displayFlags & kPhi) != 0) + ((displayFlags & kMkt) != 0) + (userCalculation != 0) +
         2 * ((displayFlags & kGrowth) != 0);
  if (product != nullptr) rows += product->HasFreezingPoint() ? 8 : 7;

  elements_.assign(tracks_.size(), Statistics());
  // A copy of the user's definition: its running total never touches the settings.
  CUserCalculation user = settings != nullptr ? settings->m_UserCalc : CUserCalculation();
  const bool userWanted = userCalculation != 0 && user.IsValid();
  CRefrigerationIndexCalc growth;
  bool growthLoaded = false;
  for (size_t n = 0; n < tracks_.size(); ++n) {
    const CSeriesTrack& track = tracks_[n];
    Statistics& s = elements_[n];
    if (track.sensor == nullptr || track.channel == nullptr) continue;
    const SENSOR_RECORD& sensor = *track.sensor;
    const SENSOR_UNIT_BLOCK* block = sensor.UnitBlock();
    const uint16_t unit = block != nullptr ? block->UnitCode : 0;
    s.decimals = static_cast<uint16_t>(std::max<int>(0, sensor.Decimals));
    const bool temperature = sensor.IsTemperature();
    uint32_t lo = 0;
    uint32_t hi = 0;
    track.ReadingsIn(firstReading, uint64_t{firstReading} + readingsShown, lo, hi);
    uint32_t present = 0;
    for (uint32_t j = lo; j < hi && present < 2; ++j) {
      const READING_ENTRY* e = track.Entry(j);
      if (e != nullptr && (e->status & kReadingAbsent) == 0) ++present;
    }
    if (temperature) s.flags |= Statistics::kTemperature;
    if (temperature && present > 1) s.flags |= Statistics::kPhiValid;
    const bool growthOn = (s.flags & Statistics::kPhiValid) != 0 && (displayFlags & kGrowth) != 0;
    if (growthOn) {
      if (!growthLoaded) {
        growth.Load();
        growthLoaded = true;
      }
      growth.Reset();
    }
    CMktAccumulator mkt;
    CPhiAccumulator phi;
    double sum = 0.0;
    user.Total = 0.0;
    bool userOk = userWanted;
    const READING_ENTRY* previous = nullptr;
    uint32_t previousIndex = 0;
    for (uint32_t j = lo; j < hi; ++j) {
      const READING_ENTRY* e = track.Entry(j);
      if (e == nullptr || (e->status & kReadingAbsent) != 0) continue;
      const double v = e->value;
      if (s.summed == 0) {
        s.lowest = s.highest = v;
      } else {
        s.highest = std::max(s.highest, v);
        s.lowest = std::min(s.lowest, v);
      }
      sum += v;
      ++s.summed;
      if (temperature) mkt.AddReading(v, unit);
      if (previous != nullptr) {
        const uint32_t seconds = (j - previousIndex) * track.interval;
        if ((s.flags & Statistics::kPhiValid) != 0) phi.AddInterval(v, previous->value, seconds, unit);
        if (growthOn) growth.AddInterval(v, previous->value, seconds, unit);
        // A reading's value covers the time since the previous one: the first adds nothing.
        user.AddReading(v, seconds, userOk);
      }
      previous = e;
      previousIndex = j;
    }
    if (s.summed > 0) s.average = sum / s.summed;
    if (userOk && s.summed > 0) {
      s.flags |= Statistics::kUserValue;
      s.user = user.Total;
    }
    if ((s.flags & Statistics::kPhiValid) != 0) {
      s.phiAerobic = phi.GetAerobic(nullptr, unit);
      s.phiAnaerobic = phi.GetAnaerobic(nullptr, unit);
    }
    s.mkt = temperature ? mkt.GetResult(unit) : 0.0;
    if (growthOn) {
      s.growthOn = 1;
      s.predicted = growth.GetPredicted();
      s.predictedLog = growth.GetPredictedLog();
      s.corrected = growth.GetCorrected();
      s.correctedLog = growth.GetCorrectedLog();
    }
    if (product != nullptr) {
      s.remainingShelfLife = sensor.remainingShelfLife;
      if (block != nullptr) {
        s.specHigh = block->SpecHigh;
        s.specLow = block->SpecLow;
      }
      s.interval = track.interval;
      s.aboveSpecIntervals = sensor.aboveSpecIntervals;
      s.belowSpecIntervals = sensor.belowSpecIntervals;
      s.aboveProductIntervals = sensor.aboveProductIntervals;
      s.belowProductIntervals = sensor.belowProductIntervals;
      s.freezing = sensor.freezingCount;
      s.shelfLifeSensor = temperature ? 1 : 0;
    }
  }
  // The growth labels name the product and the start, in the display language on paper too.
  if (growthLoaded) {
    const std::string p = FormatString(LoadDisplayString(8252).c_str(), growth.FormatProduct(true).c_str());
    const std::string c = FormatString(LoadDisplayString(8253).c_str(), growth.FormatStartingTemp(true).c_str());
    predicted_.Set(p, p);
    corrected_.Set(c, c);
  }
}

std::string CReportStatistics::Label(int type, bool display) const {
  const CAppSettings* settings = GetAppSettings();
  const CShelfLifeProduct* product = GetShelfLifeProduct(product_);
  switch (type) {
    case kRowAverage: return average_.Get(display);
    case kRowHighest: return highest_.Get(display);
    case kRowLowest: return lowest_.Get(display);
    case kRowPhiAerobic: return phiAerobic_.Get(display);
    case kRowPhiAnaerobic: return phiAnaerobic_.Get(display);
    case kRowMkt: return mkt_.Get(display);
    case kRowCustom: return custom_.Get(display);
    case kRowPredicted: return predicted_.Display();
    case kRowCorrected: return corrected_.Display();
    case kRowErsl:
      return FormatString(ersl_.Get(display).c_str(), settings != nullptr ? settings->m_szShelfLifeProduct : "");
    case kRowMaxShelfLife: return LoadLangText(8247, display);
    case kRowIdeal: return LoadLangText(20137, display);
    // The intervals whose mean lies beyond a limit: not the time out of specification that
    // the out-of-specification report and the graph give, so not under their label.
    case kRowAboveSpecIntervals: return LoadLangText(kAboveSpecIntervalsLabel, display);
    case kRowBelowSpecIntervals: return LoadLangText(kBelowSpecIntervalsLabel, display);
    case kRowAboveIdeal: return LoadLangText(20136, display);
    case kRowBelowIdeal: return LoadLangText(20143, display);
    case kRowFreezing:
      return product == nullptr ? std::string()
                                : FormatString(LoadLangText(20144, display).c_str(), ToScale(product->freezing),
                                               ScaleSymbol(display).c_str());
    default: return {};
  }
}

std::string CReportStatistics::Value(const Statistics& s, int type, bool display) const {
  const CAppSettings* settings = GetAppSettings();
  const CShelfLifeProduct* product = GetShelfLifeProduct(product_);
  const uint32_t unit = GetIntervalUnit(s.interval);
  const std::string unitName = LoadIntervalUnitName(s.interval, display);
  auto time = [&](uint32_t count) { return static_cast<unsigned long>(count) * (s.interval / unit); };
  switch (type) {
    case kRowAverage: return s.summed > 0 ? Fixed(s.average, s.decimals) : std::string();
    case kRowHighest: return s.summed > 0 ? Fixed(s.highest, s.decimals) : std::string();
    case kRowLowest: return s.summed > 0 ? Fixed(s.lowest, s.decimals) : std::string();
    case kRowPhiAerobic:
      return (s.flags & Statistics::kPhiValid) != 0 ? Fixed(s.phiAerobic, s.decimals + 1) : std::string();
    case kRowPhiAnaerobic:
      return (s.flags & Statistics::kPhiValid) != 0 ? Fixed(s.phiAnaerobic, s.decimals + 1) : std::string();
    case kRowMkt:
      return (s.flags & Statistics::kTemperature) != 0 && s.summed > 0 ? Fixed(s.mkt, s.decimals + 1) : std::string();
    case kRowCustom:
      return (s.flags & Statistics::kUserValue) != 0 ? Fixed(s.user, s.decimals + 1) : std::string();
    case kRowPredicted:
    case kRowCorrected: {
      if (s.growthOn == 0) return {};
      const bool predicted = type == kRowPredicted;
      return FormatString(LoadLangText(8254, display).c_str(),
                          FormatSettingsNumber(predicted ? s.predicted : s.corrected, s.decimals, false).c_str(),
                          FormatSettingsNumber(predicted ? s.predictedLog : s.correctedLog, s.decimals, false).c_str());
    }
    default:
      break;
  }
  if (s.shelfLifeSensor == 0 || product == nullptr) return {};
  const std::string symbol = ScaleSymbol(display);
  switch (type) {
    case kRowErsl: {
      const std::string maxDays =
          settings != nullptr && product_ >= 0 && static_cast<size_t>(product_) < settings->m_shelfLifeMaxDays.size()
              ? settings->m_shelfLifeMaxDays[static_cast<size_t>(product_)]
              : std::string();
      return FormatString(LoadLangText(20133, display).c_str(),
                          FormatSettingsNumber(s.remainingShelfLife, 1, false).c_str(), maxDays.c_str());
    }
    case kRowMaxShelfLife:
      if (product->minDays == product->maxDays)
        return FormatString(LoadLangText(20134, display).c_str(), static_cast<unsigned>(product->maxDays));
      return FormatString(LoadLangText(20135, display).c_str(), static_cast<unsigned>(product->minDays),
                          static_cast<unsigned>(product->maxDays));
    case kRowIdeal: {
      const double low = ToScale(product->idealLow);
      const double high = ToScale(product->idealHigh);
      char text[96];
      if (low != high) {
        std::snprintf(text, sizeof text, "%5.1f - %5.1f %s", low, high, symbol.c_str());
      } else {
        std::snprintf(text, sizeof text, "%5.1f %s", low, symbol.c_str());
      }
      return text;
    }
    case kRowAboveSpecIntervals:
      if (s.aboveSpecIntervals == 0) return LoadLangText(20142, display);
      return FormatString(LoadLangText(20140, display).c_str(), time(s.aboveSpecIntervals), unitName.c_str(), 1,
                          s.specHigh) +
             symbol;
    case kRowBelowSpecIntervals:
      if (s.belowSpecIntervals == 0) return LoadLangText(20142, display);
      return FormatString(LoadLangText(20141, display).c_str(), time(s.belowSpecIntervals), unitName.c_str(), 1,
                          s.specLow) +
             symbol;
    case kRowAboveIdeal:
      if (s.aboveProductIntervals == 0) return LoadLangText(8242, display);
      return FormatString(LoadLangText(8236, display).c_str(), time(s.aboveProductIntervals), unitName.c_str(), 1,
                          ToScale(product->idealHigh)) +
             symbol;
    case kRowBelowIdeal:
      if (s.belowProductIntervals == 0) return LoadLangText(8242, display);
      return FormatString(LoadLangText(8235, display).c_str(), time(s.belowProductIntervals), unitName.c_str(), 1,
                          ToScale(product->idealLow)) +
             symbol;
    case kRowFreezing:
      if (s.freezing == 0) return LoadLangText(8242, display);
      return FormatString("%lu %s", time(s.freezing), unitName.c_str());
    default:
      return {};
  }
}

std::string CReportStatistics::CellText(int column, int row, bool display) const {
  const int type = RowType(row);
  if (column == 0) return Label(type, display);
  const int e = column - static_cast<int>(firstValueColumn);
  if (e < 0 || static_cast<size_t>(e) >= elements_.size()) return {};
  return Value(elements_[static_cast<size_t>(e)], type, display);
}

int CReportStatistics::CellAlignment(int column, int row) const {
  const int lines = IsDoubleRow(row) ? 0 : Qt::TextSingleLine;
  return lines | Qt::AlignVCenter | (column == 0 ? Qt::AlignHCenter : Qt::AlignRight);
}
