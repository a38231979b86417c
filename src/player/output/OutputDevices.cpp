#include "player/output/OutputDevices.h"

#include "player/GstRuntime.h"

#include <gst/gst.h>

#include <mutex>

struct OutputDevices::Private
{
    GstDeviceMonitor *monitor = nullptr;
    bool started = false;
};

namespace {

// The server's name of a sink is the pulse device's "internal-name"; devices of other
// providers (a bare ALSA card the sound server holds anyway) have none and are left out.
QString internalName(GstDevice *device)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name"))
        return {};
    gchar *name = nullptr;
    g_object_get(device, "internal-name", &name, nullptr);
    const QString result = QString::fromUtf8(name);
    g_free(name);
    return result;
}

bool isDefaultDevice(GstDevice *device)
{
    GstStructure *properties = gst_device_get_properties(device);
    gboolean isDefault = FALSE;
    if (properties) {
        gst_structure_get_boolean(properties, "is-default", &isDefault);
        gst_structure_free(properties);
    }
    return isDefault;
}

} // namespace

std::shared_ptr<OutputDevices> OutputDevices::shared()
{
    ensureGstreamerReady();
    static std::mutex lock;
    static std::weak_ptr<OutputDevices> current;
    std::lock_guard guard(lock);
    std::shared_ptr<OutputDevices> devices = current.lock();
    if (!devices) {
        devices = std::make_shared<OutputDevices>();
        current = devices;
    }
    return devices;
}

OutputDevices::OutputDevices()
    : d(std::make_unique<Private>())
{
    d->monitor = gst_device_monitor_new();
    GstCaps *caps = gst_caps_new_empty_simple("audio/x-raw");
    gst_device_monitor_add_filter(d->monitor, "Audio/Sink", caps);
    gst_caps_unref(caps);
    // Started, the providers keep their lists up to date from the server's own events;
    // nobody needs to watch the monitor's bus for that.
    d->started = gst_device_monitor_start(d->monitor);
}

OutputDevices::~OutputDevices()
{
    if (d->started)
        gst_device_monitor_stop(d->monitor);
    gst_object_unref(d->monitor);
}

QList<OutputDevices::Device> OutputDevices::devices() const
{
    QList<Device> result;
    GList *found = gst_device_monitor_get_devices(d->monitor);
    for (GList *item = found; item; item = item->next) {
        auto *device = GST_DEVICE(item->data);
        const QString name = internalName(device);
        if (name.isEmpty())
            continue;
        gchar *description = gst_device_get_display_name(device);
        result.append({name, QString::fromUtf8(description), isDefaultDevice(device)});
        g_free(description);
    }
    g_list_free_full(found, gst_object_unref);
    return result;
}

bool OutputDevices::has(const QString &name) const
{
    if (name.isEmpty())
        return false;
    for (const Device &device : devices()) {
        if (device.name == name)
            return true;
    }
    return false;
}
