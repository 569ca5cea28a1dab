#include "program/tasks/finish_download_task.h"

#include <cstring>
#include <memory>

#include "devicelib/include/vmapi_errors.h"
#include "program/binding/product_type_facts.h"
#include "program/document/logger.h"
#include "program/tasks/device_list.h"

namespace {

constexpr uint16_t kSetClockFlag = 0x0010;
constexpr uint16_t kClockFromComputerClear = 0x0020;
constexpr uint16_t kDeleteBlocksFlag = 0x2000;
// The base station: it collects its loggers while it is downloaded and deleted.
constexpr uint32_t kStationType = 15;

// A device's share of the progress goes to three parts: who the device is and what it
// holds, read afresh; the new start conditions (or the emptied store) written; and the
// check that it is still the device found. The writing takes the widest part.
constexpr int32_t kReadEnd = CFinishDownloadTask::kShare * 3 / 10;
constexpr int32_t kWriteEnd = CFinishDownloadTask::kShare * 8 / 10;
constexpr int32_t kPartsEnd = CFinishDownloadTask::PartsEnd(CFinishDownloadTask::kShare);
constexpr int32_t kExchanges = CFinishDownloadTask::kUncountedExchanges;

}  // namespace

plat::SYSTEMTIME DelayAsTime(uint32_t seconds) {
  plat::SYSTEMTIME t{};
  t.wDay = static_cast<uint16_t>(seconds / 86400);
  t.wHour = static_cast<uint16_t>(seconds / 3600 % 24);
  t.wMinute = static_cast<uint16_t>(seconds / 60 % 60);
  t.wSecond = static_cast<uint16_t>(seconds % 60);
  return t;
}

void CFinishDownloadTask::Run() {
  CLogger* logger = Device();
  if (logger == nullptr) {
    FinishWith(kCodeNothingDone);
    return;
  }
  if (logger->IsLoggerClass() && (logger->TripState() & CLogger::kTripCannotProgram) != 0) {
    logger->RecordError(VMAPI_ERR_TOO_HOT);
    FinishWith(static_cast<int32_t>(VMAPI_ERR_TOO_HOT));
    return;
  }
  if (!Lease(CDeviceLease::kLogger, reinterpret_cast<uintptr_t>(logger)) || !Lease(CDeviceLease::kPort, logger->Port())) {
    Finish();
    return;
  }
  std::unique_ptr<CLogger> fresh(new CLogger());
  if (fresh->Handle() == nullptr) {
    FinishWith(static_cast<int32_t>(VMAPI_ERR_OUT_OF_MEMORY));
    return;
  }
  auto fail = [&](int32_t code) {
    SetCodeIfClear(ThreadFailureCode(*this, code));
    if (!IsAbandoned()) logger->RecordError(static_cast<uint32_t>(Code()));
  };
  auto finish = [&] {
    fresh->InitCallback(nullptr, 0);
    fresh.reset();
    Finish();
  };
  BeginPart(0, kReadEnd, kExchanges);
  fresh->InitSerialConnection(logger->Port(), &WizardProgressCallback, CallbackData());
  uint32_t type = logger->ProductType();
  fresh->SetIdentifyOrder(&type, 1);
  VERSION_INFO version{};
  version.size = VERSION_INFO_SIZE;
  if (fresh->GetVersionInfo(&version) == 0) {
    fail(fresh->GetLastError());
    finish();
    return;
  }
  fresh->SetPasswordState(0x1107, 1);
  // The settings the logger holds now are the ones it is restarted with: another program
  // may have programmed it since the search, and only the start conditions (and, when
  // asked, the clock) are this restart's to write.
  GENERAL_INFO info{};
  info.size = GENERAL_INFO_SIZE;
  LOGGING_INFO held{};
  held.size = LOGGING_INFO_SIZE;
  LOGGING_INFO* heldTrip = logger->IsReaderClass() ? nullptr : &held;
  if (fresh->GetInfo(&info, heldTrip, nullptr, 0, nullptr, nullptr, nullptr, 0) == 0) {
    fail(fresh->GetLastError());
    finish();
    return;
  }
  fresh->TakeRecords(&info, &version, heldTrip);
  if (fresh->ProductType() != logger->ProductType() ||
      std::strncmp(fresh->Info().serial, logger->Info().serial, sizeof info.serial) != 0) {
    fail(static_cast<int32_t>(VMAPI_ERR_DIFFERENT_DEVICE));
    finish();
    return;
  }
  if (Code() != 0) {
    finish();
    return;
  }
  BeginPart(kReadEnd, kWriteEnd, kExchanges);
  if (logger->IsReaderClass()) {
    // A reader's blocks go only when every logger it held was downloaded, and only from a
    // reader that deletes them: the others would take the request as a new asset number.
    if (m_deleteBlock && !ProductTypeFacts::Of(logger->ProductType()).deletesStoredLoggers) {
      fail(static_cast<int32_t>(VMAPI_ERR_UNSUPPORTED));
    } else if (m_deleteBlock && m_allHeldDownloaded) {
      // Through the handle the download read the stored loggers with: a station deletes
      // only what that handle read, and refuses when it collected more since
      // (VMAPI_ERR_COLLECTED_SINCE_READ), keeping every record. A new handle would have
      // read the newly collected loggers too.
      GENERAL_INFO emptied = fresh->Info();
      emptied.flags = static_cast<uint16_t>(emptied.flags | kDeleteBlocksFlag);
      emptied.limit = 0;
      CBrenic& via = logger->ProductType() == kStationType ? static_cast<CBrenic&>(*logger)
                                                           : static_cast<CBrenic&>(*fresh);
      if (via.SetInfo(&emptied, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1) == 0) {
        fail(via.GetLastError());
      } else {
        logger->RecordError(0);
      }
    }
  } else if (m_mode != 0) {
    LOGGING_INFO trip = fresh->Trip();
    const uint16_t supported = trip.startModesSupported;
    uint16_t startMode = 0;
    switch (m_mode) {
      case 1:
        if (m_activateDelay != 0 && (supported & 0x20) != 0) {
          startMode = 0x20;
          trip.startTime = DelayAsTime(m_activateDelay);
        } else if ((supported & 0x07) != 0) {
          startMode = supported & 0x07;
        } else {
          fail(static_cast<int32_t>(kErrNoStartMode));
        }
        break;
      case 2:
        if ((supported & 0x10) != 0) {
          startMode = 0x10;
          trip.startTime = DelayAsTime(m_startDelay);
        } else {
          fail(static_cast<int32_t>(kErrNoStartMode));
        }
        break;
      case 3:
        if ((supported & 0x08) != 0) {
          startMode = 0x08;
          trip.startTime = m_startTime;
        } else {
          fail(static_cast<int32_t>(kErrNoStartMode));
        }
        break;
      default:
        break;
    }
    if (Code() != 0) {
      finish();
      return;
    }
    if (startMode != 0) {
      trip.startMode = startMode;
      trip.flags = static_cast<uint16_t>(trip.flags | CLogger::kTripProgrammed);
      m_startMode = startMode;
      if (m_setClock) {
        GENERAL_INFO clock = fresh->Info();
        clock.flags = static_cast<uint16_t>((clock.flags | kSetClockFlag) & ~kClockFromComputerClear);
        fresh->SetInfo(&clock, &trip, nullptr, 0, nullptr, nullptr, nullptr, 1);
      } else {
        fresh->SetInfo(nullptr, &trip, nullptr, 0, nullptr, nullptr, nullptr, 1);
      }
      logger->RecordError(static_cast<uint32_t>(fresh->GetLastError()));
    }
  }
  if (Code() == 0) {
    const int32_t code = fresh->GetLastError();
    if (code != 0) {
      fail(code);
    } else {
      BeginPart(kWriteEnd, kPartsEnd, kExchanges);
      if (fresh->VerifySameDevice() == 0) fail(static_cast<int32_t>(fresh->RecordedError()));
    }
  }
  finish();
}
