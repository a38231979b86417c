#include "player/GstRuntime.h"


#include <gst/gst.h>

#include <QtGlobal>

#include <mutex>

namespace {

// With gst-libav installed, avdec_mp3 has the same rank as mpg123audiodec and decodebin
// may pick either; avdec_mp3 costs about 2.7 times the instructions per second of audio.
void preferMpg123()
{
    GstPluginFeature *feature = gst_registry_lookup_feature(gst_registry_get(), "mpg123audiodec");
    if (!feature) {
        qWarning("mpg123audiodec is not installed; MP3 files decode with whatever else is there");
        return;
    }
    gst_plugin_feature_set_rank(feature, GST_RANK_PRIMARY);
    gst_object_unref(feature);
}

} // namespace

void ensureGstreamerReady()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        preferMpg123();
    });
}

bool isFromFactory(GstObject *object, const char *factoryName)
{
    if (!GST_IS_ELEMENT(object))
        return false;
    GstElementFactory *factory = gst_element_get_factory(GST_ELEMENT(object));
    return factory && g_strcmp0(GST_OBJECT_NAME(factory), factoryName) == 0;
}
