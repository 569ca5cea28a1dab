#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/com_ports.h"
#include "platform/registry.h"

namespace plat {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// A pseudo-terminal whose slave the port under test opens; the test plays the device on the
// master. The fixture keeps a slave descriptor of its own, as a device harness does, so
// that the master does not hang up while the port is closed.
class PtyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0) << errno;
    path_ = name;
    termios tio{};
    ASSERT_EQ(::tcgetattr(slave_, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &tio), 0);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  void MasterWrite(const Bytes& b) {
    ASSERT_EQ(::write(master_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  }
  Bytes MasterRead(size_t n) {
    Bytes out;
    auto end = std::chrono::steady_clock::now() + 5s;
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
      uint8_t buf[256];
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
      if (r > 0) out.insert(out.end(), buf, buf + r);
    }
    return out;
  }
  // Bytes written on the master reach the slave's queue a little later.
  void WaitForInput(SerialPort& port, size_t n) {
    auto end = std::chrono::steady_clock::now() + 5s;
    size_t count = 0;
    while (std::chrono::steady_clock::now() < end) {
      ASSERT_EQ(port.InputCount(count), SerialStatus::Ok);
      if (count >= n) return;
      std::this_thread::sleep_for(1ms);
    }
    FAIL() << "input queue holds " << count << " bytes, not " << n;
  }
  termios SlaveTermios() {
    termios tio{};
    EXPECT_EQ(::tcgetattr(slave_, &tio), 0);
    return tio;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

using SerialPortTest = PtyFixture;

TEST_F(SerialPortTest, WritesAndReadsWithTimeouts) {
  SerialPort port;
  ASSERT_EQ(port.Open(path_), SerialStatus::Ok) << port.LastErrno();

  const Bytes request = {0x55, 0x00, 0x0A, 0x0D, 0xFF, 0x11, 0x13};  // CR, LF, XON, XOFF pass raw
  SerialIo w = port.Write(request.data(), request.size(), 1000);
  EXPECT_EQ(w.status, SerialStatus::Ok);
  EXPECT_EQ(w.count, request.size());
  EXPECT_EQ(MasterRead(request.size()), request);

  // A reply that comes in two parts: Read waits for all of it, ReadSome for the first part.
  const Bytes first = {0x0D, 0x0A, 0x03}, second = {0x11, 0x13, 0x7F, 0x00};
  std::thread device([&] {
    MasterWrite(first);
    std::this_thread::sleep_for(50ms);
    MasterWrite(second);
  });
  uint8_t buf[16] = {};
  SerialIo r = port.Read(buf, first.size() + second.size(), 5000);
  device.join();
  EXPECT_EQ(r.status, SerialStatus::Ok);
  ASSERT_EQ(r.count, first.size() + second.size());
  Bytes all = first;
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(Bytes(buf, buf + r.count), all);

  MasterWrite(first);
  r = port.ReadSome(buf, sizeof buf, 5000);
  EXPECT_EQ(r.status, SerialStatus::Ok);
  EXPECT_GE(r.count, 1u);
  EXPECT_LE(r.count, first.size());
  EXPECT_EQ(Bytes(buf, buf + r.count), Bytes(first.begin(), first.begin() + r.count));
}

TEST_F(SerialPortTest, ReadWithoutDataTimesOutOnTime) {
  SerialPort port;
  ASSERT_EQ(port.Open(path_), SerialStatus::Ok);
  uint8_t buf[8];
  for (bool some : {false, true}) {
    auto start = std::chrono::steady_clock::now();
    SerialIo r = some ? port.ReadSome(buf, sizeof buf, 200) : port.Read(buf, sizeof buf, 200);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, SerialStatus::Timeout);
    EXPECT_EQ(r.count, 0u);
    EXPECT_GE(elapsed, 195ms);
    EXPECT_LT(elapsed, 3s);
  }
  // Part of the bytes: a timeout that reports what came.
  MasterWrite({1, 2, 3});
  WaitForInput(port, 3);
  SerialIo r = port.Read(buf, sizeof buf, 100);
  EXPECT_EQ(r.status, SerialStatus::Timeout);
  EXPECT_EQ(Bytes(buf, buf + r.count), (Bytes{1, 2, 3}));
  // A zero timeout takes what is waiting without waiting.
  MasterWrite({4});
  WaitForInput(port, 1);
  r = port.Read(buf, 1, 0);
  EXPECT_EQ(r.status, SerialStatus::Ok);
  EXPECT_EQ(buf[0], 4);
}

TEST_F(SerialPortTest, QueueCountsAndPurge) {
  SerialPort port;
  ASSERT_EQ(port.Open(path_), SerialStatus::Ok);
  size_t count = 99;
  EXPECT_EQ(port.InputCount(count), SerialStatus::Ok);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(port.OutputCount(count), SerialStatus::Ok);

  MasterWrite({1, 2, 3, 4, 5});
  WaitForInput(port, 5);
  EXPECT_EQ(port.Purge(false, true), SerialStatus::Ok);  // output only: the input stays
  EXPECT_EQ(port.InputCount(count), SerialStatus::Ok);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(port.Purge(true, true), SerialStatus::Ok);
  EXPECT_EQ(port.InputCount(count), SerialStatus::Ok);
  EXPECT_EQ(count, 0u);
  uint8_t b;
  EXPECT_EQ(port.Read(&b, 1, 0).status, SerialStatus::Timeout);

  // What comes after the purge is read as usual.
  MasterWrite({9});
  EXPECT_EQ(port.Read(&b, 1, 2000).status, SerialStatus::Ok);
  EXPECT_EQ(b, 9);
}

TEST_F(SerialPortTest, SecondOpenIsRefusedAsInUse) {
  SerialPort first, second;
  ASSERT_EQ(first.Open(path_), SerialStatus::Ok);
  EXPECT_EQ(second.Open(path_), SerialStatus::InUse);
  EXPECT_FALSE(second.IsOpen());
  // The first port is not disturbed by the refused open.
  MasterWrite({7});
  uint8_t b = 0;
  EXPECT_EQ(first.Read(&b, 1, 2000).status, SerialStatus::Ok);
  EXPECT_EQ(b, 7);

  first.Close();
  EXPECT_EQ(second.Open(path_), SerialStatus::Ok) << second.LastErrno();

  // A moved port keeps the device; the moved-from one holds nothing.
  SerialPort third(std::move(second));
  EXPECT_TRUE(third.IsOpen());
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(first.Open(path_), SerialStatus::InUse);
}

TEST_F(SerialPortTest, ModemLinesAndBreakOnAPtyDoNotFail) {
  SerialPort port;
  ASSERT_EQ(port.Open(path_), SerialStatus::Ok);
  const struct {
    const char* name;
    SerialStatus (SerialPort::*call)(bool);
  } calls[] = {{"DTR", &SerialPort::SetDtr}, {"RTS", &SerialPort::SetRts}, {"break", &SerialPort::SetBreak}};
  for (const auto& c : calls) {
    for (bool on : {true, false}) {
      SerialStatus st = (port.*c.call)(on);
      EXPECT_TRUE(st == SerialStatus::Ok || st == SerialStatus::NotSupported)
          << c.name << " " << on << ": " << SerialStatusName(st);
    }
  }
  EXPECT_TRUE(port.IsOpen());
  MasterWrite({1});
  uint8_t b;
  EXPECT_EQ(port.Read(&b, 1, 2000).status, SerialStatus::Ok);
}

TEST_F(SerialPortTest, ClosedOtherEndIsDisconnectedNotTimeout) {
  SerialPort port;
  ASSERT_EQ(port.Open(path_), SerialStatus::Ok);
  ::close(master_);
  master_ = -1;
  uint8_t buf[4];
  auto start = std::chrono::steady_clock::now();
  SerialIo r = port.Read(buf, sizeof buf, 5000);
  EXPECT_EQ(r.status, SerialStatus::Disconnected);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);  // not by waiting out the timeout
  EXPECT_EQ(port.ReadSome(buf, sizeof buf, 5000).status, SerialStatus::Disconnected);
  EXPECT_EQ(port.Write(buf, sizeof buf, 1000).status, SerialStatus::Disconnected);
}

TEST_F(SerialPortTest, SettingsReachTheDevice) {
  // A pseudo-terminal always keeps 8 data bits without parity enable, so what shows here
  // is the parity kind (odd, mark/space), the stop bits, the rate and the raw mode.
  const struct {
    SerialSettings settings;
    tcflag_t parityKind;  // PARODD | CMSPAR bits expected
    bool twoStop;
  } cases[] = {
      {{9600, 8, SerialParity::None, SerialStopBits::One}, 0, false},
      {{19200, 7, SerialParity::Even, SerialStopBits::Two}, 0, true},
      {{2400, 8, SerialParity::Odd, SerialStopBits::One}, PARODD, false},
      {{1200, 5, SerialParity::Mark, SerialStopBits::OneAndHalf}, PARODD | CMSPAR, true},
      {{4800, 6, SerialParity::Space, SerialStopBits::One}, CMSPAR, false},
  };
  SerialPort port;
  ASSERT_EQ(port.Open(path_), SerialStatus::Ok);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.baudRate);
    ASSERT_EQ(port.Configure(c.settings), SerialStatus::Ok) << port.LastErrno();
    termios tio = SlaveTermios();
    EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), c.parityKind);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStop);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    uint32_t rate = 0;
    EXPECT_EQ(port.GetBaudRate(rate), SerialStatus::Ok);
    EXPECT_EQ(rate, c.settings.baudRate);
  }
}

TEST_F(SerialPortTest, ANewRateWaitsUntilTheOldOneHasSentWhatWasWritten) {
  // 24 bytes at 1,200 baud, ten bits each, take 200 ms on a line; the kernel takes them at
  // once. Changing the rate before then would change it under the end of the request.
  SerialPort port;
  ASSERT_EQ(port.Open(path_, {1200}), SerialStatus::Ok);
  const Bytes request(24, 0x5A);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(port.Write(request.data(), request.size(), 1000).count, request.size());
  ASSERT_EQ(port.Configure({9600}), SerialStatus::Ok);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(MasterRead(request.size()), request);
  uint32_t rate = 0;
  EXPECT_EQ(port.GetBaudRate(rate), SerialStatus::Ok);
  EXPECT_EQ(rate, 9600u);
}

TEST_F(SerialPortTest, AnyBaudRateConfiguresAndReadsBack) {
  SerialPort port;
  ASSERT_EQ(port.Open(path_), SerialStatus::Ok);
  // Rates with and without a B-constant, in an order that switches between the two ways.
  for (uint32_t rate : {250000u, 9600u, 14400u, 115200u, 128000u, 31250u, 56000u, 38400u}) {
    SCOPED_TRACE(rate);
    SerialSettings s;
    s.baudRate = rate;
    ASSERT_EQ(port.Configure(s), SerialStatus::Ok) << port.LastErrno();
    uint32_t back = 0;
    ASSERT_EQ(port.GetBaudRate(back), SerialStatus::Ok);
    EXPECT_EQ(back, rate);
  }
}

TEST_F(SerialPortTest, BadSettingsAndBadUseAreReportedCleanly) {
  SerialPort port;
  uint8_t b = 0;
  size_t n = 0;
  EXPECT_EQ(port.Read(&b, 1, 10).status, SerialStatus::NotOpen);
  EXPECT_EQ(port.Write(&b, 1, 10).status, SerialStatus::NotOpen);
  EXPECT_EQ(port.InputCount(n), SerialStatus::NotOpen);
  EXPECT_EQ(port.Purge(true, true), SerialStatus::NotOpen);
  EXPECT_EQ(port.SetDtr(true), SerialStatus::NotOpen);

  EXPECT_EQ(port.Open("/dev/velmora-no-such-port"), SerialStatus::NotFound);
  EXPECT_EQ(port.Open(""), SerialStatus::NotFound);
  EXPECT_EQ(port.Open("/dev/null"), SerialStatus::InvalidArgument);  // not a terminal
  EXPECT_FALSE(port.IsOpen());

  const SerialSettings bad[] = {
      {0, 8, SerialParity::None, SerialStopBits::One},
      {9600, 4, SerialParity::None, SerialStopBits::One},
      {9600, 9, SerialParity::None, SerialStopBits::One},
  };
  for (const SerialSettings& s : bad) {
    EXPECT_EQ(port.Open(path_, s), SerialStatus::InvalidArgument);
    EXPECT_FALSE(port.IsOpen());
  }
  ASSERT_EQ(port.Open(path_), SerialStatus::Ok);
  for (const SerialSettings& s : bad) EXPECT_EQ(port.Configure(s), SerialStatus::InvalidArgument);
  // A refused setting leaves the port usable.
  MasterWrite({3});
  EXPECT_EQ(port.Read(&b, 1, 2000).status, SerialStatus::Ok);
}

// ---- COM numbers ----

bool MapCom(const std::string& name, const std::string& path) {
  RegistryKey key;
  return RegistryKey::Create(RegHive::LocalMachine, kComPortsKey, key) == RegStatus::Ok &&
         key.SetString(name, path) == RegStatus::Ok;
}

void ClearComMap() { RegistryKey::DeleteKey(RegHive::LocalMachine, kComPortsKey); }

TEST(ComPortsTest, NaturalOrder) {
  const struct {
    const char* a;
    const char* b;
  } ordered[] = {
      {"ttyUSB2", "ttyUSB10"}, {"ttyS9", "ttyS10"}, {"ttyACM0", "ttyUSB0"},
      {"ttyS1", "ttyS1a"},     {"a", "b"},          {"x2y3", "x2y10"},
  };
  for (const auto& c : ordered) {
    EXPECT_TRUE(NaturalLess(c.a, c.b)) << c.a << " < " << c.b;
    EXPECT_FALSE(NaturalLess(c.b, c.a)) << c.b << " !< " << c.a;
  }
  EXPECT_FALSE(NaturalLess("ttyS3", "ttyS3"));
}

TEST(ComPortsTest, DefaultOrderPutsUsbAdaptersFirst) {
  const std::vector<std::string> dev = {"ttyS10", "null", "ttyUSB10", "ttyS2", "ttyACM1",
                                        "ttyUSB2", "tty0", "ttyS0", "ttyUSBx", "ttyprintk", "ttyACM0"};
  EXPECT_EQ(DefaultSerialDevices(dev),
            (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB2", "/dev/ttyUSB10",
                                      "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10"}));

  ClearComMap();
  SerialDeviceScan scan{dev, [](const std::string& name) { return name != "ttyS2"; }};
  auto table = ComPortTable(scan);
  ASSERT_EQ(table.size(), 7u);
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].number, i + 1);
    EXPECT_FALSE(table[i].fromRegistry);
  }
  EXPECT_EQ(ResolveComPort(1, scan), "/dev/ttyACM0");
  EXPECT_EQ(ResolveComPort(3, scan), "/dev/ttyUSB2");
  EXPECT_EQ(ResolveComPort(7, scan), "/dev/ttyS10");
  EXPECT_EQ(ResolveComPort(8, scan), "");
  EXPECT_EQ(ResolveComPort(0, scan), "");
  EXPECT_EQ(AvailableComPorts(scan), (std::vector<unsigned>{1, 2, 3, 4, 5, 7}));  // ttyS2 absent
}

TEST_F(PtyFixture, RegistryValuesTakeTheirNumbersFirst) {
  ClearComMap();
  ASSERT_TRUE(MapCom("COM3", path_));
  ASSERT_TRUE(MapCom("com1", "/dev/ttyUSB1"));    // names its device and takes COM1
  ASSERT_TRUE(MapCom("COM9", "/dev/velmora-gone"));  // a number whose device is absent
  ASSERT_TRUE(MapCom("COMX", "/dev/ttyS5"));      // not a COM number: ignored
  ASSERT_TRUE(MapCom("COM0", "/dev/ttyS6"));      // ignored
  SerialDeviceScan scan{{"ttyUSB0", "ttyUSB1", "ttyS0", "ttyS1"}, {}};

  EXPECT_EQ(ResolveComPort(3, scan), path_);
  EXPECT_EQ(ResolveComPort(1, scan), "/dev/ttyUSB1");
  // The default order fills the free numbers and leaves out the device COM1 names.
  EXPECT_EQ(ResolveComPort(2, scan), "/dev/ttyUSB0");
  EXPECT_EQ(ResolveComPort(4, scan), "/dev/ttyS0");
  EXPECT_EQ(ResolveComPort(5, scan), "/dev/ttyS1");
  EXPECT_EQ(ResolveComPort(9, scan), "/dev/velmora-gone");
  EXPECT_EQ(ResolveComPort(6, scan), "");
  auto available = AvailableComPorts(scan);
  EXPECT_EQ(std::count(available.begin(), available.end(), 3u), 1);
  EXPECT_EQ(std::count(available.begin(), available.end(), 9u), 0);

  // The live lookup and the open through the number.
  EXPECT_EQ(ResolveComPort(3), path_);
  SerialPort port, other;
  ASSERT_EQ(port.OpenCom(3), SerialStatus::Ok) << port.LastErrno();
  EXPECT_EQ(port.Path(), path_);
  EXPECT_EQ(other.OpenCom(3), SerialStatus::InUse);
  EXPECT_EQ(other.OpenCom(9), SerialStatus::NotFound);
  MasterWrite({0x42});
  uint8_t b = 0;
  EXPECT_EQ(port.Read(&b, 1, 2000).status, SerialStatus::Ok);
  EXPECT_EQ(b, 0x42);
  ClearComMap();
}

}  // namespace
}  // namespace plat
