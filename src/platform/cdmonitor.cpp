/*
 * Reports optical drives and discs coming and going as Qt signals, taken from udev's block-disk
 * events. UdevBlockEvents builds a netlink monitor filtered to block disks, and UdevSource wraps
 * it and copies each waiting event's action and properties into a DeviceEvent. CdMonitor watches
 * the monitor's descriptor with a socket notifier. When that descriptor turns readable, it drains
 * the source and hands each event to ClassifyDeviceEvent, which picks the signal to emit.
 */
#include "platform/cdmonitor.h"

#include <libudev.h>

#include <QSocketNotifier>

namespace platform {
namespace {

class UdevSource : public DeviceEventSource {
 public:
  UdevSource(udev* u, udev_monitor* monitor) : udev_(u), monitor_(monitor) {}
  // UdevSource owns both references it is given, and drops the monitor before the udev context.
  ~UdevSource() override {
    udev_monitor_unref(monitor_);
    udev_unref(udev_);
  }
  int fd() const override { return udev_monitor_get_fd(monitor_); }
  std::vector<DeviceEvent> take() override {
    std::vector<DeviceEvent> events;
    // The loop drains every event that is waiting and ends when the receive gives null.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
      DeviceEvent event;
      if (const char* action = udev_device_get_action(device)) event.action = action;
      udev_list_entry* entry = nullptr;
      udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device)) {
        const char* value = udev_list_entry_get_value(entry);
        // A property without a value is kept as an empty string, which Has treats as unset.
        event.properties[udev_list_entry_get_name(entry)] = value ? value : "";
      }
      udev_device_unref(device);
      events.push_back(std::move(event));
    }
    return events;
  }

 private:
  udev* udev_;
  udev_monitor* monitor_;
};

bool Has(const DeviceEvent& event, const char* property) {
  auto it = event.properties.find(property);
  // Only the exact value "1" counts. An absent property and "0" both mean no.
  return it != event.properties.end() && it->second == "1";
}

}  // namespace

std::unique_ptr<DeviceEventSource> UdevBlockEvents() {
  udev* u = udev_new();
  if (!u) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(u, "udev");
  // On any failed step, the references taken so far are released before returning null.
  if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", "disk") < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor) udev_monitor_unref(monitor);
    udev_unref(u);
    return nullptr;
  }
  return std::make_unique<UdevSource>(u, monitor);
}

DeviceChange ClassifyDeviceEvent(const DeviceEvent& event) {
  if (!Has(event, "ID_CDROM")) return DeviceChange::None;
  if (event.action == "add") return DeviceChange::Arrival;
  if (event.action == "remove") return DeviceChange::RemovalComplete;
  // A change with DISK_MEDIA_CHANGE=1 and ID_CDROM_MEDIA=1 is an arrival, and without
  // ID_CDROM_MEDIA it is a removal. A change without DISK_MEDIA_CHANGE, such as an eject request,
  // means nothing.
  if (event.action == "change" && Has(event, "DISK_MEDIA_CHANGE"))
    return Has(event, "ID_CDROM_MEDIA") ? DeviceChange::Arrival : DeviceChange::RemovalComplete;
  return DeviceChange::None;
}

CdMonitor::CdMonitor(std::unique_ptr<DeviceEventSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
  // Without a source no notifier exists, so readEvents never runs on a null source_.
  if (!source_) return;
  notifier_ = new QSocketNotifier(source_->fd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CdMonitor::readEvents);
}

CdMonitor::~CdMonitor() = default;

void CdMonitor::readEvents() {
  for (const DeviceEvent& event : source_->take()) {
    switch (ClassifyDeviceEvent(event)) {
      case DeviceChange::Arrival: emit DeviceArrival(); break;
      case DeviceChange::RemovalComplete: emit DeviceRemovalComplete(); break;
      case DeviceChange::None: break;
    }
  }
}

}  // namespace platform
