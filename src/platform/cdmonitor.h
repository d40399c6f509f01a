// Arrival and removal of CD drives and discs: the block-device events of udev
// for optical drives, a disc put in or taken out included.
#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {

// One device event: udev's action ("add", "remove", "change") and the
// device's properties (ID_CDROM, ID_CDROM_MEDIA, DISK_MEDIA_CHANGE, ...).
struct DeviceEvent {
  std::string action;
  std::map<std::string, std::string> properties;
};

// Where events come from: a descriptor that turns readable when events wait,
// and the events waiting.
class DeviceEventSource {
 public:
  virtual ~DeviceEventSource() = default;
  virtual int fd() const = 0;
  virtual std::vector<DeviceEvent> take() = 0;
};

// udev's block devices of type disk; null when udev cannot be reached.
std::unique_ptr<DeviceEventSource> UdevBlockEvents();

enum class DeviceChange { None, Arrival, RemovalComplete };

// What an event means for the suite: an optical drive or a disc that came
// (arrival) or went (removal complete). Other devices and an eject request
// (which comes before the disc is gone) mean nothing.
DeviceChange ClassifyDeviceEvent(const DeviceEvent& event);

class CdMonitor : public QObject {
  Q_OBJECT

 public:
  // Watches `source`, by default udev; without a source it raises nothing.
  explicit CdMonitor(std::unique_ptr<DeviceEventSource> source = UdevBlockEvents(), QObject* parent = nullptr);
  ~CdMonitor() override;

 signals:
  void DeviceArrival();
  void DeviceRemovalComplete();

 private:
  void readEvents();

  std::unique_ptr<DeviceEventSource> source_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace platform
