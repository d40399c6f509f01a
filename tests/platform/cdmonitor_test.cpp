/*
 * Checks how device events become drive changes: ClassifyDeviceEvent maps an action and its
 * properties to Arrival, RemovalComplete or None. A CdMonitor owns a DeviceEventSource, takes its
 * waiting events once its descriptor has data, and raises DeviceArrival or DeviceRemovalComplete
 * for the events classified that way.
 */
#include "platform/cdmonitor.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/event_loop.h"

using namespace platform;

namespace {

DeviceEvent Event(const char* action, std::map<std::string, std::string> properties) {
  return {action, std::move(properties)};
}

// Events that a test hands in, announced through a pipe like udev's socket.
class FakeSource : public DeviceEventSource {
 public:
  // The read end is handed out as fd; a byte written to the write end marks that events are
  // waiting.
  FakeSource() { EXPECT_EQ(pipe(fds_), 0); }
  ~FakeSource() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  int fd() const override { return fds_[0]; }
  // Consumes the one byte that send wrote, so the descriptor has nothing more to read, and hands
  // over the stored events.
  std::vector<DeviceEvent> take() override {
    char byte;
    EXPECT_EQ(read(fds_[0], &byte, 1), 1);
    return std::move(waiting_);
  }
  // The events are stored before the byte is written, so they are in place by the time the monitor
  // reads.
  void send(std::vector<DeviceEvent> events) {
    waiting_ = std::move(events);
    EXPECT_EQ(write(fds_[1], "x", 1), 1);
  }

 private:
  int fds_[2];
  std::vector<DeviceEvent> waiting_;
};

}  // namespace

TEST(CdMonitorTest, ClassifiesOpticalDriveEvents) {
  struct Case {
    DeviceEvent event;
    DeviceChange change;
  } cases[] = {
      {Event("change", {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}, {"ID_CDROM_MEDIA", "1"}}), DeviceChange::Arrival},
      {Event("change", {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}}), DeviceChange::RemovalComplete},
      {Event("change", {{"ID_CDROM", "1"}, {"DISK_EJECT_REQUEST", "1"}, {"ID_CDROM_MEDIA", "1"}}), DeviceChange::None},
      {Event("add", {{"ID_CDROM", "1"}}), DeviceChange::Arrival},
      {Event("remove", {{"ID_CDROM", "1"}}), DeviceChange::RemovalComplete},
      {Event("add", {{"ID_BUS", "usb"}}), DeviceChange::None},
      {Event("change", {{"DISK_MEDIA_CHANGE", "1"}}), DeviceChange::None},
  };
  int i = 0;
  // A media change with ID_CDROM_MEDIA is an arrival and without it a removal; an eject request, a
  // device without ID_CDROM and a media change without it give no change.
  for (const auto& c : cases) EXPECT_EQ(ClassifyDeviceEvent(c.event), c.change) << "case " << i++;
}

TEST(CdMonitorTest, RaisesArrivalAndRemovalFromItsSource) {
  auto owned = std::make_unique<FakeSource>();
  FakeSource* source = owned.get();
  CdMonitor monitor(std::move(owned));
  std::vector<std::string> seen;
  QObject::connect(&monitor, &CdMonitor::DeviceArrival, [&] { seen.push_back("arrival"); });
  QObject::connect(&monitor, &CdMonitor::DeviceRemovalComplete, [&] { seen.push_back("removal"); });
  // The middle event lacks ID_CDROM and raises nothing, so only an arrival and a removal are seen.
  source->send({Event("change", {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}, {"ID_CDROM_MEDIA", "1"}}),
                Event("add", {{"DEVTYPE", "disk"}}),
                Event("change", {{"ID_CDROM", "1"}, {"DISK_MEDIA_CHANGE", "1"}})});
  testsupport::spinUntil([&seen] { return seen.size() >= 2; });
  EXPECT_EQ(seen, (std::vector<std::string>{"arrival", "removal"}));
}
