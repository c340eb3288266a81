// The USB device-name parser with interface names from outside.
#include "FuzzCheck.h"

#include "USBNotification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    quint16 vid = 0x1111;
    quint16 pid = 0x2222;
    if (USBNotification::parseDeviceName(name, vid, pid)) {
        FUZZ_CHECK(vid != 0 && pid != 0);
        FUZZ_CHECK(name.contains(QLatin1String("VID_")) && name.contains(QLatin1String("PID_")));
    } else {
        // A refused name leaves the caller's values alone.
        FUZZ_CHECK(vid == 0x1111 && pid == 0x2222);
    }
    return 0;
}
